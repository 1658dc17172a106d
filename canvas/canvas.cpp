#include "canvas/canvas.h"

#include "platform/output.h"
#include "platform/platform.h"

#include <SDL_image.h>
#include <SDL_syswm.h>

#if defined(VORLAPAD_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include <algorithm>
#include <bit>
#include <chrono>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace vorlapad {

#if defined(VORLAPAD_X11) && defined(SDL_VIDEO_DRIVER_X11)
// The display SDL reads, and a pipe whose ends are closed with it.
struct Canvas::X11Wait {
    Display* display = nullptr;
    int read_end = -1, write_end = -1;

    explicit X11Wait(Display* shown) : display(shown) {
        int ends[2];
        if (pipe(ends) != 0) return;
        for (const int end : ends) {
            fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
            fcntl(end, F_SETFD, FD_CLOEXEC);
        }
        read_end = ends[0];
        write_end = ends[1];
    }
    ~X11Wait() {
        if (read_end >= 0) close(read_end);
        if (write_end >= 0) close(write_end);
    }
    X11Wait(const X11Wait&) = delete;
    X11Wait& operator=(const X11Wait&) = delete;

    // Any thread. A full pipe already wakes the loop.
    void signal() const {
        const char byte = 1;
        [[maybe_unused]] const auto written = write(write_end, &byte, 1);
    }
    void drain() const {
        char bytes[64];
        while (read(read_end, bytes, sizeof bytes) > 0) {}
    }
};
#else
struct Canvas::X11Wait {
    void signal() const {}
};
#endif

namespace {

// Another client took the pointer (a window manager's switcher, a menu):
// this window sees no more of the drag, not even its release.
bool grab_taken([[maybe_unused]] const SDL_SysWMmsg* message) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!message || message->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& event = message->msg.x11.event;
    return event.type == LeaveNotify && event.xcrossing.mode == NotifyGrab;
#else
    return false;
#endif
}

// The keyboard modifiers an X pointer event (press, release, motion, wheel
// turn) carries; absent for any other event. The window manager does not
// focus the window on a click with a modifier held, so the window never sees
// that modifier's key go down: the pointer event itself is the one witness.
std::optional<Uint16> pointer_modifiers_of([[maybe_unused]] const SDL_SysWMmsg* message) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!message || message->subsystem != SDL_SYSWM_X11) return std::nullopt;
    const XEvent& event = message->msg.x11.event;
    unsigned state = 0;
    if (event.type == ButtonPress || event.type == ButtonRelease)
        state = event.xbutton.state;
    else if (event.type == MotionNotify)
        state = event.xmotion.state;
    else
        return std::nullopt;
    Uint16 mod = KMOD_NONE;
    if (state & ShiftMask) mod |= KMOD_SHIFT;
    if (state & ControlMask) mod |= KMOD_CTRL;
    return mod;
#else
    return std::nullopt;
#endif
}

Button button_of(Uint8 button) {
    if (button == SDL_BUTTON_LEFT) return Button::Left;
    if (button == SDL_BUTTON_RIGHT) return Button::Right;
    return Button::Other;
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
    // The program takes SIGTERM and SIGINT on the GTK thread; SDL's handlers
    // would only queue a quit the sleeping loop does not see.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        const std::string reason = SDL_GetError();
        SDL_Quit();
        return Error{"The drawing window cannot be opened: " + reason};
    }
    canvas->sdl_owned_ = true;
    // Each X event also comes as a window-system event just before SDL's own
    // for it: the pointer's modifiers are read there.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    if (auto opened = canvas->open_window(); !opened) {
        canvas->shutdown();
        return Error{opened.error()};
    }
    return canvas;
}

Canvas::Canvas(std::unique_ptr<Sheet> sheet, CanvasHooks hooks)
    : hooks_(std::move(hooks)),
      sheet_(std::move(sheet)),
      tools_(std::make_unique<Toolbox>(*sheet_, hooks_.tools)),
      document_(hooks_.document) {}

Result<void> Canvas::open_window() {
    VORLAPAD_ASSERT_THREAD(thread_);
    const CanvasSettings& settings = sheet_->settings();
    // Before the window shows: the panel's controls must not change under a
    // person who turns to them as soon as the window is there, while a large
    // picture's reduced copies are still being made.
    if (hooks_.set_mode_controls) hooks_.set_mode_controls(settings.grid_mode, sheet_->pen_size());
    const int x = hooks_.position ? hooks_.position->x : int(SDL_WINDOWPOS_UNDEFINED);
    const int y = hooks_.position ? hooks_.position->y : int(SDL_WINDOWPOS_UNDEFINED);
    const Uint32 flags =
        SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | (hooks_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // A picture the work area cannot hold opens zoomed out far enough to show it whole.
    int step = View::kActualSize;
    if (const std::optional<SDL_Rect> room = this->room(); room && !hooks_.fullscreen) {
        // The frame is known only once the window is mapped: room for the largest one a window manager adds.
        const SDL_Point largest = largest_client(*room, kFrameAllowance);
        if (settings.width > largest.x || settings.height > largest.y)
            step = View::fit_step(settings.width, settings.height, largest.x, largest.y);
    }
    const SDL_Point size = View::zoomed_size(settings.width, settings.height, step);
    shown_title_ = title();
    window_.reset(SDL_CreateWindow(shown_title_.c_str(), x, y, size.x, size.y, flags));
    if (!window_)
        return Error{"A drawing window of " + size_text(size.x, size.y) +
                     " pixels cannot be opened: " + SDL_GetError()};
    screen_ = SDL_GetWindowSurface(window_.get());
    if (!screen_) return Error{std::string("The drawing window has no picture surface: ") + SDL_GetError()};
    if (screen_->w != size.x || screen_->h != size.y)
        return Error{"The display gave the drawing window " + size_text(screen_->w, screen_->h) +
                     " pixels instead of " + size_text(size.x, size.y) + "."};
    view_ = View(settings.width, settings.height, screen_->w, screen_->h);
    window_size_ = SDL_Point{screen_->w, screen_->h};
    if (hooks_.panel_floats) panel_floats();
    // A picture that opens zoomed out has its reduced copies made here, at
    // once; one that opens at 100 % only when first zoomed out.
    zoom_view(step, SDL_Point{0, 0}, true);

    const std::string icon_path = get_resource_path("assets/icon.png");
    if (SurfacePtr icon{IMG_Load(icon_path.c_str())})
        SDL_SetWindowIcon(window_.get(), icon.get());
    else
        say("The window icon " + icon_path + " could not be loaded (" + IMG_GetError() + "); going on without it.");

    const Uint32 registered = SDL_RegisterEvents(1);
    wake_event_ = registered == Uint32(-1) ? Uint32(SDL_USEREVENT) : registered;
    {
        std::lock_guard lock(crossing_mutex_);
#if defined(VORLAPAD_X11) && defined(SDL_VIDEO_DRIVER_X11)
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window_.get(), &info) && info.subsystem == SDL_SYSWM_X11) {
            auto wait = std::make_unique<X11Wait>(info.info.x11.display);
            if (wait->read_end >= 0) x11_wait_ = std::move(wait);
        }
#endif
        sdl_alive_ = true;
    }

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

// SDL's own wait wherever the loop cannot wait on the display itself.
bool Canvas::wait_for_events(int timeout_ms) {
    events_read_ = false;
#if defined(VORLAPAD_X11) && defined(SDL_VIDEO_DRIVER_X11)
    if (x11_wait_) {
        // Events SDL holds already (a wake, a window event it made itself).
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
        Display* display = x11_wait_->display;
        XFlush(display);
        // Events Xlib read while waiting for a reply are no longer on the connection.
        if (QLength(display) == 0) {
            pollfd ends[2] = {{ConnectionNumber(display), POLLIN, 0}, {x11_wait_->read_end, POLLIN, 0}};
            if (poll(ends, 2, timeout_ms) < 0 && errno != EINTR) {
                say(std::string("Waiting for the display failed (") + std::strerror(errno) +
                    "); going on with SDL's own wait.");
                std::lock_guard lock(crossing_mutex_);
                x11_wait_.reset();
                return true;
            }
        }
        x11_wait_->drain();
        SDL_PumpEvents();
        events_read_ = true;
        return true;
    }
#endif
    events_read_ = (timeout_ms < 0 ? SDL_WaitEvent(nullptr) : SDL_WaitEventTimeout(nullptr, timeout_ms)) == 1;
    return events_read_ || timeout_ms >= 0;
}

Canvas::~Canvas() { shutdown(); }

void Canvas::shutdown() {
    {
        std::lock_guard lock(mutex_);
        screen_ = nullptr;
    }
    {
        std::lock_guard lock(crossing_mutex_);
        sdl_alive_ = false;
        commands_.clear();
    }
    // Its result is dropped now: send() takes nothing more.
    if (changer_.joinable()) changer_.join();
    // Only the SDL session this canvas started: a later project's canvas may have its own by now.
    if (!sdl_owned_) return;
    VORLAPAD_ASSERT_THREAD(thread_);
    sdl_owned_ = false;
    cursor_.reset();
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
            // A slow brush must not hold back the present, nor the commands.
            constexpr auto kPassBudget = std::chrono::milliseconds(8);
            pass_until(std::chrono::steady_clock::now() + kPassBudget);
        } catch (const std::exception& error) {
            say(std::string("Error: ") + error.what());
        } catch (...) {
            say("Error: unknown failure in the drawing window");
        }
        if (close_requested_) return End::CloseRequested;
        // A stop that came after the check above may have had its wake taken
        // by this pass; waiting now would sleep through it.
        if (stop_requested_) return End::Stopped;
        if (unfinished_motion_ || build_reductions()) continue;
        if (pass_again_) {
            // Never a busy loop: at least 10 ms, however overdue.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*pass_again_ - std::chrono::steady_clock::now());
            pass_again_.reset();
            wait_for_events(int(std::clamp<long long>(left.count(), 10, 60000)));
            continue;
        }
        if (!wait_for_events(-1)) {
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
void Canvas::pass_until(std::chrono::steady_clock::time_point deadline) {
    VORLAPAD_ASSERT_THREAD(thread_);
    std::lock_guard lock(mutex_);
    if (!sdl_alive_) return;
    handle_events_locked(deadline);
    follow_picture();
    if (sheet_->grid_mode()) sheet_->repaint_cells();
    present_locked();
    report_history();
    report_view();
    show_title();
}

// A slice of the reduced copies while no event waits; answers whether it built one.
bool Canvas::build_reductions() {
    // About 2 ms of work in fresh memory: a pass that comes in meanwhile waits no longer than that.
    constexpr long long kSlicePixels = 1 << 19;
    // Only this thread touches the copies: no lock to ask whether any is left.
    if (!reductions_ || reductions_->complete()) return false;
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return false;
    std::lock_guard lock(mutex_);
    if (!sdl_alive_) return false;
    reductions_->build_some(sheet_->surface(), kSlicePixels);
    if (pending_zoom_ && reductions_->complete()) zoom_view(pending_zoom_->step, pending_zoom_->anchor);
    return true;
}

std::string Canvas::title() const {
    std::string document;
    {
        std::lock_guard lock(crossing_mutex_);
        document = document_;
    }
    return std::string(sheet_->has_unexported_changes() ? "*" : "") + "Vorlapad - " +
           (document.empty() ? sheet_->settings().name : document);
}

// Set only when it changes: each setting is a round trip to the window manager.
void Canvas::show_title() {
    if (!window_) return;
    std::string now = title();
    if (now == shown_title_) return;
    SDL_SetWindowTitle(window_.get(), now.c_str());
    shown_title_ = std::move(now);
}

void Canvas::name_document(std::string shown) {
    {
        std::lock_guard lock(crossing_mutex_);
        document_ = std::move(shown);
    }
    wake();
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
    wake();
}

void Canvas::send_key(SDL_Keycode key, Uint16 mod) {
    std::lock_guard lock(crossing_mutex_);
    if (!sdl_alive_) return;
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
    if (x11_wait_) x11_wait_->signal();
}

void Canvas::wake() {
    std::lock_guard lock(crossing_mutex_);
    if (!sdl_alive_) return;
    SDL_Event event{};
    event.type = wake_event_;
    SDL_PushEvent(&event);
    if (x11_wait_) x11_wait_->signal();
}

void Canvas::send(std::function<void(Sheet&)> command) {
    if (std::this_thread::get_id() == thread_) {
        std::lock_guard lock(mutex_);
        command(*sheet_);
        return;
    }
    std::lock_guard lock(crossing_mutex_);
    if (!sdl_alive_) return;
    commands_.push_back(std::move(command));
    commands_waiting_ = true;
    SDL_Event event{};
    event.type = wake_event_;
    SDL_PushEvent(&event);
    if (x11_wait_) x11_wait_->signal();
}

void Canvas::take_commands() {
    if (!commands_waiting_) return;
    std::vector<std::function<void(Sheet&)>> taken;
    {
        std::lock_guard lock(crossing_mutex_);
        taken.swap(commands_);
        commands_waiting_ = false;
    }
    for (auto& command : taken) {
        try {
            command(*sheet_);
        } catch (const std::exception& error) {
            refuse(error.what());
        }
    }
}

void Canvas::refuse(const std::string& reason) {
    say("Error: " + reason);
    // Nobody reads the output of a program started from a menu.
    try {
        if (hooks_.refused) hooks_.refused(reason);
    } catch (...) {}
}

// Handles the events pending when it starts, and no more: a pointer that
// keeps moving must not keep the pass from presenting. Nor may a slow brush:
// past the deadline the rest waits for the next pass, so the window shows its
// progress. Commands are taken before each event, so that a command sent
// before an event is made before it, and a slow stroke delays a command by
// one event at most.
void Canvas::handle_events_locked(std::chrono::steady_clock::time_point deadline) {
    pass_deadline_ = deadline;
    take_commands();
    if (!finish_motion(deadline)) return;
    if (!events_read_) SDL_PumpEvents();
    events_read_ = false;
    int left = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event event;
    // A close request ends the loop; what follows it no longer matters.
    while (left > 0 && !close_requested_) {
        // One at a time: events left for the next pass stay queued in order.
        if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) break;
        --left;
        take_commands();
        try {
            handle_event(event);
        } catch (const std::exception& error) {
            refuse(error.what());
        }
        if (!finish_motion(deadline) || std::chrono::steady_clock::now() >= deadline) break;
    }
    take_commands();
}

void Canvas::move_tool(SDL_Point at, std::chrono::steady_clock::time_point deadline) {
    sheet_->set_stamp_deadline(deadline);
    tools_->move(at, pointer_modifiers());
    sheet_->set_stamp_deadline(std::nullopt);
    if (sheet_->stroke_cut_short() && tools_->is_drawing())
        unfinished_motion_ = at;
    else
        unfinished_motion_.reset();
}

// A motion whose stamps outlast the pass is made in pieces, as if it were
// several motions: the commands are taken between them, and the events after
// it wait until it is whole.
bool Canvas::finish_motion(std::chrono::steady_clock::time_point deadline) {
    while (unfinished_motion_) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        take_commands();
        if (!tools_->is_drawing()) {
            unfinished_motion_.reset();
            break;
        }
        move_tool(*unfinished_motion_, deadline);
    }
    return true;
}

void Canvas::handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            request_close();
            break;
        case SDL_SYSWMEVENT:
            pointer_mod_ = pointer_modifiers_of(event.syswm.msg);
            if (grab_taken(event.syswm.msg)) lose_drag();
            break;
        case SDL_WINDOWEVENT:
            handle_window_event(event.window.event);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (!handle_bar_press(event.button) && !handle_pan_button(event.button, true)) {
                tool_buttons_ |= SDL_BUTTON(event.button.button);
                handle_press(event.button);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (bar_buttons_ & SDL_BUTTON(event.button.button)) {
                bar_buttons_ &= ~SDL_BUTTON(event.button.button);
                if (event.button.button == SDL_BUTTON_LEFT) thumb_drag_.reset();
            } else if (!handle_pan_button(event.button, false)) {
                tool_buttons_ &= ~SDL_BUTTON(event.button.button);
                tools_->release(button_of(event.button.button), pointer_modifiers());
            }
            break;
        case SDL_MOUSEMOTION:
            pointer_ = SDL_Point{event.motion.x, event.motion.y};
            if (thumb_drag_) {
                drag_thumb(*pointer_);
            } else if (pan_from_) {
                scroll_view(pan_from_->x - event.motion.x, pan_from_->y - event.motion.y);
                pan_from_ = pointer_;
            } else if (!on_bar(*pointer_)) {
                move_tool(to_picture(event.motion.x, event.motion.y), pass_deadline_);
            }
            break;
        case SDL_MOUSEWHEEL:
            handle_wheel(event.wheel);
            break;
        case SDL_KEYDOWN:
            track_modifiers(event.key);
            if (event.key.keysym.sym == SDLK_SPACE) space_held_ = true;
            if (!handle_selection_key(event.key)) {
                handle_tool_key(event.key);
                handle_key(event.key);
            }
            break;
        case SDL_KEYUP:
            track_modifiers(event.key);
            if (event.key.keysym.sym == SDLK_SPACE) space_held_ = false;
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
        case SDLK_l:
            if (!shift) start_change({PictureChange::Kind::Turn, Turn::Left90});
            break;
        case SDLK_r:
            start_change({PictureChange::Kind::Turn, shift ? Turn::Half : Turn::Right90});
            break;
        case SDLK_h:
            start_change({PictureChange::Kind::Turn, shift ? Turn::FlipVertical : Turn::FlipHorizontal});
            break;
        case SDLK_s:
            if (hooks_.export_requested) hooks_.export_requested();
            break;
        case SDLK_a:
            if (shift) break;
            set_tool(kSelectTool, tools_->chosen() != kSelectTool);
            sheet_->put_down();
            sheet_->select_all();
            break;
        case SDLK_c:
            if (!shift) copy_selection(false);
            break;
        case SDLK_x:
            shift ? crop() : copy_selection(true);
            break;
        case SDLK_v:
            if (shift && hooks_.paste_new_requested) hooks_.paste_new_requested();
            if (!shift && hooks_.paste_requested) hooks_.paste_requested();
            break;
        case SDLK_o:
            if (hooks_.open_requested) hooks_.open_requested();
            break;
        case SDLK_PLUS:
        case SDLK_EQUALS:
        case SDLK_KP_PLUS:
            zoom_view(zoom_step() + 1, window_centre());
            break;
        case SDLK_MINUS:
        case SDLK_KP_MINUS:
            zoom_view(zoom_step() - 1, window_centre());
            break;
        case SDLK_0:
        case SDLK_KP_0:
            zoom_view(View::fit_step(view_.picture_size().x, view_.picture_size().y, window_size_.x, window_size_.y),
                      window_centre());
            break;
        case SDLK_1:
        case SDLK_KP_1:
            zoom_view(View::kActualSize, window_centre());
            break;
        default:
            break;
    }
}

// ---- The view ----

// A notch of the wheel scrolls by this many window pixels.
constexpr int kWheelStep = 64;

void Canvas::handle_wheel(const SDL_MouseWheelEvent& wheel) {
    const int flip = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
    const int up = wheel.y * flip, right = wheel.x * flip;
    const Uint16 mod = pointer_modifiers();
    if (mod & KMOD_CTRL) {
        if (up) zoom_view(zoom_step() + (up > 0 ? 1 : -1), SDL_Point{wheel.mouseX, wheel.mouseY});
    } else if (mod & KMOD_SHIFT) {
        scroll_view(-up * kWheelStep, 0);
    } else {
        scroll_view(right * kWheelStep, -up * kWheelStep);
    }
}

// The middle button, or the left one while Space is held, drags the picture.
bool Canvas::handle_pan_button(const SDL_MouseButtonEvent& button, bool pressed) {
    if (!pressed) {
        if (!pan_from_ || button.button != pan_button_) return false;
        pan_from_.reset();
        return true;
    }
    if (pan_from_) return true;
    const bool pans = button.button == SDL_BUTTON_MIDDLE || (button.button == SDL_BUTTON_LEFT && space_held_);
    if (!pans || tools_->is_drawing()) return false;
    pan_from_ = SDL_Point{button.x, button.y};
    pan_button_ = button.button;
    return true;
}

void Canvas::scroll_view(int dx, int dy) {
    if (!view_.scroll_by(dx, dy)) return;
    view_changed_ = true;
    follow_pointer();
}

void Canvas::follow_pointer() {
    // A pan keeps the picture pixel under the pointer where it was.
    if (!tool_buttons_ || !pointer_ || pan_from_ || on_bar(*pointer_)) return;
    move_tool(to_picture(pointer_->x, pointer_->y), pass_deadline_);
}

void Canvas::lose_drag() {
    tools_->cancel();
    tool_buttons_ = 0;
}

// Copies left to build past this many picture pixels (some 8 ms in fresh
// memory) are built between passes, and the zoom waits for them.
constexpr long long kBuildAtOnce = 1 << 22;

// Below 100 % the window shows the reduced copies, made here the first time.
// Zooming in grows the window toward the work area before the view scrolls.
void Canvas::zoom_view(int step, SDL_Point anchor, bool at_once) {
    step = std::clamp(step, 0, int(View::kSteps.size()) - 1);
    if (const int den = View::kSteps[std::size_t(step)].den; den > 1) {
        const int level = std::countr_zero(unsigned(den));
        // The copy at 1/2, three quarters of their memory, waits for a zoom that shows it.
        if (!reductions_) {
            auto made = Reductions::allocate(sheet_->surface(), std::min(level, 2));
            if (!made) {
                say("Error: " + made.error());
                return;
            }
            reductions_.emplace(std::move(made).value());
        } else if (auto kept = reductions_->refine(sheet_->surface(), level); !kept) {
            say("Error: " + kept.error());
            return;
        }
        // A first zoom out, or one after a change as large as the picture:
        // pointer events must not wait for a build that takes longer than a frame.
        if (!at_once && reductions_->unbuilt_pixels() > kBuildAtOnce) {
            pending_zoom_ = PendingZoom{step, anchor};
            return;
        }
        reductions_->build_all(sheet_->surface());
    }
    pending_zoom_.reset();
    const bool zoomed = view_.zoom_to(step, anchor);
    if (zoomed) view_changed_ = true;
    lay_out_view();
    grow_window();
    if (zoomed) follow_pointer();
}

// Kept inside the room: a window grown past the work area's edge would hide
// what it grew for, and one grown over the panel would hide the panel.
void Canvas::grow_window() {
    const std::optional<SDL_Rect> room = this->room();
    if (!room || hooks_.fullscreen || (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_MAXIMIZED)) return;
    FrameBorders frame;
    if (SDL_GetWindowBordersSize(window_.get(), &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
        frame = kFrameAllowance;
    WindowPlace now{{0, 0}, window_size_};
    SDL_GetWindowPosition(window_.get(), &now.position.x, &now.position.y);
    const WindowPlace grown = grown_window(*room, frame, now, view_.zoomed_size());
    if (grown == now) return;
    // Moved first, so that the window never covers the panel on its way.
    if (grown.position.x != now.position.x || grown.position.y != now.position.y)
        SDL_SetWindowPosition(window_.get(), grown.position.x, grown.position.y);
    SDL_SetWindowSize(window_.get(), grown.size.x, grown.size.y);
    if (hooks_.window_grown) hooks_.window_grown(frame_of(grown, frame));
}

// A window resized past the screen shows part of the picture nowhere: it is
// brought back within the display, and the view follows its new size.
void Canvas::keep_within_screen() {
    if (hooks_.fullscreen || (SDL_GetWindowFlags(window_.get()) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)))
        return;
    SDL_Rect screen;
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window_.get()));
    if (SDL_GetDisplayUsableBounds(display, &screen) != 0) return;
    FrameBorders frame;
    if (SDL_GetWindowBordersSize(window_.get(), &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
        frame = kFrameAllowance;
    WindowPlace now{{0, 0}, window_size_};
    SDL_GetWindowPosition(window_.get(), &now.position.x, &now.position.y);
    const std::optional<WindowPlace> place = within_screen(screen, frame, now);
    if (!place) return;
    if (place->position.x != now.position.x || place->position.y != now.position.y)
        SDL_SetWindowPosition(window_.get(), place->position.x, place->position.y);
    SDL_SetWindowSize(window_.get(), place->size.x, place->size.y);
}

std::optional<SDL_Rect> Canvas::room() const {
    if (!hooks_.fit_to_display) return std::nullopt;
    if (hooks_.room) return hooks_.room;
    SDL_Rect area;
    const int display = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_.get())) : 0;
    if (SDL_GetDisplayUsableBounds(display, &area) != 0) return std::nullopt;
    return area;
}

// ---- The scroll bars ----

void Canvas::lay_out_view() {
    const ScrollLayout bars = scroll_layout(window_size_, view_.zoomed_size());
    const bool moved =
        !SDL_RectEquals(&bars.horizontal, &bars_.horizontal) || !SDL_RectEquals(&bars.vertical, &bars_.vertical);
    bars_ = bars;
    if (view_.resize_window(bars.view.x, bars.view.y) || moved) view_changed_ = true;
}

bool Canvas::on_bar(SDL_Point window) const {
    return SDL_PointInRect(&window, &bars_.horizontal) || SDL_PointInRect(&window, &bars_.vertical) ||
           (window.x >= bars_.view.x && window.y >= bars_.view.y && window.x < window_size_.x &&
            window.y < window_size_.y);  // the corner between the two
}

// The left button takes the thumb or pages toward the press; no press on a bar paints.
bool Canvas::handle_bar_press(const SDL_MouseButtonEvent& button) {
    const SDL_Point at{button.x, button.y};
    if (!on_bar(at)) return false;
    bar_buttons_ |= SDL_BUTTON(button.button);
    if (button.button != SDL_BUTTON_LEFT || thumb_drag_ || pan_from_) return true;
    for (const bool across : {true, false}) {
        const SDL_Rect& track = across ? bars_.horizontal : bars_.vertical;
        if (!SDL_PointInRect(&at, &track)) continue;
        const int along = across ? at.x - track.x : at.y - track.y;
        const int length = across ? track.w : track.h;
        const SDL_Point extent = scroll_extent(), scroll = scroll_along();
        const int zoomed = across ? extent.x : extent.y;
        const int shown = across ? view_.window_size().x : view_.window_size().y;
        const Thumb thumb = thumb_of(length, zoomed, shown, across ? scroll.x : scroll.y);
        if (along >= thumb.start && along < thumb.start + thumb.length) {
            thumb_drag_ = ThumbDrag{across, along - thumb.start};
        } else {
            // A page less a tenth, so that a strip of what was shown stays in sight.
            const int page = (along < thumb.start ? -1 : 1) * std::max(1, shown - shown / 10);
            across ? scroll_view(page, 0) : scroll_view(0, page);
        }
    }
    return true;
}

void Canvas::drag_thumb(SDL_Point pointer) {
    const bool across = thumb_drag_->across;
    const SDL_Rect& track = across ? bars_.horizontal : bars_.vertical;
    if (rect_empty(track)) return;  // the bar went with a zoom or a resize
    const int start = (across ? pointer.x - track.x : pointer.y - track.y) - thumb_drag_->grab;
    const SDL_Point zoomed = scroll_extent(), shown = view_.window_size(), margin = view_.margin();
    SDL_Point scroll = view_.scroll();
    if (across)
        scroll.x = scroll_of_thumb(track.w, zoomed.x, shown.x, start) - margin.x;
    else
        scroll.y = scroll_of_thumb(track.h, zoomed.y, shown.y, start) - margin.y;
    if (view_.scroll_to(scroll)) view_changed_ = true;
}

void Canvas::panel_floats() {
    if (view_.set_margin(SDL_Point{hooks_.panel_margin, hooks_.panel_margin})) view_changed_ = true;
}

// The bars span the picture and the margins past its edges.
SDL_Point Canvas::scroll_extent() const {
    const SDL_Point zoomed = view_.zoomed_size(), margin = view_.margin();
    return SDL_Point{zoomed.x + 2 * margin.x, zoomed.y + 2 * margin.y};
}

SDL_Point Canvas::scroll_along() const {
    const SDL_Point scroll = view_.scroll(), margin = view_.margin();
    return SDL_Point{scroll.x + margin.x, scroll.y + margin.y};
}

void Canvas::draw_scroll_bars() {
    const Uint32 track = SDL_MapRGB(screen_->format, kScrollTrack.r, kScrollTrack.g, kScrollTrack.b);
    const Uint32 thumb = SDL_MapRGB(screen_->format, kScrollThumb.r, kScrollThumb.g, kScrollThumb.b);
    const SDL_Point zoomed = scroll_extent(), shown = view_.window_size(), scroll = scroll_along();
    if (!rect_empty(bars_.horizontal)) {
        const SDL_Rect& bar = bars_.horizontal;
        SDL_FillRect(screen_, &bar, track);
        const Thumb t = thumb_of(bar.w, zoomed.x, shown.x, scroll.x);
        const SDL_Rect r{bar.x + t.start, bar.y + 2, t.length, bar.h - 4};
        SDL_FillRect(screen_, &r, thumb);
    }
    if (!rect_empty(bars_.vertical)) {
        const SDL_Rect& bar = bars_.vertical;
        SDL_FillRect(screen_, &bar, track);
        const Thumb t = thumb_of(bar.h, zoomed.y, shown.y, scroll.y);
        const SDL_Rect r{bar.x + 2, bar.y + t.start, bar.w - 4, t.length};
        SDL_FillRect(screen_, &r, thumb);
    }
    if (!rect_empty(bars_.horizontal) && !rect_empty(bars_.vertical)) {
        const SDL_Rect corner{bars_.view.x, bars_.view.y, window_size_.x - bars_.view.x, window_size_.y - bars_.view.y};
        SDL_FillRect(screen_, &corner, track);
    }
}

void Canvas::report_view() {
    if (!hooks_.view_changed) return;
    ViewStatus status;
    status.picture = view_.picture_size();
    status.zoom = view_.zoom();
    if (pointer_ && !on_bar(*pointer_)) {
        status.pointer = view_.to_picture(*pointer_);
        status.on_picture = status.pointer.x >= 0 && status.pointer.y >= 0 && status.pointer.x < status.picture.x &&
                            status.pointer.y < status.picture.y;
        if (!status.on_picture) status.pointer = SDL_Point{0, 0};
    }
    if (sheet_->grid_mode()) status.cell_size = sheet_->settings().cell_size;
    if (reported_view_ == status) return;
    reported_view_ = status;
    hooks_.view_changed(status);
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
    const Button which = button_of(button.button);
    const Uint16 mod = pointer_modifiers();
    tools_->press(to_picture(button.x, button.y), which, mod);
    if (const std::optional<Rgb> colour = tools_->picked()) {
        say("Pen colour picked: " + colour_text(*colour));
        if (hooks_.pen_colour_used) hooks_.pen_colour_used(*colour, true);
        return;
    }
    const bool picks = (mod & KMOD_CTRL) && !tools_->current().takes_modifiers();
    if (which == Button::Left && !picks && hooks_.pen_colour_used) hooks_.pen_colour_used(sheet_->pen_colour(), false);
}

void Canvas::handle_tool_key(const SDL_KeyboardEvent& key) {
    if (key.repeat || (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI))) return;
    if (const std::optional<ToolId> tool = tool_of_key(key.keysym.sym, hooks_.tools)) set_tool(*tool, true);
}

void Canvas::set_tool(ToolId tool, bool confirm) {
    VORLAPAD_ASSERT_THREAD(thread_);
    tools_->choose(tool);
    if (window_) {
        cursor_.reset(SDL_CreateSystemCursor(tools_->current().cursor()));
        if (cursor_) SDL_SetCursor(cursor_.get());
    }
    if (!confirm) return;
    say(std::string("Tool selected: ") + tool_entry(tool, hooks_.tools).label);
    if (hooks_.tool_chosen) hooks_.tool_chosen(tool);
}

void Canvas::choose_tool(ToolId tool, bool confirm) {
    send([this, tool, confirm](Sheet&) { set_tool(tool, confirm); });
}

// ---- The selection ----

bool Canvas::handle_selection_key(const SDL_KeyboardEvent& key) {
    if (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return false;
    const bool floating = sheet_->floating();
    const int step = (key.keysym.mod & KMOD_SHIFT) ? 10 : 1;
    const auto nudge = [&](int dx, int dy) {
        if (!floating) return false;
        const SDL_Rect at = sheet_->piece_rect();
        sheet_->move_piece(SDL_Point{at.x + dx, at.y + dy});
        return true;
    };
    switch (key.keysym.sym) {
        case SDLK_LEFT:
            return nudge(-step, 0);
        case SDLK_RIGHT:
            return nudge(step, 0);
        case SDLK_UP:
            return nudge(0, -step);
        case SDLK_DOWN:
            return nudge(0, step);
        default:
            break;
    }
    if (key.repeat) return false;
    switch (key.keysym.sym) {
        case SDLK_ESCAPE:
            // What is only in the overlay (a shape being dragged) goes first.
            tools_->cancel();
            if (floating)
                sheet_->drop_piece();
            else
                sheet_->deselect();
            return true;
        case SDLK_DELETE:
            sheet_->erase_selection();
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (!floating) return false;
            sheet_->put_down();
            return true;
        default:
            return false;
    }
}

void Canvas::copy_selection(bool cut) {
    const bool floating = sheet_->floating();
    if (!floating && rect_empty(sheet_->selection())) return;
    Result<Picture> copied = sheet_->copy_selection();
    if (!copied) {
        say("Error: " + copied.error());
        return;
    }
    if (hooks_.copy_requested) hooks_.copy_requested(std::make_shared<const Picture>(std::move(copied).value()));
    if (!cut) return;
    // A cut piece is dropped as Escape drops it: a lifted one goes back into its hole.
    if (floating)
        sheet_->drop_piece();
    else
        sheet_->erase_selection();
}

void Canvas::paste(std::shared_ptr<SurfacePtr> picture) {
    send([this, picture](Sheet&) {
        if (picture && *picture) paste_now(picture->get());
    });
}

void Canvas::paste_now(SDL_Surface* picture) {
    VORLAPAD_ASSERT_THREAD(thread_);
    set_tool(kSelectTool, tools_->chosen() != kSelectTool);
    // The top-left of the part of the picture in sight.
    const SDL_Point corner = view_.to_picture(SDL_Point{0, 0});
    const SDL_Point at{std::clamp(corner.x, 0, sheet_->settings().width - 1),
                       std::clamp(corner.y, 0, sheet_->settings().height - 1)};
    sheet_->float_picture(picture, at);
    say("Pasted: " + size_text(picture->w, picture->h) + " pixels at " + std::to_string(at.x) + ", " +
        std::to_string(at.y));
}

void Canvas::crop() {
    const Result<SDL_Rect> cropped = sheet_->crop_to_selection();
    if (!cropped) {
        say("Error: " + cropped.error());
        return;
    }
    follow_picture();
    say("Cropped to " + size_text(sheet_->settings().width, sheet_->settings().height) + " pixels");
}

void Canvas::follow_picture() {
    const CanvasSettings& settings = sheet_->settings();
    if (view_.picture_size().x != settings.width || view_.picture_size().y != settings.height) follow_picture_size();
}

// ---- end of the tools ----

// With someone to ask, the window stays until the answer comes back as stop().
void Canvas::request_close() {
    if (hooks_.close_requested)
        hooks_.close_requested();
    else
        close_requested_ = true;
}

// ---- Whole-picture changes ----

namespace {

std::string change_text(const PictureChange& change) {
    switch (change.kind) {
        case PictureChange::Kind::CanvasSize:
            return "canvas size changed";
        case PictureChange::Kind::Scale:
            return change.scaling == Scaling::Nearest ? "scaled (nearest pixel)" : "scaled (smooth)";
        case PictureChange::Kind::Turn:
            break;
    }
    switch (change.turn) {
        case Turn::Left90:
            return "rotated 90° left";
        case Turn::Right90:
            return "rotated 90° right";
        case Turn::Half:
            return "rotated 180°";
        case Turn::FlipHorizontal:
            return "flipped horizontally";
        case Turn::FlipVertical:
            return "flipped vertically";
    }
    return "changed";
}

// Below this many pixels (about 10 ms of the slowest change) a change is made
// at once, between two events; above, on the worker thread.
constexpr long long kChangeAtOnce = 1 << 20;

}  // namespace

void Canvas::change_picture(PictureChange change) {
    send([this, change](Sheet&) { start_change(change); });
}

void Canvas::start_change(const PictureChange& change) {
    VORLAPAD_ASSERT_THREAD(thread_);
    if (changing_) {
        refuse("The picture is still being changed; try again once that is done.");
        return;
    }
    // A selection or a floating piece is what a turn or a mirror acts on, when there is one.
    if (change.kind == PictureChange::Kind::Turn && (sheet_->floating() || !rect_empty(sheet_->selection()))) {
        turn_selection(change);
        return;
    }
    if (auto allowed = sheet_->check_change(change); !allowed) {
        refuse(allowed.error());
        return;
    }
    Result<PictureState> state = sheet_->picture_state();
    if (!state) {
        refuse(state.error());
        return;
    }
    const long long pixels = 1LL * state.value().width * state.value().height;
    // A canvas whose loop is not running (tests) has no pass to take the result.
    if (pixels <= kChangeAtOnce || !sdl_alive_) {
        finish_change(change, vorlapad::change_picture(state.value(), change));
        return;
    }
    if (changer_.joinable()) changer_.join();
    changing_ = true;
    try {
        changer_ = std::thread([this, change, from = std::move(state).value()]() mutable noexcept {
            auto changed = std::make_shared<Result<PictureState>>(Error{"the change failed unexpectedly"});
            try {
                *changed = vorlapad::change_picture(from, change);
            } catch (const std::bad_alloc&) {
                *changed = Error{"There is not enough memory to change the picture; it was not changed."};
            } catch (...) {}
            from = PictureState();
            send([this, change, changed](Sheet&) { finish_change(change, std::move(*changed)); });
        });
    } catch (const std::system_error&) {
        changing_ = false;
        refuse("No thread could be started to change the picture; it was not changed.");
    }
}

void Canvas::turn_selection(const PictureChange& change) {
    const bool piece = sheet_->floating();
    const Result<SDL_Rect> turned = sheet_->turn_selection(change.turn);
    if (!turned) {
        refuse(turned.error());
        return;
    }
    const SDL_Rect now = piece ? sheet_->piece_rect() : sheet_->selection();
    say(std::string(piece ? "Floating piece " : "Selection ") + change_text(change) + ": " + size_text(now.w, now.h) +
        " pixels");
}

void Canvas::finish_change(const PictureChange& change, Result<PictureState> changed) {
    VORLAPAD_ASSERT_THREAD(thread_);
    changing_ = false;
    if (changer_.joinable() && changer_.get_id() != std::this_thread::get_id()) changer_.join();
    if (!changed) {
        refuse(changed.error());
        return;
    }
    const Result<SDL_Rect> taken = sheet_->take_picture(std::move(changed).value());
    if (!taken) {
        refuse(taken.error());
        return;
    }
    say("Picture " + change_text(change) + ": " + size_text(taken.value().w, taken.value().h) + " pixels");
}

// The zoom stays unless the new picture would not fit the room at it; the
// window takes the zoomed picture's size, within the room.
void Canvas::follow_picture_size() {
    const CanvasSettings& settings = sheet_->settings();
    reductions_.reset();
    pending_zoom_.reset();
    int step = view_.step();
    const std::optional<SDL_Rect> room = this->room();
    FrameBorders frame = kFrameAllowance;
    if (window_ && SDL_GetWindowBordersSize(window_.get(), &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
        frame = kFrameAllowance;
    std::optional<SDL_Point> largest;
    if (room) largest = largest_client(*room, frame);
    SDL_Point wanted = View::zoomed_size(settings.width, settings.height, step);
    if (largest && (wanted.x > largest->x || wanted.y > largest->y)) {
        step = std::min(step, View::fit_step(settings.width, settings.height, largest->x, largest->y));
        wanted = View::zoomed_size(settings.width, settings.height, step);
    }
    view_ = View(settings.width, settings.height, window_size_.x, window_size_.y);
    view_changed_ = true;
    zoom_view(step, window_centre());
    lay_out_view();
    if (!window_ || hooks_.fullscreen ||
        (SDL_GetWindowFlags(window_.get()) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN_DESKTOP)))
        return;
    if (largest) wanted = SDL_Point{std::min(wanted.x, largest->x), std::min(wanted.y, largest->y)};
    WindowPlace now{{0, 0}, wanted};
    SDL_GetWindowPosition(window_.get(), &now.position.x, &now.position.y);
    // Moved back only as far as the room asks.
    const WindowPlace place = room ? grown_window(*room, frame, now, wanted) : now;
    if (place.position.x != now.position.x || place.position.y != now.position.y)
        SDL_SetWindowPosition(window_.get(), place.position.x, place.position.y);
    if (place.size.x != window_size_.x || place.size.y != window_size_.y) {
        SDL_SetWindowSize(window_.get(), place.size.x, place.size.y);
        if (hooks_.window_grown && room) hooks_.window_grown(frame_of(place, frame));
    }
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
            lose_drag();
            keymod_ = KMOD_NONE;
            space_held_ = false;
            pan_from_.reset();
            thumb_drag_.reset();
            bar_buttons_ = 0;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            pointer_.reset();
            break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            lose_drag();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // SDL makes a new surface, which fails past what it can allocate.
            // The picture goes on without one, and the next size change tries again.
            screen_ = SDL_GetWindowSurface(window_.get());
            if (screen_) {
                window_size_ = SDL_Point{screen_->w, screen_->h};
                lay_out_view();
                view_changed_ = true;
                keep_within_screen();
            } else if (!surface_lost_) {
                int w = 0, h = 0;
                SDL_GetWindowSize(window_.get(), &w, &h);
                say("Error: the drawing window has no surface at " + size_text(w, h) +
                    " pixels; it shows the picture again once it is resized (" + SDL_GetError() + ")");
            }
            surface_lost_ = !screen_;
            present_whole_ = true;
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (hooks_.window_maximised) hooks_.window_maximised();
            // The panel floats over the window from now on.
            panel_floats();
            [[fallthrough]];
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
            // The window system lost what the window showed (it was covered,
            // hidden or minimised): everything must be sent again.
            present_whole_ = true;
            break;
        default:
            break;
    }
}

// Larger than a slice of the reduced copies' idle build.
constexpr long long kForgetPixels = 1 << 22;

// Paints the window rectangles that show what the sheet changed and sends
// only those to the display: a pointer event costs what it changed, not what
// the picture measures. A changed view repaints the whole window.
void Canvas::present_locked() {
    if (!window_ || !screen_) return;
    const Damage damage = sheet_->take_damage();
    if (hooks_.pass_done) pass_again_ = hooks_.pass_done(*sheet_, damage);
    std::vector<SDL_Rect> rects;
    for (const SDL_Rect& rect : damage.rects()) {
        // A change as large as a whole new picture is left to the idle passes
        // while the window does not show the reduced copies.
        if (reductions_ && view_.reduction() == 0 && 1LL * rect.w * rect.h >= kForgetPixels)
            reductions_->forget(rect);
        else if (reductions_)
            reductions_->update(sheet_->surface(), rect);
        if (view_changed_) continue;
        const SDL_Rect shown = render_view(sheet_->surface(), reductions_ ? &*reductions_ : nullptr, view_, screen_,
                                           view_.to_window(rect));
        if (!rect_empty(shown)) rects.push_back(shown);
    }
    if (view_changed_) {
        render_view(sheet_->surface(), reductions_ ? &*reductions_ : nullptr, view_, screen_,
                    SDL_Rect{0, 0, view_.window_size().x, view_.window_size().y});
        draw_scroll_bars();
    }
    // Over the picture, after it: the damage above may have painted over part of it.
    const SDL_Rect whole_window{0, 0, view_.window_size().x, view_.window_size().y};
    const std::span<const SDL_Rect> repainted =
        view_changed_ ? std::span<const SDL_Rect>(&whole_window, 1) : std::span<const SDL_Rect>(rects);
    for (const SDL_Rect& rect : overlay_.show(tools_->current(), sheet_->surface(),
                                              reductions_ ? &*reductions_ : nullptr, view_, screen_, repainted))
        rects.push_back(rect);
    if (present_whole_ || view_changed_ || damage.whole()) {
        SDL_UpdateWindowSurface(window_.get());
    } else if (!rects.empty()) {
        SDL_UpdateWindowSurfaceRects(window_.get(), rects.data(), int(rects.size()));
    }
    present_whole_ = false;
    view_changed_ = false;
}

Uint32 Canvas::window_id() const { return window_ ? SDL_GetWindowID(window_.get()) : 0; }

}  // namespace vorlapad
