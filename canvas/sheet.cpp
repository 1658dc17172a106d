/*
 * Turns button presses and moves into changes on one SDL surface, in one of two ways. Outside grid
 * mode, strokes are drawn straight onto the surface, their rectangles are joined in stroke_, and
 * release hands that area to history_ as an undo step. In grid mode a stroke changes colours in
 * cells_ and queues those cells, and the pixels follow when repaint_cells is called; no undo
 * history is kept. Both ways gather the changed areas in damage_ until take_damage collects them.
 */
#include "canvas/sheet.h"

#include "brushes/properties.h"
#include "canvas/brush_stamp.h"
#include "canvas/raster/opened_picture.h"
#include "canvas/raster/surface_lock.h"

namespace vorlapad {

namespace {

constexpr SDL_Rect kNoRect{0, 0, 0, 0};

// C++ division truncates toward zero, so -3 / 10 gives 0 with remainder -3; the differing signs
// then lower the result to -1. b must not be 0.
int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::string size_text(int width, int height) { return std::to_string(width) + " × " + std::to_string(height); }

// A cell size below 1 passes when grid mode is off, so code that divides by it has to test it
// first.
void check_sizes(const CanvasSettings& settings) {
    const int width = settings.width, height = settings.height;
    if (width < 1 || height < 1)
        throw CanvasError("The picture must be at least 1 × 1 pixels; " + size_text(width, height) +
                          " cannot be drawn on.");
    if (width > Sheet::kMaxSide || height > Sheet::kMaxSide)
        throw CanvasError("The picture may be at most " + size_text(Sheet::kMaxSide, Sheet::kMaxSide) + " pixels; " +
                          size_text(width, height) + " is too large.");
    if (settings.grid_mode && settings.cell_size < 1)
        throw CanvasError("The cell size must be at least 1 pixel, not " + std::to_string(settings.cell_size) + ".");
}

}  // namespace

Sheet::Sheet(const CanvasSettings& settings, std::string brush_directory, std::size_t undo_budget)
    : settings_(settings),
      brush_directory_(std::move(brush_directory)),
      history_(undo_budget),
      stamper_(std::make_unique<BrushStamper>()) {
    check_sizes(settings_);
    // The format of an X11 or dummy window surface, so that presenting is a plain copy.
    surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, settings_.width, settings_.height, 32, SDL_PIXELFORMAT_RGB888));
    if (!surface_)
        throw CanvasError("A picture of " + size_text(settings_.width, settings_.height) +
                          " pixels cannot be made: " + SDL_GetError());
    fill_rect(surface_.get(), whole(), settings_.background);
    // Integer division drops partial cells: a width of 105 with cells of 10 gives 10 columns and
    // leaves 5 pixel columns that no cell covers.
    if (settings_.cell_size >= 1)
        cells_ = CellGrid(settings_.width / settings_.cell_size, settings_.height / settings_.cell_size,
                          settings_.background);
    damage_ = Damage(whole());
    damage_.add_whole();
    // Outside grid mode the blank picture becomes the history's base, so that the first stroke can
    // be undone.
    snapshot();
}

Sheet::~Sheet() = default;

// Pen drawing has to pass through here. history_ saves and updates only the pixels inside stroke_,
// so a change left out of it would be missing from the undo step and from the history's newest
// state.
SDL_Rect Sheet::touched(SDL_Rect rect) {
    stroke_ = rect_union(stroke_, rect);
    damage_.add(rect);
    return rect;
}

SDL_Rect Sheet::press(SDL_Point position, Button button) {
    if (button == Button::Other) return kNoRect;
    const bool eraser = button == Button::Right;
    drawing_ = true;
    // Only the right button's own release clears this: a left press and
    // release in the middle of erasing leaves it set.
    if (eraser) erasing_ = true;
    // Set before drawing, so that the first dab is joined to itself and not to a point from an
    // earlier press.
    last_pos_ = position;
    stamper_->new_stroke();
    // The press draws by its own button, while moves follow erasing_: a left press during erasing
    // paints one pen dab, and the moves after it erase.
    return grid_mode() ? draw_pixel(position, eraser) : draw_pen(position, eraser);
}

SDL_Rect Sheet::move(SDL_Point position) {
    if (!drawing_) return kNoRect;
    return grid_mode() ? draw_pixel(position, erasing_) : draw_pen(position, erasing_);
}

// Releasing Button::Other during a stroke does not end the stroke but closes an undo step, so the
// stroke then takes two undos.
void Sheet::release(Button button) {
    if (button != Button::Other) {
        drawing_ = false;
        last_pos_.reset();
        if (button == Button::Right) erasing_ = false;
    }
    // Any button, the middle one too, so an undo may show no change.
    snapshot();
}

SDL_Rect Sheet::draw_pen(SDL_Point position, bool eraser) {
    if (pentexture_ == brushes::kDefaultKey)
        return paint_plain(position, eraser ? settings_.background : pen_colour_, pen_size_);
    const StampSettings stamp{brush_directory_, pentexture_, pen_size_, pen_colour_, settings_.background, eraser};
    return touched(stamper_->stamp(surface_.get(), stamp, position, last_pos_));
}

SDL_Rect Sheet::paint_plain(SDL_Point position, Rgb colour, int size) {
    // The square extends right and down from position: size 3 at x = 10 covers columns 10 to 12.
    // The line from the previous point is twice as wide, here 6 pixels.
    SDL_Rect changed = fill_rect(surface_.get(), SDL_Rect{position.x, position.y, size, size}, colour);
    if (last_pos_) changed = rect_union(changed, wide_line(surface_.get(), *last_pos_, position, 2 * size, colour));
    last_pos_ = position;
    return touched(changed);
}

SDL_Rect Sheet::draw_pixel(SDL_Point position, bool eraser) {
    const int cell = settings_.cell_size;
    if (cell < 1) return kNoRect;
    // Floor division: x = -3 is left of the first column, not in it.
    const int column = floor_div(position.x, cell);
    const int row = floor_div(position.y, cell);
    if (column < 0 || column >= cells_.width || row < 0 || row >= cells_.height) return kNoRect;
    // Only the stored colour changes here. The returned rectangle is where the pixels will change
    // at the next repaint: with cells of 16, x = 40 falls in column 2, which starts at pixel 32.
    cells_.at(row, column) = eraser ? settings_.background : pen_colour_;
    cells_changed(SDL_Rect{column, row, 1, 1});
    return SDL_Rect{column * cell, row * cell, cell, cell};
}

// Takes a rectangle in cells, not pixels. When the queue is full it collapses into one bounding
// rectangle, which may span unchanged cells; that costs time but alters nothing, as they are
// repainted from cells_.
void Sheet::cells_changed(SDL_Rect cells) {
    if (pending_cells_.size() < kMaxPendingCells) {
        pending_cells_.push_back(cells);
        return;
    }
    for (const SDL_Rect& pending : pending_cells_) cells = rect_union(cells, pending);
    pending_cells_.assign(1, cells);
}

SDL_Rect Sheet::repaint_cells() {
    const int cell = settings_.cell_size;
    if (cell < 1 || !cells_pending()) return kNoRect;
    if (repaint_all_) {
        repaint_all_ = false;
        // The full repaint below covers every queued cell, so the queue can go.
        pending_cells_.clear();
        paint_cells();
        // The lines cross the strips beyond the last whole cell too; they stay
        // there when the grid is hidden, as no cell covers them.
        if (grid_visible_) paint_grid();
        return grid_visible_ ? whole() : SDL_Rect{0, 0, cells_.width * cell, cells_.height * cell};
    }
    const SDL_Rect grid{0, 0, cells_.width, cells_.height};
    SDL_Rect changed = kNoRect;
    for (const SDL_Rect& pending : pending_cells_) {
        SDL_Rect cells{0, 0, 0, 0};
        if (!SDL_IntersectRect(&pending, &grid, &cells)) continue;
        // Cells go first, because their squares would cover grid lines already drawn. The call is
        // qualified because the member function of the same name hides the free one.
        vorlapad::paint_cells(surface_.get(), cells_, cell, cells);
        // From cells to pixels: with cells of 16, {2, 1, 1, 1} becomes {32, 16, 16, 16}.
        const SDL_Rect pixels{cells.x * cell, cells.y * cell, cells.w * cell, cells.h * cell};
        // The lines that cross these cells only: each cell's top row and left column.
        if (grid_visible_) draw_grid_lines(surface_.get(), cell, settings_.grid_colour, pixels);
        damage_.add(pixels);
        changed = rect_union(changed, pixels);
    }
    pending_cells_.clear();
    return changed;
}

SDL_Rect Sheet::paint_cells() {
    const int cell = settings_.cell_size;
    if (cell < 1) return kNoRect;
    vorlapad::paint_cells(surface_.get(), cells_, cell);
    const SDL_Rect changed{0, 0, cells_.width * cell, cells_.height * cell};
    damage_.add(changed);
    return changed;
}

SDL_Rect Sheet::paint_grid() {
    if (settings_.cell_size < 1) return kNoRect;
    draw_grid_lines(surface_.get(), settings_.cell_size, settings_.grid_colour);
    damage_.add_whole();
    return whole();
}

bool Sheet::toggle_grid() {
    grid_visible_ = !grid_visible_;
    // Lines appear or go at the next repaint, anywhere on the picture.
    if (grid_mode()) repaint_all_ = true;
    return grid_visible_;
}

// The first call stores the whole surface, later ones just the area in stroke_. An empty stroke_
// still adds a step.
void Sheet::snapshot() {
    if (grid_mode()) return;
    if (history_.states() == 0)
        history_.reset(surface_.get());
    else
        history_.record(surface_.get(), stroke_);
    stroke_ = kNoRect;
}

std::optional<SDL_Rect> Sheet::undo() {
    if (grid_mode()) return std::nullopt;
    // The step's pixels, and those of a stroke still in progress, which is discarded too.
    const SDL_Rect changed = rect_union(history_.newest_step(), stroke_);
    // The changed area is worked out before this call because a successful undo removes the step
    // that holds it. On failure stroke_ and damage_ stay as they were.
    if (!history_.undo(surface_.get())) return std::nullopt;
    stroke_ = kNoRect;
    damage_.add(changed);
    return changed;
}

SDL_Rect Sheet::clear() {
    cells_ = CellGrid(cells_.width, cells_.height, settings_.background);
    fill_rect(surface_.get(), whole(), settings_.background);
    // The blank picture becomes the new base, so neither the clearing nor the strokes before it
    // can be undone.
    if (!grid_mode()) history_.reset(surface_.get());
    stroke_ = kNoRect;
    pending_cells_.clear();
    // The grid lines, when shown, come back at the next repaint.
    repaint_all_ = grid_mode();
    damage_.add_whole();
    return whole();
}

// In grid mode the picture is reduced to cell colours and the surface keeps its old pixels until
// repaint_cells runs. Otherwise it is composed onto the surface at once and becomes the base that
// undo cannot go behind.
SDL_Rect Sheet::start_from(SDL_Surface* picture) {
    if (grid_mode()) {
        cells_ = sample_cells(picture, cells_.width, cells_.height, settings_.cell_size, settings_.background);
        pending_cells_.clear();
        repaint_all_ = true;
    } else {
        compose_over(surface_.get(), picture, settings_.background);
        history_.reset(surface_.get());
    }
    stroke_ = kNoRect;
    damage_.add_whole();
    return whole();
}

Damage Sheet::take_damage() {
    Damage taken = damage_;
    damage_.clear();
    return taken;
}

// Reads the surface, so cells still waiting for repaint_cells appear with their old pixels. Rows
// are packed at 3 bytes a pixel without padding, and a failed conversion gives an empty Picture.
Picture Sheet::copy() const {
    Picture picture;
    picture.width = surface_->w;
    picture.height = surface_->h;
    picture.rgb.resize(std::size_t(picture.width) * picture.height * 3);
    SurfaceLock lock(surface_.get());
    if (SDL_ConvertPixels(surface_->w, surface_->h, surface_->format->format, surface_->pixels, surface_->pitch,
                          SDL_PIXELFORMAT_RGB24, picture.rgb.data(), picture.width * 3) != 0)
        return Picture{};
    return picture;
}

void Sheet::seed_random(std::uint32_t seed) { stamper_->seed(seed); }

}  // namespace vorlapad
