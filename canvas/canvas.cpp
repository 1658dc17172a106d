#include "canvas/canvas.h"

#include "app/platform/output.h"
#include "app/platform/platform.h"

#include <SDL_image.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <vector>

namespace vorlapad {

namespace {

Sheet::Button button_of(Uint8 button) {
    if (button == SDL_BUTTON_LEFT) return Sheet::Button::Left;
    if (button == SDL_BUTTON_RIGHT) return Sheet::Button::Right;
    return Sheet::Button::Other;
}

}  // namespace

Result<std::unique_ptr<Canvas>> Canvas::open(const CanvasSettings& settings, CanvasHooks hooks) {
    auto sheet = Sheet::create(settings, hooks.brushDirectory, hooks.undo_budget);
    if (!sheet) return Error{sheet.error()};
    std::unique_ptr<Canvas> canvas(new Canvas(std::move(sheet).value(), std::move(hooks)));
    // The picture is drawn in software. An accelerated window surface would make
    // SDL re-create the X window for OpenGL, losing the first pointer events.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A press that focuses the window also starts a stroke, as in every paint
    // program; SDL would otherwise drop it.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Full screen is a window over the desktop, not a video mode: the options
    // panel floats above it and may take the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        const std::string reason = SDL_GetError();
        SDL_Quit();
        return Error{"The drawing window cannot be opened: " + reason};
    }
    canvas->sdl_owned_ = true;
    if (auto opened = canvas->open_window(); !opened) {
        canvas->shutdown();
        return Error{opened.error()};
    }
    return canvas;
}

Canvas::Canvas(std::unique_ptr<Sheet> sheet, CanvasHooks hooks) : hooks_(std::move(hooks)), sheet_(std::move(sheet)) {}

Result<void> Canvas::open_window() {
    VORLAPAD_ASSERT_THREAD(thread_);
    const CanvasSettings& settings = sheet_->settings();
    const int x = hooks_.position ? hooks_.position->x : int(SDL_WINDOWPOS_UNDEFINED);
    const int y = hooks_.position ? hooks_.position->y : int(SDL_WINDOWPOS_UNDEFINED);
    const Uint32 flags = SDL_WINDOW_SHOWN | (hooks_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_.reset(SDL_CreateWindow(("Vorlapad - " + settings.name + ".png").c_str(), x, y, settings.width,
                                   settings.height, flags));
    if (!window_)
        return Error{"A drawing window of " + size_text(settings.width, settings.height) +
                     " pixels cannot be opened: " + SDL_GetError()};
    screen_ = SDL_GetWindowSurface(window_.get());
    if (!screen_) return Error{std::string("The drawing window has no picture surface: ") + SDL_GetError()};
    if (screen_->w != settings.width || screen_->h != settings.height)
        return Error{"The display gave the drawing window " + size_text(screen_->w, screen_->h) +
                     " pixels instead of " + size_text(settings.width, settings.height) + "."};
    // The sheet's whole picture is its first damage, so the first present shows it all.
    fill_rect(screen_, SDL_Rect{0, 0, settings.width, settings.height}, settings.background);

    const std::string icon_path = get_resource_path("assets/icon.png");
    if (SurfacePtr icon{IMG_Load(icon_path.c_str())})
        SDL_SetWindowIcon(window_.get(), icon.get());
    else
        say("The window icon " + icon_path + " could not be loaded (" + IMG_GetError() + "); going on without it.");

    const Uint32 registered = SDL_RegisterEvents(1);
    wake_event_ = registered == Uint32(-1) ? Uint32(SDL_USEREVENT) : registered;
    {
        std::lock_guard lock(mutex_);
        sdl_alive_ = true;
    }

    if (hooks_.set_mode_controls) hooks_.set_mode_controls(settings.grid_mode, sheet_->pen_size());
    if (hooks_.window_opened) hooks_.window_opened(native_id());
    return {};
}

std::uint64_t Canvas::native_id() const {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window_ && SDL_GetWindowWMInfo(window_.get(), &info) && info.subsystem == SDL_SYSWM_X11)
        return static_cast<std::uint64_t>(info.info.x11.window);
#endif
    return 0;
}

Canvas::~Canvas() { shutdown(); }

void Canvas::shutdown() {
    {
        std::lock_guard lock(mutex_);
        sdl_alive_ = false;
        screen_ = nullptr;
    }
    // Only the SDL session this canvas started: a later project's canvas may have its own by now.
    if (!sdl_owned_) return;
    VORLAPAD_ASSERT_THREAD(thread_);
    sdl_owned_ = false;
    window_.reset();
    IMG_Quit();
    SDL_Quit();
}

// The loop sleeps in SDL_WaitEvent between passes, without the lock, so an
// idle window costs nothing; the GTK thread's changes wake it.
Canvas::End Canvas::run() {
    VORLAPAD_ASSERT_THREAD(thread_);
    bool wait_failed = false;
    for (;;) {
        if (stop_requested_) return End::Stopped;
        try {
            pass();
        } catch (const std::exception& error) {
            say(std::string("Error: ") + error.what());
        } catch (...) {
            say("Error: unknown failure in the drawing window");
        }
        if (close_requested_) return End::CloseRequested;
        // A stop that came after the check above may have had its wake taken
        // by this pass; waiting now would sleep through it.
        if (stop_requested_) return End::Stopped;
        if (SDL_WaitEvent(nullptr) == 0) {
            // Should never happen; don't let it turn into a busy loop.
            if (!wait_failed) say(std::string("Error: waiting for window events failed: ") + SDL_GetError());
            wait_failed = true;
            SDL_Delay(10);
        }
    }
}

// The cells set by this pass's events are repainted before the present, so
// they show in this pass, not the next.
// Events are handled even while the window has no surface (see
// handle_window_event): left queued, they would wake the loop at once, again
// and again, and a close request would never be seen.
void Canvas::pass() {
    VORLAPAD_ASSERT_THREAD(thread_);
    std::lock_guard lock(mutex_);
    if (!sdl_alive_) return;
    handle_events_locked();
    if (sheet_->grid_mode()) sheet_->repaint_cells();
    present_locked();
    report_history();
}

void Canvas::report_history() {
    if (!hooks_.history_changed) return;
    const std::pair<bool, bool> now{sheet_->history().states() > 1, sheet_->history().redo_steps() > 0};
    if (reported_history_ == now) return;
    reported_history_ = now;
    hooks_.history_changed(now.first, now.second);
}

void Canvas::stop() {
    stop_requested_ = true;
    std::lock_guard lock(mutex_);
    wake_locked();
}

void Canvas::wake_locked() {
    if (!sdl_alive_) return;
    SDL_Event event{};
    event.type = wake_event_;
    SDL_PushEvent(&event);
}

// Handles the events pending when it starts, and no more: a pointer that
// keeps moving must not keep the pass from presenting.
void Canvas::handle_events_locked() {
    SDL_PumpEvents();
    int left = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event batch[64];
    while (left > 0 && !close_requested_) {
        const int taken =
            SDL_PeepEvents(batch, std::min(left, int(std::size(batch))), SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (taken <= 0) break;
        left -= taken;
        for (int i = 0; i < taken; ++i) {
            // A close request ends the loop; what follows it no longer matters.
            if (close_requested_) break;
            try {
                handle_event(batch[i]);
            } catch (const std::exception& error) {
                say(std::string("Error: ") + error.what());
            }
        }
    }
}

void Canvas::handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            request_close();
            break;
        case SDL_WINDOWEVENT:
            handle_window_event(event.window.event);
            break;
        case SDL_MOUSEBUTTONDOWN:
            handle_press(event.button);
            break;
        case SDL_MOUSEBUTTONUP:
            sheet_->release(button_of(event.button.button));
            break;
        case SDL_MOUSEMOTION:
            sheet_->move(SDL_Point{event.motion.x, event.motion.y});
            break;
        case SDL_KEYDOWN:
            track_modifiers(event.key);
            handle_tool_key(event.key);
            handle_key(event.key);
            break;
        case SDL_KEYUP:
            track_modifiers(event.key);
            break;
        default:
            break;
    }
}

// The keysym is the layout's key; repeats would undo several strokes per press.
void Canvas::handle_key(const SDL_KeyboardEvent& key) {
    if (key.repeat || !(key.keysym.mod & KMOD_CTRL)) return;
    const bool shift = key.keysym.mod & KMOD_SHIFT;
    switch (key.keysym.sym) {
        case SDLK_z:
            shift ? redo() : undo();
            break;
        case SDLK_y:
            redo();
            break;
        case SDLK_s:
            if (hooks_.export_requested) hooks_.export_requested();
            break;
        default:
            break;
    }
}

// ---- Tools: picker, straight lines, tool keys ----

// Only the modifier keys' own events say whether one is held: an event of
// another key may come without the modifier's release, as queued by a test.
void Canvas::track_modifiers(const SDL_KeyboardEvent& key) {
    switch (key.keysym.sym) {
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            keymod_ = key.keysym.mod;
            break;
        default:
            break;
    }
}

void Canvas::handle_press(const SDL_MouseButtonEvent& button) {
    const SDL_Point at{button.x, button.y};
    const Sheet::Button which = button_of(button.button);
    if ((keymod_ & KMOD_CTRL) && which != Sheet::Button::Other) {
        if (const std::optional<Rgb> colour = sheet_->pick(at)) {
            say("Pen colour picked: " + colour_text(*colour));
            if (hooks_.pen_colour_used) hooks_.pen_colour_used(*colour, true);
        }
        return;
    }
    if (keymod_ & KMOD_SHIFT)
        sheet_->press_line(at, which);
    else
        sheet_->press(at, which);
    if (which == Sheet::Button::Left && hooks_.pen_colour_used) hooks_.pen_colour_used(sheet_->pen_colour(), false);
}

void Canvas::handle_tool_key(const SDL_KeyboardEvent& key) {
    if (key.repeat || (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI))) return;
    Sheet::Tool tool;
    switch (key.keysym.sym) {
        case SDLK_b:
            tool = Sheet::Tool::Pen;
            break;
        case SDLK_f:
            tool = Sheet::Tool::Fill;
            break;
        default:
            return;
    }
    sheet_->set_tool(tool);
    if (hooks_.tool_chosen) hooks_.tool_chosen(tool);
}

// ---- end of the tools ----

// With someone to ask, the window stays until the answer comes back as stop().
void Canvas::request_close() {
    if (hooks_.close_requested)
        hooks_.close_requested();
    else
        close_requested_ = true;
}

void Canvas::undo() {
    if (sheet_->undo()) say("Undo operation successful");
}

void Canvas::redo() {
    if (sheet_->redo()) say("Redo operation successful");
}

void Canvas::handle_window_event(Uint8 what) {
    switch (what) {
        case SDL_WINDOWEVENT_CLOSE:
            request_close();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Releases elsewhere are not seen here.
            keymod_ = KMOD_NONE;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Not resizable, but a window manager may insist; SDL then makes a new
            // surface, which fails past what it can allocate. The picture goes on
            // without one, and the next size change tries again.
            screen_ = SDL_GetWindowSurface(window_.get());
            if (screen_) {
                SDL_BlitSurface(sheet_->surface(), nullptr, screen_, nullptr);
            } else if (!surface_lost_) {
                int w = 0, h = 0;
                SDL_GetWindowSize(window_.get(), &w, &h);
                say("Error: the drawing window has no surface at " + size_text(w, h) +
                    " pixels; it shows the picture again once it is resized (" + SDL_GetError() + ")");
            }
            surface_lost_ = !screen_;
            present_whole_ = true;
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            // The window system lost what the window showed (it was covered,
            // hidden or minimised): everything must be sent again.
            present_whole_ = true;
            break;
        default:
            break;
    }
}

// Copies what the sheet changed onto the window surface and sends only those
// rectangles to the display: a pointer event costs what it changed, not what
// the picture measures.
void Canvas::present_locked() {
    if (!window_ || !screen_) return;
    const Damage damage = sheet_->take_damage();
    std::vector<SDL_Rect> rects = damage.rects();
    for (SDL_Rect rect : rects) SDL_BlitSurface(sheet_->surface(), &rect, screen_, &rect);
    if (present_whole_ || damage.whole()) {
        SDL_UpdateWindowSurface(window_.get());
    } else if (!rects.empty()) {
        SDL_UpdateWindowSurfaceRects(window_.get(), rects.data(), int(rects.size()));
    }
    present_whole_ = false;
}

Uint32 Canvas::window_id() const { return window_ ? SDL_GetWindowID(window_.get()) : 0; }

}  // namespace vorlapad
