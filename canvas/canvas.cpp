#include "canvas/canvas.h"

#include "app/platform/output.h"
#include "app/platform/platform.h"
#include "brushes/properties.h"
#include "canvas/brush_stamp.h"

#include <SDL_image.h>

#include <exception>

namespace vorlapad {

namespace {

// Each side of the picture; X11 cannot make windows larger than 32767 anyway,
// and a bigger picture plus its undo copy would not fit in memory.
constexpr int kMaxSide = 16384;

constexpr SDL_Rect kNoRect{0, 0, 0, 0};

struct SurfaceLock {
    explicit SurfaceLock(SDL_Surface* surface) : surface(surface) {
        locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
    }
    ~SurfaceLock() {
        if (locked) SDL_UnlockSurface(surface);
    }
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;
    SDL_Surface* surface;
    bool locked = false;
};

int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::string size_text(int width, int height) { return std::to_string(width) + " × " + std::to_string(height); }

void check_sizes(int width, int height, bool gridMode, int gridSize) {
    if (width < 1 || height < 1)
        throw CanvasError("The picture must be at least 1 × 1 pixels; " + size_text(width, height) +
                          " cannot be drawn on.");
    if (width > kMaxSide || height > kMaxSide)
        throw CanvasError("The picture may be at most " + size_text(kMaxSide, kMaxSide) + " pixels; " +
                          size_text(width, height) + " is too large.");
    if (gridMode && gridSize < 1)
        throw CanvasError("The cell size must be at least 1 pixel, not " + std::to_string(gridSize) + ".");
}

}  // namespace

Canvas::Canvas(std::string name, int width, int height, int bg_r, int bg_g, int bg_b, bool gridMode, int gridSize,
               int grid_r, int grid_g, int grid_b, CanvasHooks hooks)
    : screen_width(width),
      screen_height(height),
      project_name(std::move(name)),
      pixel_size(gridSize),
      hooks_(std::move(hooks)),
      bgcolour{std::uint8_t(bg_r), std::uint8_t(bg_g), std::uint8_t(bg_b)},
      gridcolour{std::uint8_t(grid_r), std::uint8_t(grid_g), std::uint8_t(grid_b)},
      grid_mode(gridMode),
      canvas_width(0),
      canvas_height(0),
      history(hooks_.undo_budget),
      stamper_(std::make_unique<BrushStamper>()) {
    check_sizes(width, height, gridMode, gridSize);
    // The picture is drawn in software. An accelerated window surface would make
    // SDL re-create the X window for OpenGL, losing the first pointer events.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        const std::string reason = SDL_GetError();
        SDL_Quit();
        throw CanvasError("The drawing window cannot be opened: " + reason);
    }
    sdl_owned_ = true;
    try {
        open_window();
    } catch (...) {
        shutdown();
        throw;
    }
}

void Canvas::open_window() {
    window_.reset(SDL_CreateWindow(("Vorlapad - " + project_name + ".png").c_str(), SDL_WINDOWPOS_UNDEFINED,
                                   SDL_WINDOWPOS_UNDEFINED, screen_width, screen_height, SDL_WINDOW_SHOWN));
    if (!window_)
        throw CanvasError("A drawing window of " + size_text(screen_width, screen_height) +
                          " pixels cannot be opened: " + SDL_GetError());
    screen = SDL_GetWindowSurface(window_.get());
    if (!screen) throw CanvasError(std::string("The drawing window has no picture surface: ") + SDL_GetError());
    if (screen->w != screen_width || screen->h != screen_height)
        throw CanvasError("The display gave the drawing window " + size_text(screen->w, screen->h) +
                          " pixels instead of " + size_text(screen_width, screen_height) + ".");
    fill_rect(screen, SDL_Rect{0, 0, screen_width, screen_height}, bgcolour);

    const std::string icon_path = get_resource_path("assets/icon.png");
    if (SurfacePtr icon{IMG_Load(icon_path.c_str())})
        SDL_SetWindowIcon(window_.get(), icon.get());
    else
        say("The window icon " + icon_path + " could not be loaded (" + IMG_GetError() + "); going on without it.");

    if (pixel_size >= 1) {
        canvas_width = screen_width / pixel_size;
        canvas_height = screen_height / pixel_size;
    }
    canvas = CellGrid(canvas_width, canvas_height, bgcolour);

    const Uint32 registered = SDL_RegisterEvents(1);
    wake_event_ = registered == Uint32(-1) ? Uint32(SDL_USEREVENT) : registered;
    {
        std::lock_guard lock(mutex_);
        sdl_alive_ = true;
    }

    if (hooks_.set_mode_controls) hooks_.set_mode_controls(grid_mode, pen_size);

    drawing = false;
    erasing = false;
    last_pos.reset();
    snapshot_locked();
}

Canvas::~Canvas() { shutdown(); }

void Canvas::shutdown() {
    {
        std::lock_guard lock(mutex_);
        sdl_alive_ = false;
        screen = nullptr;
    }
    // Only the SDL session this canvas started: a later project's canvas may have its own by now.
    if (!sdl_owned_) return;
    sdl_owned_ = false;
    window_.reset();
    IMG_Quit();
    SDL_Quit();
}

// The loop sleeps in SDL_WaitEvent between passes, without the lock, so an
// idle window costs nothing; the GTK thread's changes wake it with wake().
Canvas::End Canvas::run() {
    try {
        std::lock_guard lock(mutex_);
        if (screen) fill_rect(screen, SDL_Rect{0, 0, screen_width, screen_height}, bgcolour);
    } catch (...) {}
    bool wait_failed = false;
    for (;;) {
        if (hooks_.running && !hooks_.running->load()) return End::Stopped;
        try {
            std::lock_guard lock(mutex_);
            pass();
        } catch (const std::exception& error) {
            say(std::string("Error: ") + error.what());
        } catch (...) {
            say("Error: unknown failure in the drawing window");
        }
        if (close_requested_) return End::CloseRequested;
        // Cells painted by this pass's events show only after the next pass's
        // repaint, so that pass must not wait for another event.
        if (cells_changed_) continue;
        if (SDL_WaitEvent(nullptr) == 0) {
            // Should never happen; don't let it turn into a busy loop.
            if (!wait_failed) say(std::string("Error: waiting for window events failed: ") + SDL_GetError());
            wait_failed = true;
            SDL_Delay(10);
        }
    }
}

void Canvas::pass() {
    if (!screen) return;
    if (grid_mode) {
        cells_changed_ = false;
        draw_canvas_locked();
        if (gridVisible) draw_grid_locked();
    }
    handle_events_locked();
    present_locked();
}

void Canvas::wake() {
    std::lock_guard lock(mutex_);
    wake_locked();
}

void Canvas::wake_locked() {
    if (!sdl_alive_) return;
    SDL_Event event{};
    event.type = wake_event_;
    SDL_PushEvent(&event);
}

void Canvas::set_pen_colour(Rgb colour) {
    std::lock_guard lock(mutex_);
    pencolour = colour;
}

void Canvas::set_pen_size(int size) {
    std::lock_guard lock(mutex_);
    pen_size = size;
}

void Canvas::set_pentexture(const std::string& key) {
    std::lock_guard lock(mutex_);
    pentexture = key;
}

bool Canvas::toggle_grid() {
    std::lock_guard lock(mutex_);
    gridVisible = !gridVisible;
    wake_locked();
    return gridVisible;
}

void Canvas::clear_canvas() {
    std::lock_guard lock(mutex_);
    canvas = CellGrid(canvas_width, canvas_height, bgcolour);
    if (!screen) return;
    fill_rect(screen, SDL_Rect{0, 0, screen_width, screen_height}, bgcolour);
    if (!grid_mode) history.reset(screen);
    dirty_ = kNoRect;
    wake_locked();
}

Picture Canvas::copy_picture() const {
    std::lock_guard lock(mutex_);
    Picture picture;
    if (!screen) return picture;
    picture.width = screen->w;
    picture.height = screen->h;
    picture.rgb.resize(std::size_t(picture.width) * picture.height * 3);
    SurfaceLock surface_lock(screen);
    if (SDL_ConvertPixels(screen->w, screen->h, screen->format->format, screen->pixels, screen->pitch,
                          SDL_PIXELFORMAT_RGB24, picture.rgb.data(), picture.width * 3) != 0)
        return Picture{};
    return picture;
}

void Canvas::handle_events() {
    std::lock_guard lock(mutex_);
    handle_events_locked();
}

void Canvas::handle_events_locked() {
    SDL_Event event;
    while (!close_requested_ && SDL_PollEvent(&event)) {
        try {
            handle_event(event);
        } catch (const std::exception& error) {
            say(std::string("Error: ") + error.what());
        }
    }
}

void Canvas::handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            close_requested_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) close_requested_ = true;
            break;
        case SDL_MOUSEBUTTONDOWN: {
            const SDL_Point position{event.button.x, event.button.y};
            if (event.button.button != SDL_BUTTON_LEFT && event.button.button != SDL_BUTTON_RIGHT) break;
            const bool eraser = event.button.button == SDL_BUTTON_RIGHT;
            drawing = true;
            // Only the right button's own release clears this: a left press and
            // release in the middle of erasing leaves it set.
            if (eraser) erasing = true;
            last_pos = position;
            stamper_->new_stroke();
            if (grid_mode)
                draw_pixel_locked(position, eraser);
            else
                draw_pen_locked(position, eraser);
            break;
        }
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT || event.button.button == SDL_BUTTON_RIGHT) {
                drawing = false;
                last_pos.reset();
                if (event.button.button == SDL_BUTTON_RIGHT) erasing = false;
            }
            // Any button, the middle one too, so an undo may show no change.
            snapshot_locked();
            break;
        case SDL_MOUSEMOTION:
            if (!drawing) break;
            if (grid_mode)
                draw_pixel_locked(SDL_Point{event.motion.x, event.motion.y}, erasing);
            else
                draw_pen_locked(SDL_Point{event.motion.x, event.motion.y}, erasing);
            break;
        case SDL_KEYDOWN:
            // The keysym is the layout's key; repeats would undo several strokes per press.
            if (!event.key.repeat && (event.key.keysym.mod & KMOD_CTRL) && event.key.keysym.sym == SDLK_z)
                undo_locked();
            break;
        default:
            break;
    }
}

void Canvas::draw_pen(SDL_Point position, bool eraser) {
    std::lock_guard lock(mutex_);
    draw_pen_locked(position, eraser);
}

void Canvas::draw_pen_locked(SDL_Point position, bool eraser) {
    if (!screen) return;
    if (pentexture == brushes::kDefaultKey) {
        paint_plain(position, eraser ? bgcolour : pencolour, pen_size);
        return;
    }
    const StampSettings settings{hooks_.brushDirectory, pentexture, pen_size, pencolour, bgcolour, eraser};
    dirty_ = rect_union(dirty_, stamper_->stamp(screen, settings, position, last_pos));
}

void Canvas::paint_plain(SDL_Point position, Rgb colour, int size) {
    dirty_ = rect_union(dirty_, fill_rect(screen, SDL_Rect{position.x, position.y, size, size}, colour));
    if (last_pos) dirty_ = rect_union(dirty_, wide_line(screen, *last_pos, position, 2 * size, colour));
    last_pos = position;
}

void Canvas::draw_pixel(SDL_Point position, bool eraser) {
    std::lock_guard lock(mutex_);
    draw_pixel_locked(position, eraser);
}

void Canvas::draw_pixel_locked(SDL_Point position, bool eraser) {
    if (pixel_size < 1) return;
    // Floor division: x = -3 is left of the first column, not in it.
    const int column = floor_div(position.x, pixel_size);
    const int row = floor_div(position.y, pixel_size);
    if (column < 0 || column >= canvas_width || row < 0 || row >= canvas_height) return;
    canvas.at(row, column) = eraser ? bgcolour : pencolour;
    cells_changed_ = true;
}

void Canvas::draw_canvas() {
    std::lock_guard lock(mutex_);
    draw_canvas_locked();
}

void Canvas::draw_canvas_locked() {
    if (screen && pixel_size >= 1) paint_cells(screen, canvas, pixel_size);
}

void Canvas::draw_grid() {
    std::lock_guard lock(mutex_);
    draw_grid_locked();
}

void Canvas::draw_grid_locked() {
    if (screen && pixel_size >= 1) draw_grid_lines(screen, pixel_size, gridcolour);
}

void Canvas::snapshot() {
    std::lock_guard lock(mutex_);
    snapshot_locked();
}

void Canvas::snapshot_locked() {
    if (grid_mode || !screen) return;
    if (history.states() == 0)
        history.reset(screen);
    else
        history.record(screen, dirty_);
    dirty_ = kNoRect;
}

void Canvas::undo() {
    std::lock_guard lock(mutex_);
    undo_locked();
}

void Canvas::undo_locked() {
    if (grid_mode || !screen) return;
    if (!history.undo(screen)) return;
    dirty_ = kNoRect;
    present_locked();
    say("Undo operation successful");
}

void Canvas::present() {
    std::lock_guard lock(mutex_);
    present_locked();
}

void Canvas::present_locked() {
    if (window_ && screen) SDL_UpdateWindowSurface(window_.get());
}

Uint32 Canvas::window_id() const { return window_ ? SDL_GetWindowID(window_.get()) : 0; }

int Canvas::pen_size_now() const {
    std::lock_guard lock(mutex_);
    return pen_size;
}

Rgb Canvas::pen_colour_now() const {
    std::lock_guard lock(mutex_);
    return pencolour;
}

std::string Canvas::pentexture_now() const {
    std::lock_guard lock(mutex_);
    return pentexture;
}

bool Canvas::grid_visible_now() const {
    std::lock_guard lock(mutex_);
    return gridVisible;
}

void Canvas::seed_random(std::uint32_t seed) {
    std::lock_guard lock(mutex_);
    stamper_->seed(seed);
}

}  // namespace vorlapad
