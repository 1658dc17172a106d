/*
 * Keeps a picture in an SDL surface and, in grid mode, in cells_, from which repaint_cells()
 * paints the surface. Drawing widens stroke_, raises generation_ and notes damage or pending
 * cells; record_step() then gives the stroke_ area to the history. A floating piece is shown in
 * the surface alone until put_down() makes it part of the recorded picture. Whole-picture changes
 * go through picture_state(), change_picture() and take_picture(), and generation_ tells whether
 * the sheet was drawn on in between.
 */
#include "model/sheet.h"

#include "brushes/properties.h"
#include "model/brush_stamp.h"
#include "raster/opened_picture.h"
#include "raster/picture_limits.h"
#include "raster/selection.h"
#include "raster/shapes.h"
#include "raster/surface_lock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace vorlapad {

std::string size_text(int width, int height) { return std::to_string(width) + " × " + std::to_string(height); }

namespace {

// Farther than any pointer position a display reports; such an end is not joined.
constexpr int kFarCell = 1 << 16;

// C++ division cuts toward zero, so a quotient with a remainder and unlike signs is one too high:
// -3 / 10 gives 0 and becomes -1, while -10 / 10 is exact and stays -1.
int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Where a textured brush's stamps go round a shape: a closed path inset by
// half the stamp, so that the stamps stay in the box as the pen's outline does.
std::vector<SDL_Point> brush_path(Shape shape, SDL_Point a, SDL_Point b, int stamp) {
    // A stamp of even size has one pixel more before its point than after it.
    const int before = stamp / 2, after = stamp - 1 - stamp / 2;
    const double left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const double top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    // A stamp of 8 has before = 4 and after = 3, so a side from 10 to 29 becomes 14 to 26. A side
    // too short to hold a stamp, such as 10 to 14, shrinks to its middle, 12, at both ends, so the
    // path never turns inside out.
    const auto narrowed = [before, after](double lo, double hi) {
        return hi - lo >= before + after ? std::pair{lo + before, hi - after} : std::pair{(lo + hi) / 2, (lo + hi) / 2};
    };
    const auto [x0, x1] = narrowed(left, right);
    const auto [y0, y1] = narrowed(top, bottom);
    const auto at = [](double x, double y) { return SDL_Point{int(std::lround(x)), int(std::lround(y))}; };
    if (shape == Shape::Rectangle) return {at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1), at(x0, y0)};
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, rx = (x1 - x0) / 2, ry = (y1 - y0) / 2;
    // Corners a few pixels apart: the stamps between them are spaced as along any stroke.
    const int corners = int(std::clamp((rx + ry) * 1.6, 8.0, 4096.0));
    std::vector<SDL_Point> path;
    // Radii of 50 and 30 give 80 * 1.6 = 128 corners. The loop includes k = corners, a full turn,
    // so there are 129 points and the path comes round to its beginning.
    path.reserve(std::size_t(corners) + 1);
    for (int k = 0; k <= corners; ++k) {
        const double t = 2 * M_PI * k / corners;
        path.push_back(at(cx + rx * std::cos(t), cy + ry * std::sin(t)));
    }
    return path;
}

}  // namespace

// Three ways of drawing, tried in this order: cells in grid mode, a brush stroke along the outline
// for an unfilled shape with a textured brush, and plain spans for the rest. A filled shape is
// painted in the plain colour even when a brush is chosen. The answer is in picture pixels in each
// case.
SDL_Rect Sheet::draw_shape(Shape shape, SDL_Point a, SDL_Point b, bool filled, bool eraser) {
    if (grid_mode()) {
        // The pen of grid mode is one cell; the eraser empties cells, as it does elsewhere.
        const SDL_Rect cells = paint_spans(cells_, shape_spans(shape, a, b, 1, filled, all_cells()),
                                           eraser ? blank_cell() : Cell{pen_colour_});
        if (rect_empty(cells)) return kNoRect;
        // stroke_ counts cells in grid mode, since the history works on cells_ then; only the
        // returned rectangle is turned into pixels.
        stroke_ = rect_union(stroke_, cells);
        ++generation_;
        cells_changed(cells);
        return cell_pixels(cells);
    }
    if (!filled && pentexture_ != brushes::kDefaultKey) {
        // An unrotated stamp is the pen size and four more, centred on its point.
        const std::vector<SDL_Point> path = brush_path(shape, a, b, pen_size_ + 4);
        // Starting without a last position marks the first point with no line leading to it;
        // draw_pen() then moves `last` along, so the sides join up as one stroke.
        std::optional<SDL_Point> last;
        SDL_Rect changed = kNoRect;
        for (const SDL_Point& point : path) changed = rect_union(changed, draw_pen(point, eraser, last));
        return changed;
    }
    const std::vector<Span> spans = shape_spans(shape, a, b, pen_size_, filled, whole());
    if (!eraser || !transparent())
        return touched(paint_spans(surface_.get(), spans, eraser ? settings_.background : pen_colour_));
    // Painting the background colour would leave opaque pixels on a transparent picture, so each
    // span is erased instead. Span ends are inclusive: one from 3 to 7 is erased 5 pixels wide.
    SDL_Rect changed = kNoRect;
    for (const Span& span : spans)
        changed = rect_union(changed, erase_rect(surface_.get(), SDL_Rect{span.x0, span.y, span.x1 - span.x0 + 1, 1}));
    return touched(changed);
}

// The pixels draw_shape() would cover with a plain pen, without drawing them. In grid mode each
// run of cells becomes one span per pixel row: with cells of 10, cells 2 to 4 of row 1 give ten
// spans, y = 10 to 19, each from x = 20 to 49.
std::vector<Span> Sheet::shape_pixels(Shape shape, SDL_Point a, SDL_Point b, bool filled) const {
    if (!grid_mode()) return shape_spans(shape, a, b, pen_size_, filled, whole());
    const int cell = settings_.cell_size;
    std::vector<Span> pixels;
    for (const Span& run : shape_spans(shape, a, b, 1, filled, all_cells()))
        for (int dy = 0; dy < cell; ++dy)
            pixels.push_back(Span{run.y * cell + dy, run.x0 * cell, run.x1 * cell + cell - 1});
    return pixels;
}

void Sheet::shape_bands(Shape shape, SDL_Point a, SDL_Point b, bool filled, SDL_Rect in_sight,
                        std::vector<Band>& out) const {
    if (!grid_mode()) {
        vorlapad::shape_bands(shape, a, b, pen_size_, filled, rect_intersection(in_sight, whole()), out);
        return;
    }
    const int cell = settings_.cell_size;
    SDL_Rect cells = kNoRect;
    if (!rect_empty(in_sight)) {
        const SDL_Point first = cell_of({in_sight.x, in_sight.y});
        // Taken from the last pixel in sight, not the one after it, so that a view ending on a
        // cell's edge does not pull in the next cell. With cells of 10, a view from x = 15, 20
        // wide, ends at pixel 34 and needs columns 1 to 3.
        const SDL_Point last = cell_of({in_sight.x + in_sight.w - 1, in_sight.y + in_sight.h - 1});
        cells = rect_intersection(SDL_Rect{first.x, first.y, last.x - first.x + 1, last.y - first.y + 1}, all_cells());
    }
    vorlapad::shape_bands(shape, a, b, 1, filled, cells, out);
    // The bands come back in cells; their inclusive far ends are moved to the last pixel of the
    // cell, so with cells of 10 a band over columns 1 to 3 runs from x = 10 to 39.
    for (Band& band : out)
        band = Band{band.y0 * cell, band.y1 * cell + cell - 1, band.x0 * cell, band.x1 * cell + cell - 1};
}

namespace {

Result<void> check_sizes(const CanvasSettings& settings) {
    if (auto size = check_picture_size(settings.width, settings.height); !size) return size;
    // Grid mode divides by the cell size, so zero must be refused before a sheet is made; freehand
    // mode does not look at it here.
    if (settings.grid_mode && settings.cell_size < 1)
        return Error{"The cell size must be at least 1 pixel, not " + std::to_string(settings.cell_size) + "."};
    return {};
}

// The turns that swap width and height; size_after() and check_change() keep the sides as they are
// for the others.
bool quarter_turn(const PictureChange& change) {
    return change.kind == PictureChange::Kind::Turn && (change.turn == Turn::Left90 || change.turn == Turn::Right90);
}

}  // namespace

Result<std::unique_ptr<Sheet>> Sheet::create(const CanvasSettings& settings, std::string brush_directory,
                                             std::size_t undo_budget) {
    if (auto checked = check_sizes(settings); !checked) return Error{checked.error()};
    // The format of an X11 or dummy window surface, so that presenting is a plain copy.
    // A transparent picture needs the alpha byte, and presenting it converts anyway.
    SurfacePtr surface(
        SDL_CreateRGBSurfaceWithFormat(0, settings.width, settings.height, 32,
                                       settings.transparent ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888));
    if (!surface)
        return Error{"A picture of " + size_text(settings.width, settings.height) +
                     " pixels cannot be made: " + SDL_GetError()};
    // The constructor builds the cells and records the first history state, so it can still run
    // out of memory after the surface was made.
    try {
        return std::unique_ptr<Sheet>(new Sheet(settings, std::move(surface), std::move(brush_directory), undo_budget));
    } catch (const std::bad_alloc&) {
        return Error{"There is not enough memory for a picture of " + size_text(settings.width, settings.height) +
                     " pixels and its undo copy."};
    }
}

// Leaves a sheet with one recorded state, the blank picture. create() has checked the sizes and
// made the surface before coming here.
Sheet::Sheet(const CanvasSettings& settings, SurfacePtr surface, std::string brush_directory, std::size_t undo_budget)
    : settings_(settings),
      brush_directory_(std::move(brush_directory)),
      surface_(std::move(surface)),
      history_(undo_budget),
      stamper_(std::make_unique<BrushStamper>()) {
    // This also colours the strips no cell will paint: a picture 105 wide with cells of 10 has 10
    // columns and 5 pixels left over on the right.
    blank();
    // Freehand mode keeps no cells: a grid the picture's size would cost a
    // second picture, and a Clear would fill it for nothing.
    if (settings_.grid_mode && settings_.cell_size >= 1)
        cells_ = CellGrid(settings_.width / settings_.cell_size, settings_.height / settings_.cell_size, blank_cell());
    damage_ = Damage(whole());
    damage_.add_whole();
    // With no state in the history yet, this takes the picture as the one undo can go back to, so
    // the surface and the cells must be blank by now.
    record_step();
}

Sheet::~Sheet() = default;

// Blanks the surface alone; in grid mode the caller sees to cells_ itself.
void Sheet::blank() {
    if (transparent()) {
        erase_rect(surface_.get(), whole());
    } else {
        fill_rect(surface_.get(), whole(), settings_.background);
    }
}

// Every freehand change to the surface that belongs to a stroke must be reported here: stroke_
// decides what record_step() keeps, damage_ what the window shows again. An empty rectangle leaves
// generation_ alone, so a mark that missed the picture does not make take_picture() refuse a
// change under way.
SDL_Rect Sheet::touched(SDL_Rect rect) {
    if (rect_empty(rect)) return rect;
    stroke_ = rect_union(stroke_, rect);
    damage_.add(rect);
    ++generation_;
    return rect;
}

// Joined from `from` as between two motions: a brush stamps along it as along any stroke.
SDL_Rect Sheet::stamp_line(SDL_Point from, SDL_Point to, bool eraser) {
    // A local copy, so the caller's own last position does not move.
    std::optional<SDL_Point> last = from;
    return draw_pen(to, eraser, last);
}

std::optional<Rgb> Sheet::colour_at(SDL_Point position) const {
    if (position.x < 0 || position.y < 0 || position.x >= settings_.width || position.y >= settings_.height)
        return std::nullopt;
    // Read from cells_ and not from the surface, so the answer is right even while cells wait for
    // their repaint or a piece floats over them.
    if (grid_mode()) {
        // The cell, not a grid line over it; the strips past the last cell show the background.
        const SDL_Point cell = cell_of(position);
        if (cell.x >= cells_.width || cell.y >= cells_.height) return std::nullopt;
        return cells_.at(cell.y, cell.x).rgb();
    }
    Rgb colour;
    SurfaceLock lock(surface_.get());
    const SDL_PixelFormat* format = surface_->format;
    // The pitch counts bytes and may exceed four times the width, so the row is found in bytes
    // before it is read as 32-bit pixels.
    const auto* row = static_cast<const Uint8*>(surface_->pixels) + std::size_t(position.y) * surface_->pitch;
    const Uint32 pixel = reinterpret_cast<const Uint32*>(row)[position.x];
    SDL_GetRGB(pixel, format, &colour.r, &colour.g, &colour.b);
    return colour;
}

void Sheet::new_stroke() { stamper_->new_stroke(); }

void Sheet::set_stamp_deadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
    stamper_->set_deadline(deadline);
}

bool Sheet::stroke_cut_short() const { return stamper_->cut_short(); }

SDL_Rect Sheet::fill(SDL_Point position, bool eraser) {
    const Rgb colour = eraser ? settings_.background : pen_colour_;
    // A transparent eraser has no colour to fill with, so it needs the flood that clears alpha;
    // the other cases share one fill with the colour chosen above.
    if (!grid_mode())
        return touched(eraser && transparent() ? flood_erase(surface_.get(), position)
                                               : flood_fill(surface_.get(), position, colour));
    // Must come before cell_of(), which divides by the cell size.
    if (settings_.cell_size < 1) return kNoRect;
    const SDL_Rect cells = flood_fill(cells_, cell_of(position), eraser ? blank_cell() : Cell{colour});
    // Nothing was filled, so there is no stroke to record and generation_ stays.
    if (rect_empty(cells)) return kNoRect;
    stroke_ = rect_union(stroke_, cells);
    ++generation_;
    cells_changed(cells);
    return cell_pixels(cells);
}

SDL_Rect Sheet::draw_pen(SDL_Point position, bool eraser, std::optional<SDL_Point>& last) {
    // Comes before the choice between pen and brush, since neither a colour nor a stamp goes to
    // the surface here; erase_pen() picks the mark's size for both.
    if (eraser && transparent()) return erase_pen(position, last);
    if (pentexture_ == brushes::kDefaultKey)
        return paint_plain(position, eraser ? settings_.background : pen_colour_, pen_size_, last);
    const brushes::StampSettings stamp{brush_directory_, pentexture_,          pen_size_,
                                       pen_colour_,      settings_.background, eraser};
    // The stamper moves `last` itself. With an unusable brush it answers an empty rectangle, which
    // touched() lets pass without opening a stroke.
    return touched(stamper_->stamp(surface_.get(), stamp, position, last));
}

SDL_Rect Sheet::paint_plain(SDL_Point position, Rgb colour, int size, std::optional<SDL_Point>& last) {
    SDL_Rect changed = fill_rect(surface_.get(), SDL_Rect{position.x, position.y, size, size}, colour);
    // A stroke's first point joins to itself; the square alone is its mark.
    const bool moved = last && (last->x != position.x || last->y != position.y);
    // `last` must still hold the previous point here, so it is moved only after the join is drawn.
    if (moved) changed = rect_union(changed, wide_line(surface_.get(), *last, position, 2 * size, colour));
    last = position;
    return touched(changed);
}

// The square the pen or the brush's eraser would paint, and its join from the
// last position, made transparent.
SDL_Rect Sheet::erase_pen(SDL_Point position, std::optional<SDL_Point>& last) {
    // With a pen of 10, the plain eraser clears 10 × 10 pixels right and down from the position
    // and joins 20 wide. With a brush it clears 14 × 14, starting 7 pixels before the position on
    // both axes, and joins 14 wide.
    const bool plain = pentexture_ == brushes::kDefaultKey;
    const int size = plain ? pen_size_ : pen_size_ + 4;
    const SDL_Rect square = plain ? SDL_Rect{position.x, position.y, size, size}
                                  : SDL_Rect{position.x - size / 2, position.y - size / 2, size, size};
    SDL_Rect changed = erase_rect(surface_.get(), square);
    const bool moved = last && (last->x != position.x || last->y != position.y);
    if (moved) changed = rect_union(changed, erase_line(surface_.get(), *last, position, plain ? 2 * size : size));
    last = position;
    return touched(changed);
}

SDL_Point Sheet::cell_of(SDL_Point position) const {
    // Floor division: x = -3 is left of the first column, not in it.
    return SDL_Point{floor_div(position.x, settings_.cell_size), floor_div(position.y, settings_.cell_size)};
}

// Turns a rectangle of cells into the pixels they cover, with no clipping: with cells of 10, three
// cells from column 2 of row 1 become x = 20, y = 10, 30 wide and 10 high.
SDL_Rect Sheet::cell_pixels(SDL_Rect cells) const {
    const int cell = settings_.cell_size;
    return SDL_Rect{cells.x * cell, cells.y * cell, cells.w * cell, cells.h * cell};
}

SDL_Rect Sheet::draw_pixel(SDL_Point position, bool eraser) {
    if (settings_.cell_size < 1) return kNoRect;
    const SDL_Point cell = cell_of(position);
    return set_cell(cell.x, cell.y, eraser);
}

SDL_Rect Sheet::set_cell(int column, int row, bool eraser) {
    // Strokes may run off the grid, so a cell outside it is passed over and not an error. This
    // check is also what keeps the access below within cells_.
    if (column < 0 || column >= cells_.width || row < 0 || row >= cells_.height) return kNoRect;
    cells_.at(row, column) = eraser ? blank_cell() : Cell{pen_colour_};
    stroke_ = rect_union(stroke_, SDL_Rect{column, row, 1, 1});
    ++generation_;
    cells_changed(SDL_Rect{column, row, 1, 1});
    return cell_pixels(SDL_Rect{column, row, 1, 1});
}

// Only notes which cells differ; the surface follows in repaint_cells(), so many changes between
// two repaints are painted together. When the list is full, all its entries and the new one become
// one enclosing rectangle, which may repaint untouched cells but leaves none out.
void Sheet::cells_changed(SDL_Rect cells) {
    if (pending_cells_.size() < kMaxPendingCells) {
        pending_cells_.push_back(cells);
        return;
    }
    for (const SDL_Rect& pending : pending_cells_) cells = rect_union(cells, pending);
    pending_cells_.assign(1, cells);
}

SDL_Rect Sheet::draw_cell_line(SDL_Point from, SDL_Point to, bool eraser) {
    const auto far = [](SDL_Point p) { return std::abs(p.x) > kFarCell || std::abs(p.y) > kFarCell; };
    // Only the end cell is set then. Between two near ends a line takes at most 131072 steps, and
    // the differences below fit in an int.
    if (far(from) || far(to)) return set_cell(to.x, to.y, eraser);
    // One cell per step along the longer axis, the other axis rounded: no two
    // successive cells are more than a corner apart.
    const std::int64_t dx = to.x - from.x, dy = to.y - from.y;
    const std::int64_t steps = std::max(std::abs(dx), std::abs(dy));
    // The loop starts at step 1, so the first cell is set here. When both ends are the same cell,
    // steps is 0 and the loop, with its division by steps, does not run.
    SDL_Rect changed = set_cell(from.x, from.y, eraser);
    for (std::int64_t i = 1; i <= steps; ++i) {
        const auto along = [&](std::int64_t start, std::int64_t delta) {
            const std::int64_t twice = 2 * delta * i + steps;  // rounds halves up
            // This is floor(delta * i / steps + 1/2) in whole numbers. For delta = 2, steps = 4, i
            // = 1 it is 8 / 8 = 1, so 0.5 goes up to 1; for delta = -2 it is 0 / 8 = 0, so -0.5
            // goes up to 0. The correction on the next line is needed because division cuts toward
            // zero for negative values.
            const std::int64_t q = twice / (2 * steps);
            return int(start + ((twice % (2 * steps) != 0 && twice < 0) ? q - 1 : q));
        };
        changed = rect_union(changed, set_cell(along(from.x, dx), along(from.y, dy), eraser));
    }
    return changed;
}

// Brings the surface up to date with cells_ and answers the pixels painted. It must run before a
// piece is floated, as painting afterwards would overwrite the piece and leave outdated pixels in
// what it covers.
SDL_Rect Sheet::repaint_cells() {
    const int cell = settings_.cell_size;
    if (cell < 1 || !cells_pending()) return kNoRect;
    if (repaint_all_) {
        repaint_all_ = false;
        // The full repaint covers whatever was pending, so the list is dropped and not painted
        // twice.
        pending_cells_.clear();
        paint_cells();
        // The lines cross the strips beyond the last whole cell too; they stay
        // there when the grid is hidden, as no cell covers them.
        if (grid_visible_) paint_grid();
        return grid_visible_ ? whole() : cell_pixels(all_cells());
    }
    SDL_Rect changed = kNoRect;
    for (const SDL_Rect& pending : pending_cells_) {
        const SDL_Rect cells = rect_intersection(pending, all_cells());
        if (rect_empty(cells)) continue;
        // Cells first, then the lines: the other way round the cells would cover them.
        vorlapad::paint_cells(surface_.get(), cells_, cell, cells);
        const SDL_Rect pixels = cell_pixels(cells);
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
    const SDL_Rect changed = cell_pixels(all_cells());
    damage_.add(changed);
    return changed;
}

// Damages the whole picture and not just the cells, as the lines run on through the leftover
// strips.
SDL_Rect Sheet::paint_grid() {
    if (settings_.cell_size < 1) return kNoRect;
    draw_grid_lines(surface_.get(), settings_.cell_size, settings_.grid_colour);
    damage_.add_whole();
    return whole();
}

bool Sheet::toggle_grid() {
    // The repaint would paint the cells over the piece.
    if (floating_) put_down();
    // In freehand mode the flag still flips, but nothing is repainted for it.
    grid_visible_ = !grid_visible_;
    // Lines appear or go at the next repaint, anywhere on the picture.
    if (grid_mode()) repaint_all_ = true;
    return grid_visible_;
}

// Hands `use` the memory the history works on: cells_ in grid mode, the surface's pixels
// otherwise. The plane points into the sheet and the surface is locked only during the call, so it
// must not be kept. Rectangles passed along with it have to be in the same units, cells or pixels,
// as stroke_ is.
template <typename Use>
auto Sheet::with_history_plane(Use use) {
    if (grid_mode()) return use(plane_of(cells_));
    SurfaceLock lock(surface_.get());
    return use(plane_of(surface_.get()));
}

void Sheet::record_step() {
    // stroke_ is emptied before anything can fail, so the next stroke starts clean whether this
    // one is kept or taken back.
    const SDL_Rect unrecorded = stroke_;
    stroke_ = kNoRect;
    const bool kept = with_history_plane([&](const PixelPlane& plane) {
        try {
            if (history_.states() == 0)
                history_.reset(plane);
            else if (!grid_mode() || !rect_empty(unrecorded))  // a cell stroke that set no cell is no step
                history_.record(plane, unrecorded);
            return true;
        } catch (const std::bad_alloc&) {
            // A change that cannot be undone is taken back: the picture stays what the history holds.
            if (history_.states() == 0) throw;
            // This is reached only when a state exists to go back to. Without one the exception
            // goes on to create(), which turns it into an error.
            history_.revert(plane, unrecorded);
            return false;
        }
    });
    if (kept) return;
    // The old content is back in the plane, so the window has to show that area again; this is
    // noted before the exception leaves.
    changed_under_history(unrecorded);
    throw std::runtime_error("There is not enough memory to keep the change undoable; it was taken back.");
}

// For content the history itself wrote: it must be shown again but not join stroke_, or it would
// be recorded as a new change. `rect` is in cells in grid mode and in pixels otherwise.
void Sheet::changed_under_history(SDL_Rect rect) {
    if (rect_empty(rect)) return;
    ++generation_;
    if (grid_mode()) {
        cells_changed(rect);
    } else {
        damage_.add(rect);
    }
}

std::optional<SDL_Rect> Sheet::undo() { return step_history(true); }

std::optional<SDL_Rect> Sheet::redo() { return step_history(false); }

std::optional<SDL_Rect> Sheet::step_history(bool back) {
    // A floating piece is put down first, so that undo takes back the paste or the move, not what came before.
    if (floating_) put_down();
    // A step across a change of size cannot be written into the present surface or cells, so it
    // goes to new ones of the other state's size.
    if (const std::optional<UndoHistory::Shape> shape = back ? history_.undo_shape() : history_.redo_shape())
        return step_to_shape(back, *shape);
    // stroke_ goes along so that the history can also deal with what was drawn since the last
    // recorded step.
    const std::optional<SDL_Rect> changed = with_history_plane(
        [&](const PixelPlane& plane) { return back ? history_.undo(plane, stroke_) : history_.redo(plane, stroke_); });
    if (!changed) return std::nullopt;
    // A stroke still in progress was dropped with its unrecorded part.
    stroke_ = kNoRect;
    ++generation_;
    // Painted straight away, so the returned rectangle is already right on the surface; the damage
    // is noted in repaint_cells().
    if (grid_mode()) return cells_restored(*changed);
    damage_.add(*changed);
    return changed;
}

// The picture's size is kept beside the grid's because the cells alone do not give it: with cells
// of 10, ten columns fit any width from 100 to 109.
UndoHistory::Shape Sheet::shape() const {
    const SDL_Point picture{settings_.width, settings_.height};
    if (grid_mode()) return {cells_.width, cells_.height, picture};
    return {settings_.width, settings_.height, picture};
}

std::optional<SDL_Rect> Sheet::step_to_shape(bool back, const UndoHistory::Shape& shape) {
    // Everything the other state needs is had first: without the memory nothing changes.
    SurfacePtr surface(
        SDL_CreateRGBSurfaceWithFormat(0, shape.picture.x, shape.picture.y, 32, surface_->format->format));
    // Thrown and not answered as nullopt, which means that there is no step to take.
    if (!surface) throw std::bad_alloc();
    CellGrid cells;
    if (grid_mode()) cells = CellGrid(shape.width, shape.height, settings_.background);
    std::optional<SDL_Rect> written;
    if (grid_mode()) {
        // No unrecorded area is passed: a stroke in progress is in the old picture, which
        // replace_picture() throws away whole.
        written = back ? history_.undo(plane_of(cells), kNoRect) : history_.redo(plane_of(cells), kNoRect);
    } else {
        SurfaceLock lock(surface.get());
        written =
            back ? history_.undo(plane_of(surface.get()), kNoRect) : history_.redo(plane_of(surface.get()), kNoRect);
    }
    if (!written) return std::nullopt;
    return replace_picture(std::move(surface), std::move(cells), shape.picture.x, shape.picture.y);
}

// The one place where the sheet changes size; undo, redo and take_picture() all end here, after
// everything that can be refused has been. In freehand mode `cells` is not used. The surface given
// in grid mode needs no content, as it is blanked and painted from the cells.
SDL_Rect Sheet::replace_picture(SurfacePtr surface, CellGrid cells, int width, int height) {
    surface_ = std::move(surface);
    settings_.width = width;
    settings_.height = height;
    // A stroke in progress went with the old picture.
    stroke_ = kNoRect;
    ++generation_;
    // Damage clips to the bounds it was made with, so a new size needs a new one.
    damage_ = Damage(whole());
    damage_.add_whole();
    // These are positions in the old grid and mean nothing in the new one.
    pending_cells_.clear();
    if (grid_mode()) {
        cells_ = std::move(cells);
        // The strips beyond the last cell show the background, as on a new picture.
        blank();
        repaint_all_ = true;
        repaint_cells();
    }
    return whole();
}

// All of a state but its pixels or cells. The generation stored here is what take_picture() later
// compares with the sheet's own.
PictureState Sheet::state_header() const {
    PictureState state;
    state.width = settings_.width;
    state.height = settings_.height;
    state.grid_mode = grid_mode();
    state.cell_size = settings_.cell_size;
    state.background = settings_.background;
    state.transparent = transparent();
    state.generation = generation_;
    return state;
}

// Refuses a change before any copying: first a size that is not allowed, then one the undo memory
// cannot hold beside the present picture. A freehand picture of 1000 × 1000 at 4 bytes a pixel
// counts as 4000000 bytes.
Result<void> Sheet::check_change(const PictureChange& change) const {
    const Result<SDL_Point> size = size_after(state_header(), change);
    if (!size) return Error{size.error()};
    std::size_t bytes = std::size_t(size.value().x) * std::size_t(size.value().y) * surface_->format->BytesPerPixel;
    // In grid mode the width and height of a change count cells, not pixels, and a turn brings
    // none of its own, so its count comes from the present grid.
    if (grid_mode()) {
        // The history keeps the cells, one RGB triple each.
        const SDL_Point cells = change.kind != PictureChange::Kind::Turn ? SDL_Point{change.width, change.height}
                                : quarter_turn(change)                   ? SDL_Point{cells_.height, cells_.width}
                                                                         : SDL_Point{cells_.width, cells_.height};
        bytes = std::size_t(cells.x) * std::size_t(cells.y) * sizeof(Rgb);
    }
    if (!history_.reshape_fits(bytes))
        return Error{"The undo memory (" + std::to_string(history_.budget() >> 20) +
                     " MiB) cannot keep the picture of " + size_text(settings_.width, settings_.height) +
                     " pixels as it is beside one of " + size_text(size.value().x, size.value().y) +
                     "; the picture was not changed."};
    return {};
}

Result<PictureState> Sheet::picture_state() {
    // The open stroke becomes a step first, so the copy matches a state in the history and the
    // change can be undone back to it.
    if (!rect_empty(stroke_)) record_step();
    PictureState state = state_header();
    try {
        if (grid_mode()) {
            state.cells = cells_;
        } else {
            // Byte for byte (a blit would blend a transparent picture's alpha),
            // into storage that is written, not zeroed first.
            const std::size_t row = std::size_t(surface_->w) * 4;
            state.storage = std::make_shared<PixelBuffer>();
            state.storage->reserve(row * surface_->h);
            {
                SurfaceLock lock(surface_.get());
                for (int y = 0; y < surface_->h; ++y) {
                    const auto* from =
                        static_cast<const std::uint8_t*>(surface_->pixels) + std::size_t(y) * surface_->pitch;
                    // The padding at the end of a surface row is left out, so rows in the copy are
                    // exactly `row` bytes apart, the pitch given to SDL below.
                    state.storage->insert(state.storage->end(), from, from + row);
                }
            }
            // SDL does not copy these pixels: the surface points into storage, which must outlive
            // it and must not be resized. That is why the state carries both.
            state.surface.reset(SDL_CreateRGBSurfaceWithFormatFrom(state.storage->data(), surface_->w, surface_->h, 32,
                                                                   int(row), surface_->format->format));
            if (!state.surface) throw std::bad_alloc();
        }
    } catch (const std::bad_alloc&) {
        return Error{"There is not enough memory to copy the picture of " +
                     size_text(settings_.width, settings_.height) + " pixels; it was not changed."};
    }
    return state;
}

// Makes a changed state the sheet's picture, as one undo step. The checks and the history come
// first and the replacement last, so an error returned from here leaves the picture as it was.
Result<SDL_Rect> Sheet::take_picture(PictureState changed) {
    // The change was worked out from a copy. If anything was drawn since, taking it would silently
    // lose that drawing.
    if (changed.generation != generation_)
        return Error{"The picture changed while it was being changed as a whole; it was left as it is now."};
    if (changed.grid_mode != grid_mode() || (grid_mode() ? changed.cells.cells.empty() : !changed.surface) ||
        (!grid_mode() && changed.surface->format->format != surface_->format->format))
        return Error{"The changed picture does not fit this project; it was not taken."};
    SurfacePtr surface;
    if (grid_mode()) {
        // A blank surface of the new size is enough; replace_picture() fills it from the cells.
        surface.reset(SDL_CreateRGBSurfaceWithFormat(0, changed.width, changed.height, 32, surface_->format->format));
    } else {
        surface = std::move(changed.surface);
    }
    if (!surface)
        return Error{"A picture of " + size_text(changed.width, changed.height) +
                     " pixels cannot be made: " + SDL_GetError()};
    // Both shapes are recorded, since undo has to build a picture of the old size and redo one of
    // the new.
    const UndoHistory::Shape before = shape();
    const UndoHistory::Shape after =
        grid_mode() ? UndoHistory::Shape{changed.cells.width, changed.cells.height, {changed.width, changed.height}}
                    : UndoHistory::Shape{changed.width, changed.height, {changed.width, changed.height}};
    try {
        if (grid_mode()) {
            // Recorded while the sheet still has its old picture, so running out of memory here
            // changes nothing on it.
            history_.record_reshape(plane_of(changed.cells), before, after);
        } else {
            SurfaceLock lock(surface.get());
            history_.record_reshape(plane_of(surface.get()), before, after, std::move(changed.plane));
        }
    } catch (const std::bad_alloc&) {
        return Error{"There is not enough memory to keep the picture's undo step; it was not changed."};
    }
    return replace_picture(std::move(surface), std::move(changed.cells), changed.width, changed.height);
}

// The three stages in one call. change_picture() works on the copied state alone, so an error
// before take_picture() leaves the picture's content untouched.
Result<SDL_Rect> Sheet::change(const PictureChange& change) {
    if (auto allowed = check_change(change); !allowed) return Error{allowed.error()};
    auto state = picture_state();
    if (!state) return Error{state.error()};
    auto changed = change_picture(state.value(), change);
    if (!changed) return Error{changed.error()};
    return take_picture(std::move(changed).value());
}

// The picture's size in pixels after a change, for grid and freehand alike. A turn swaps the sides
// or keeps them; the other kinds bring their own size, which in grid mode counts cells: 32 × 16
// cells of 10 give 320 × 160.
Result<SDL_Point> size_after(const PictureState& from, const PictureChange& change) {
    if (change.kind == PictureChange::Kind::Turn)
        return quarter_turn(change) ? SDL_Point{from.height, from.width} : SDL_Point{from.width, from.height};
    // Wider than int, as 100000 cells of 50000 pixels would already overflow it. The casts back
    // come after check_picture_size() has accepted the numbers.
    long long width = change.width, height = change.height;
    if (from.grid_mode) {
        if (width < 1 || height < 1)
            return Error{"The picture must have at least 1 × 1 cells; " + size_text(change.width, change.height) +
                         " cannot be drawn on."};
        width *= std::max(from.cell_size, 1);
        height *= std::max(from.cell_size, 1);
    }
    if (auto allowed = check_picture_size(width, height); !allowed) return Error{allowed.error()};
    return SDL_Point{int(width), int(height)};
}

// Builds a new state and leaves `from` as it is, without reaching for a sheet. The generation is
// carried over from the source, so take_picture() can still tell that the sheet has moved on.
Result<PictureState> change_picture(const PictureState& from, const PictureChange& change) {
    const Result<SDL_Point> size = size_after(from, change);
    if (!size) return Error{size.error()};
    PictureState to;
    to.width = size.value().x;
    to.height = size.value().y;
    to.grid_mode = from.grid_mode;
    to.cell_size = from.cell_size;
    to.background = from.background;
    to.transparent = from.transparent;
    to.generation = from.generation;
    if (from.grid_mode) {
        Result<CellGrid> cells = change.kind == PictureChange::Kind::Turn ? turned(from.cells, change.turn)
                                 : change.kind == PictureChange::Kind::CanvasSize
                                     ? resize_canvas(from.cells, change.width, change.height, change.anchor,
                                                     from.transparent ? kEmptyCell : Cell{from.background})
                                     : scale_cells(from.cells, change.width, change.height, change.scaling);
        if (!cells) return Error{cells.error()};
        // Returned without a surface; in grid mode take_picture() makes one of the right size.
        to.cells = std::move(cells).value();
        return to;
    }
    if (!from.surface) return Error{"There is no picture to change."};
    Result<SurfacePtr> pixels = change.kind == PictureChange::Kind::Turn ? turned(from.surface.get(), change.turn)
                                : change.kind == PictureChange::Kind::CanvasSize
                                    ? resize_canvas(from.surface.get(), change.width, change.height, change.anchor,
                                                    from.background, from.transparent ? 0 : 255)
                                    : scale_picture(from.surface.get(), change.width, change.height, change.scaling);
    if (!pixels) return Error{pixels.error()};
    to.surface = std::move(pixels).value();
    SDL_Surface* made = to.surface.get();
    SurfaceLock lock(made);
    // The history's form of the pixels is prepared here, and take_picture() moves it into the undo
    // step.
    to.plane.assign(plane_of(made));
    return to;
}

// The answer can be larger than `cells`, since earlier pending cells are painted at the same time.
SDL_Rect Sheet::cells_restored(SDL_Rect cells) {
    cells_changed(cells);
    return repaint_cells();
}

SDL_Rect Sheet::clear() {
    if (floating_) put_down();
    // After put_down(), which selects the place where the piece landed.
    selection_ = kNoRect;
    // A stroke in progress stays a step of its own, so undoing the clear brings it back.
    if (!rect_empty(stroke_)) record_step();
    // Does nothing in freehand mode, where the grid is empty.
    std::fill(cells_.cells.begin(), cells_.cells.end(), blank_cell());
    blank();
    const SDL_Rect everything = grid_mode() ? all_cells() : whole();
    // Everything is recorded in the history's units, all cells or all pixels. If that fails, the
    // same area is written back from the last state.
    const bool kept = with_history_plane([&](const PixelPlane& plane) {
        try {
            history_.record(plane, everything);
            return true;
        } catch (const std::bad_alloc&) {
            history_.revert(plane, everything);
            return false;
        }
    });
    if (!kept) {
        // The surface was cleared under the cells too: all of it is painted again.
        repaint_all_ = grid_mode();
        damage_.add_whole();
        throw std::runtime_error("There is not enough memory to keep the picture's undo step; it was not cleared.");
    }
    stroke_ = kNoRect;
    ++generation_;
    // Single pending cells no longer matter, as repaint_all_ covers them.
    pending_cells_.clear();
    // The grid lines, when shown, come back at the next repaint.
    repaint_all_ = grid_mode();
    damage_.add_whole();
    return whole();
}

// Makes `picture` the sheet's content and the history's starting state, so it is not an undo step.
// A floating piece is dropped without hide(), because what it covered is overwritten anyway.
SDL_Rect Sheet::start_from(SDL_Surface* picture) {
    floating_.reset();
    selection_ = kNoRect;
    if (grid_mode()) {
        // A picture the size of the grid is pixel art at its real size.
        const bool cell_a_pixel = picture->w == cells_.width && picture->h == cells_.height;
        // For a grid of 32 × 16 cells, a 32 × 16 picture gives one pixel to each cell; one of
        // another size is sampled with the sheet's cell size.
        const int size = cell_a_pixel ? 1 : settings_.cell_size;
        cells_ = transparent() ? sample_cells_exact(picture, cells_.width, cells_.height, size)
                               : sample_cells(picture, cells_.width, cells_.height, size, settings_.background);
        pending_cells_.clear();
        repaint_all_ = true;
    } else if (transparent()) {
        copy_exact(surface_.get(), picture);
    } else {
        compose_over(surface_.get(), picture, settings_.background);
    }
    with_history_plane([&](const PixelPlane& plane) { history_.reset(plane); });
    stroke_ = kNoRect;
    damage_.add_whole();
    return whole();
}

Damage Sheet::take_damage() {
    Damage taken = damage_;
    // clear() keeps the bounds, so later changes are still clipped to this picture.
    damage_.clear();
    return taken;
}

namespace {

// A surface's 4-byte pixels, rows tight, as of `generation`.
PixelCopy copy_of(SDL_Surface* surface, std::uint64_t generation) {
    PixelCopy copy;
    copy.width = surface->w;
    copy.height = surface->h;
    copy.format = surface->format->format;
    copy.generation = generation;
    const std::size_t row = std::size_t(copy.width) * 4;
    // Reserved, not zeroed: the rows are the first to write it.
    copy.pixels.reserve(row * copy.height);
    SurfaceLock lock(surface);
    for (int y = 0; y < copy.height; ++y) {
        // Row by row, as the surface's pitch may be wider than the pixels in it.
        const auto* from = static_cast<const std::uint8_t*>(surface->pixels) + std::size_t(y) * surface->pitch;
        copy.pixels.insert(copy.pixels.end(), from, from + row);
    }
    return copy;
}

}  // namespace

// The surface as it stands: a floating piece and the grid lines are in it, while cells still
// pending are not until repaint_cells() has run.
PixelCopy Sheet::copy_pixels() const { return copy_of(surface_.get(), generation_); }

Result<Picture> PixelCopy::rgb() const {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.generation = generation;
    const std::size_t count = std::size_t(width) * height;
    // Checked before the conversions, which read width * height * 4 bytes without looking at the
    // buffer's size.
    if (pixels.size() < count * 4) return Error{"the copy of the picture is incomplete"};
    if (format == SDL_PIXELFORMAT_ARGB8888) {
        // A transparent picture's: its alpha goes to the file.
        picture.alpha = true;
        picture.rgb.resize(count * 4);
        // RGBA32 means the bytes R, G, B, A in memory order on any machine, whereas ARGB8888 is
        // defined by the 32-bit value.
        if (SDL_ConvertPixels(width, height, format, pixels.data(), width * 4, SDL_PIXELFORMAT_RGBA32,
                              picture.rgb.data(), width * 4) != 0)
            return Error{std::string("the picture cannot be converted to RGBA: ") + SDL_GetError()};
        return picture;
    }
    picture.rgb.resize(count * 3);
    if (format == SDL_PIXELFORMAT_RGB888) {
        // The sheet's own format, by hand: SDL's general conversion took most of an export's copy.
        const std::uint8_t* from = pixels.data();
        std::uint8_t* to = picture.rgb.data();
        for (std::size_t i = 0; i < count; ++i, from += 4, to += 3) {
            Uint32 pixel;
            // Copied out because the bytes need not be aligned for a 32-bit read. Shifting the
            // value then works in either byte order: 0x00102030 gives 0x10, 0x20, 0x30.
            std::memcpy(&pixel, from, 4);
            to[0] = std::uint8_t(pixel >> 16);
            to[1] = std::uint8_t(pixel >> 8);
            to[2] = std::uint8_t(pixel);
        }
    } else if (SDL_ConvertPixels(width, height, format, pixels.data(), width * 4, SDL_PIXELFORMAT_RGB24,
                                 picture.rgb.data(), width * 3) != 0) {
        return Error{std::string("the picture cannot be converted to RGB: ") + SDL_GetError()};
    }
    return picture;
}

// One pixel per cell, so 32 × 16 cells make a 32 × 16 picture, without grid lines or leftover
// strips. start_from() reads such a picture back one pixel to a cell.
Result<Picture> Sheet::copy_cells() const {
    if (!grid_mode() || cells_.cells.empty()) return Error{"a freehand picture has no cells to write"};
    Picture picture;
    picture.width = cells_.width;
    picture.height = cells_.height;
    picture.generation = generation_;
    picture.alpha = transparent();
    picture.rgb.reserve(cells_.cells.size() * (picture.alpha ? 4 : 3));
    for (const Cell& cell : cells_.cells) {
        picture.rgb.insert(picture.rgb.end(), {cell.r, cell.g, cell.b});
        if (picture.alpha) picture.rgb.push_back(cell.a);
    }
    return picture;
}

// ---- The selection and the floating piece ----

void Sheet::select_between(SDL_Point from, SDL_Point to) {
    selection_ = selection_between(from, to, SDL_Point{settings_.width, settings_.height});
    // In grid mode a selection must lie on whole cells: the methods below divide it by the cell
    // size and count on no remainder.
    if (grid_mode()) selection_ = snap_to_cells(selection_, settings_.cell_size, cells_.width, cells_.height);
}

void Sheet::select_all() { select_between(SDL_Point{0, 0}, SDL_Point{settings_.width - 1, settings_.height - 1}); }

SurfacePtr Sheet::selected_pixels() const {
    if (rect_empty(selection_)) return nullptr;
    if (!grid_mode()) return cut_out(surface_.get(), selection_);
    const int cell = settings_.cell_size;
    const SDL_Point first{selection_.x / cell, selection_.y / cell};
    // Built from the cells and not cut from the surface, so that grid lines do not get into the
    // piece. Null is answered both for an empty selection and for a surface that could not be
    // made.
    CellGrid part(selection_.w / cell, selection_.h / cell, settings_.background);
    for (int row = 0; row < part.height; ++row)
        for (int column = 0; column < part.width; ++column)
            part.at(row, column) = cells_.at(first.y + row, first.x + column);
    SurfacePtr pixels(SDL_CreateRGBSurfaceWithFormat(0, selection_.w, selection_.h, 32, surface_->format->format));
    if (pixels) vorlapad::paint_cells(pixels.get(), part, cell);
    return pixels;
}

Result<Picture> Sheet::copy_selection() const {
    // A floating piece takes the selection's place and is copied whole, including what hangs over
    // the picture's edge.
    if (floating_) return copy_of(floating_->pixels(), generation_).rgb();
    if (rect_empty(selection_)) return Error{"nothing is selected"};
    const SurfacePtr pixels = selected_pixels();
    if (!pixels) return Error{std::string("the selection cannot be copied: ") + SDL_GetError()};
    const PixelCopy copy = copy_of(pixels.get(), generation_);
    return copy.rgb();
}

// Empties an area and adds it to stroke_, but records nothing: erase_selection() records at once,
// while lift() leaves the hole open. In grid mode `pixels` must be on cell edges, so with cells of
// 10 an area 30 wide from x = 20 is columns 2 to 4.
SDL_Rect Sheet::blank_area(SDL_Rect pixels) {
    if (rect_empty(pixels)) return kNoRect;
    if (!grid_mode()) {
        return touched(transparent() ? erase_rect(surface_.get(), pixels)
                                     : fill_rect(surface_.get(), pixels, settings_.background));
    }
    const int cell = settings_.cell_size;
    const SDL_Rect cells =
        rect_intersection(SDL_Rect{pixels.x / cell, pixels.y / cell, pixels.w / cell, pixels.h / cell}, all_cells());
    if (rect_empty(cells)) return kNoRect;
    for (int row = cells.y; row < cells.y + cells.h; ++row)
        for (int column = cells.x; column < cells.x + cells.w; ++column) cells_.at(row, column) = blank_cell();
    stroke_ = rect_union(stroke_, cells);
    ++generation_;
    cells_changed(cells);
    return cell_pixels(cells);
}

SDL_Rect Sheet::erase_selection() {
    if (floating_ || rect_empty(selection_)) return kNoRect;
    // A stroke still open would otherwise merge with the erasing into one undo step.
    close_open_step();
    const SDL_Rect changed = blank_area(selection_);
    record_step();
    return changed;
}

void Sheet::close_open_step() {
    if (!rect_empty(stroke_)) record_step();
}

// Takes the selected pixels out of the picture and floats them. The hole stays in stroke_
// unrecorded, so that put_down() records hole and new place as one step and drop_piece() can fill
// it again.
SDL_Rect Sheet::lift() {
    if (floating_ || rect_empty(selection_)) return kNoRect;
    close_open_step();
    // The pixels are taken before the area is blanked, and a lack of memory is noticed while the
    // picture is still complete.
    FloatingPiece piece = FloatingPiece::make(selected_pixels(), true);
    if (!piece.valid()) throw std::bad_alloc();
    SDL_Rect changed = blank_area(selection_);
    // The hole is painted before the piece covers it: what it covers is kept as the surface shows it.
    if (grid_mode()) repaint_cells();
    const SDL_Point at{selection_.x, selection_.y};
    selection_ = kNoRect;
    floating_.emplace(std::move(piece));
    changed = rect_union(changed, floating_->show(surface_.get(), at).second);
    damage_.add(changed);
    return changed;
}

SDL_Rect Sheet::float_picture(SDL_Surface* picture, SDL_Point at) {
    if (!picture) return kNoRect;
    // The earlier piece becomes a step of its own before the new one arrives.
    SDL_Rect changed = floating_ ? put_down() : kNoRect;
    close_open_step();
    SurfacePtr piece(SDL_CreateRGBSurfaceWithFormat(0, picture->w, picture->h, 32, surface_->format->format));
    if (!piece) throw std::bad_alloc();
    if (transparent())
        copy_exact(piece.get(), picture);
    else
        compose_over(piece.get(), picture, settings_.background);
    // Not lifted: this piece left no hole, so dropping it just uncovers the picture.
    FloatingPiece floating = FloatingPiece::make(std::move(piece), false);
    if (!floating.valid()) throw std::bad_alloc();
    // Cells still pending would otherwise be painted over the piece later, and it would keep
    // outdated pixels beneath it.
    if (grid_mode()) repaint_cells();
    selection_ = kNoRect;
    floating_.emplace(std::move(floating));
    const SDL_Rect shown = floating_->show(surface_.get(), at).second;
    damage_.add(shown);
    ++generation_;
    return rect_union(changed, shown);
}

SDL_Rect Sheet::move_piece(SDL_Point at) {
    if (!floating_) return kNoRect;
    const SDL_Rect place = floating_->rect();
    // Compared with the unclipped place, so a piece partly off the picture still moves.
    if (place.x == at.x && place.y == at.y) return kNoRect;
    const auto [old, now] = floating_->show(surface_.get(), at);
    // Added separately, so a long jump need not redraw all that lies between the two places.
    // stroke_ is not touched, as a move is recorded only when the piece is put down.
    damage_.add(old);
    damage_.add(now);
    ++generation_;
    return rect_union(old, now);
}

// Makes the piece part of the picture, selects the place where it landed and records one step. For
// a lifted piece, stroke_ still holds the hole, so the step covers both.
SDL_Rect Sheet::put_down() {
    if (!floating_) return kNoRect;
    SDL_Rect changed;
    if (grid_mode()) {
        // The piece was shown as pixels; the cells under it take it now.
        changed = floating_->hide(surface_.get());
        damage_.add(changed);
        // hide() empties only the shown rectangle, so rect() still tells where the piece was.
        const SDL_Rect cells = sample_into_cells(cells_, settings_.cell_size, floating_->pixels(),
                                                 SDL_Point{floating_->rect().x, floating_->rect().y});
        floating_.reset();
        if (!rect_empty(cells)) {
            stroke_ = rect_union(stroke_, cells);
            ++generation_;
            cells_changed(cells);
        }
        selection_ = cell_pixels(cells);
        changed = rect_union(changed, selection_);
    } else {
        // Its pixels are in the surface already.
        changed = touched(floating_->shown());
        selection_ = changed;
        floating_.reset();
    }
    record_step();
    return changed;
}

SDL_Rect Sheet::drop_piece() {
    if (!floating_) return kNoRect;
    // Uncovering comes before the hole is filled: the kept pixels may include the hole, and
    // writing them back later would blank it again.
    SDL_Rect changed = floating_->hide(surface_.get());
    damage_.add(changed);
    const bool lifted = floating_->lifted();
    floating_.reset();
    ++generation_;
    if (lifted && !rect_empty(stroke_)) {
        // In cells in grid mode, hence the conversion for the returned rectangle below.
        const SDL_Rect hole = stroke_;
        with_history_plane([&](const PixelPlane& plane) { return history_.revert(plane, hole); });
        stroke_ = kNoRect;
        changed_under_history(hole);
        changed = rect_union(changed, grid_mode() ? cell_pixels(hole) : hole);
    }
    return changed;
}

Result<SDL_Rect> Sheet::turn_selection(Turn turn) {
    // The unit a floating piece is turned in: whole cells in grid mode, so that it stays on the
    // grid, and single pixels otherwise.
    const int cell = grid_mode() ? settings_.cell_size : 1;
    if (floating_) {
        // Nothing is recorded: the piece's hole, if lifted, stays open until it is put down.
        const auto shown = floating_->turn(surface_.get(), turn, cell);
        if (!shown) return Error{shown.error()};
        const auto [old, now] = shown.value();
        damage_.add(old);
        damage_.add(now);
        ++generation_;
        return rect_union(old, now);
    }
    if (rect_empty(selection_)) return Error{"Nothing is selected."};
    close_open_step();
    if (!grid_mode()) {
        const Result<SDL_Rect> changed =
            // Transparent is 0 in every byte, as the eraser leaves it.
            transparent() ? turn_in_place(surface_.get(), selection_, turn, Rgb{0, 0, 0}, 0)
                          : turn_in_place(surface_.get(), selection_, turn, settings_.background);
        if (!changed) return changed;
        touched(changed.value());
        // Clipped because a quarter turn swaps the sides: a selection 40 × 10 at the bottom edge
        // becomes 10 × 40 and may reach past it.
        const SDL_Rect selected = rect_intersection(turned_place(selection_, turn), whole());
        record_step();
        // Set only after record_step(): if that takes the change back and throws, the old
        // selection still fits the picture.
        selection_ = selected;
        return changed;
    }
    const SDL_Rect cells{selection_.x / cell, selection_.y / cell, selection_.w / cell, selection_.h / cell};
    const Result<SDL_Rect> changed = turn_in_place(cells_, cells, turn, blank_cell());
    if (!changed) return changed;
    // Nothing moved, so no step is recorded and the selection stays.
    if (rect_empty(changed.value())) return kNoRect;
    stroke_ = rect_union(stroke_, changed.value());
    ++generation_;
    cells_changed(changed.value());
    const SDL_Rect selected = cell_pixels(rect_intersection(turned_place(cells, turn), all_cells()));
    record_step();
    selection_ = selected;
    return cell_pixels(changed.value());
}

// Builds the cropped state directly and gives it to take_picture(), which makes it one undo step
// like any other change of size.
Result<SDL_Rect> Sheet::crop_to_selection() {
    // Putting a piece down selects where it landed, so with a piece floating the picture is
    // cropped to that place.
    if (floating_) put_down();
    if (rect_empty(selection_)) return Error{"Nothing is selected to crop to."};
    close_open_step();
    PictureState cropped = state_header();
    cropped.width = selection_.w;
    cropped.height = selection_.h;
    // The size of the freehand copy; in grid mode it is replaced below by that of the cells, which
    // the history holds instead of pixels.
    std::size_t bytes = std::size_t(selection_.w) * selection_.h * surface_->format->BytesPerPixel;
    if (grid_mode()) {
        const int cell = settings_.cell_size;
        CellGrid cells(selection_.w / cell, selection_.h / cell, settings_.background);
        for (int row = 0; row < cells.height; ++row)
            for (int column = 0; column < cells.width; ++column)
                cells.at(row, column) = cells_.at(selection_.y / cell + row, selection_.x / cell + column);
        bytes = cells.cells.size() * sizeof(Rgb);
        cropped.cells = std::move(cells);
    } else {
        cropped.surface = cut_out(surface_.get(), selection_);
        if (!cropped.surface) return Error{"There is not enough memory to crop the picture; it was not changed."};
    }
    // check_change() does this for change(); a crop does not pass through there, so the undo
    // memory is checked here.
    if (!history_.reshape_fits(bytes))
        return Error{"The undo memory (" + std::to_string(history_.budget() >> 20) +
                     " MiB) cannot keep the picture of " + size_text(settings_.width, settings_.height) +
                     " pixels beside its crop; it was not cropped."};
    Result<SDL_Rect> taken = take_picture(std::move(cropped));
    // The selection was in the old picture's coordinates. When the crop is refused the picture is
    // still the old one, so it is kept.
    if (taken) selection_ = kNoRect;
    return taken;
}

void Sheet::seed_random(std::uint32_t seed) { stamper_->seed(seed); }

}  // namespace vorlapad
