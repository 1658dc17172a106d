// The drawing window of one project: an SDL window that shows a Sheet and the
// frame loop that feeds it pointer and key events.
//
// The canvas thread opens the Canvas, runs run() and is the only thread
// that makes SDL video and event calls. The GTK thread reaches it only through
// PublishedCanvas (canvas/published_canvas.h), which describes the crossing;
// `send` and `stop` below are its means. The thread of every method marked
// "Canvas thread" is checked.
#pragma once

#include "canvas/overlay_layer.h"
#include "canvas/scroll_bars.h"
#include "canvas/view.h"
#include "canvas/view_render.h"
#include "canvas/window_room.h"
#include "model/sheet.h"
#include "platform/threads.h"
#include "tools/toolbox.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vorlapad {

struct CanvasHooks {
    // Set the options window's controls for the mode; called once at construction.
    // Must only queue work for the GTK thread and return.
    std::function<void(bool grid_mode, int pen_size)> set_mode_controls;
    // The folder that holds the brush folders.
    std::string brushDirectory;
    // Budget of the undo history in bytes.
    std::size_t undo_budget = UndoHistory::kDefaultBudget;
    // The window was asked to close (Ctrl+S: to export). Must only queue work for the
    // GTK thread and return; the loop goes on. Without it a close request ends run().
    std::function<void()> close_requested;
    std::function<void()> export_requested;
    // Ctrl+O: another picture asked for. Must only queue work.
    std::function<void()> open_requested;
    // Where the window manager should put the window's frame; centred when absent.
    std::optional<SDL_Point> position;
    // The window covers its monitor, without decorations.
    bool fullscreen = false;
    // The file the picture came from, as shown to a person; the title names
    // the project when empty.
    std::string document;
    // The window is open; its X11 id, 0 on other systems. Must only queue work.
    std::function<void(std::uint64_t native_id)> window_opened;
    // Whether a step can be undone or redone changed; reported after the pass
    // that changed it. Must only queue work.
    std::function<void(bool can_undo, bool can_redo)> history_changed;

    // The pen colour was taken by Ctrl+click (`picked`) or used by a press;
    // the panel's colour button and recent colours follow. B or F chose a
    // tool; the panel's choice follows. Both must only queue work for the
    // GTK thread and return.
    std::function<void(Rgb colour, bool picked)> pen_colour_used;
    std::function<void(ToolId tool)> tool_chosen;
    // The tools to choose from, by key and by ToolId; must outlive the canvas.
    std::span<const ToolEntry> tools = tool_table();

    // Ctrl+C or Ctrl+X: the selection's pixels, for the desktop's clipboard.
    // Ctrl+V and Ctrl+Shift+V: the clipboard's picture is asked for, to float
    // over the picture (Canvas::paste) or to start a new project. Each must only queue work.
    std::function<void(std::shared_ptr<const Picture> picture)> copy_requested;
    std::function<void()> paste_requested;
    std::function<void()> paste_new_requested;

    // A picture larger than the display's work area opens zoomed out to fit
    // it, and zooming in grows the window up to that area. Without it the
    // window is the picture at 100 % and keeps its size when zooming.
    bool fit_to_display = false;
    // With fit_to_display, the part of the screen the window's frame may take
    // (the work area less the panel's column); the display's whole work area
    // when absent.
    std::optional<SDL_Rect> room;
    // Zooming in grew the window to `frame` (frame included, as asked of the
    // window manager), so that the panel can keep out of its way. Must only
    // queue work.
    std::function<void(SDL_Rect frame)> window_grown;
    // The window was maximised: over the panel's place. Must only queue work.
    std::function<void()> window_maximised;
    // The zoom, or the picture pixel under the pointer, changed; reported once
    // a pass at most. Must only queue work.
    std::function<void(const ViewStatus& status)> view_changed;
    // After each pass that presented: the sheet and what the pass changed.
    // Answers when the loop should run a pass again though no event comes
    // (absent: only for events). Must only copy and queue work.
    using PassDone = std::function<std::optional<std::chrono::steady_clock::time_point>(const Sheet&, const Damage&)>;
    PassDone pass_done;
    // The panel floats over the drawing window from the start (the pair does
    // not fit side by side, or full screen), as it does once the window is
    // maximised: the view then scrolls `panel_margin` window pixels past each
    // edge of the picture, so that no corner stays under the panel.
    bool panel_floats = false;
    int panel_margin = 0;
    // A change or command was refused or failed, a whole-picture change
    // among them (its "Error: " line already printed): the reason, for a
    // dialog. Must only queue work.
    std::function<void(const std::string& reason)> refused;
};

class Canvas {
public:
    enum class End { Stopped, CloseRequested };

    // Canvas thread. Initialises SDL and opens the window, or says why it
    // cannot (the message is for the user), leaving SDL shut down.
    static Result<std::unique_ptr<Canvas>> open(const CanvasSettings& settings, CanvasHooks hooks);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Canvas thread. The frame loop: returns once stop() was called or the
    // window is asked to close. Never throws.
    End run();
    // Canvas thread. Closes the window and shuts SDL down; later wakes do nothing.
    void shutdown();

    // Any thread: makes run() return at its next look, waking it if asleep.
    // Never waits for a pass.
    void stop();
    // Any thread, never waiting for a pass: `command` runs on the sheet on the
    // canvas thread, before the next event the loop takes, and the loop is
    // woken. Called on the canvas thread itself (tests, a canvas whose loop is
    // not running), it runs at once. Dropped once the window is shut down.
    void send(std::function<void(Sheet&)> command);
    // Any thread, never waiting for a pass: the tool the panel chose, taken as
    // a command; with `confirm` it is announced and the panel hears it back
    // through tool_chosen (not for the choices a new canvas starts with).
    void choose_tool(ToolId tool, bool confirm = true);
    // Any thread: a key pressed elsewhere (the panel) as if pressed in the window.
    void send_key(SDL_Keycode key, Uint16 mod);
    // Any thread, never waiting for a pass: `picture` (ARGB8888, checked)
    // floats over the picture with its top-left at the top-left of the part
    // in sight, and the Select tool is chosen to move it.
    void paste(std::shared_ptr<SurfacePtr> picture);
    // Any thread: the file the picture was last exported to, as shown; the title follows.
    void name_document(std::string shown);
    // Any thread, never waiting: `change` made on the whole picture, one undo
    // step. A large picture is changed on a worker thread from a copy, and the
    // loop goes on meanwhile; the result replaces the picture only if nothing
    // changed it in between (else it is refused). Refusals go to the refused hook.
    void change_picture(PictureChange change);
    // A change is being made on the worker thread.
    bool changing_picture() const { return changing_; }

    // Tests and benchmarks, any thread: these wait for a whole pass.
    // Runs `change` on the sheet between two passes, then wakes the loop.
    template <typename F>
    decltype(auto) with_sheet(F&& change) {
        std::lock_guard lock(mutex_);
        struct Wake {
            Canvas* canvas;
            ~Wake() { canvas->wake(); }
        } wake{this};
        return std::forward<F>(change)(*sheet_);
    }
    // Runs `read` on the sheet between two passes.
    template <typename F>
    decltype(auto) read_sheet(F&& read) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(read)(std::as_const(*sheet_));
    }

    // Canvas thread, while run() is not running (tests and benchmarks push SDL
    // events and run single passes): the pending events, the cells they set,
    // one present. Takes the lock for its own duration. The loop's own passes
    // also stop taking events after a few milliseconds.
    void pass() { pass_until(std::chrono::steady_clock::time_point::max()); }

    // Canvas thread while no loop runs (tests and benchmarks); not locked.
    Sheet& sheet() {
        VORLAPAD_ASSERT_THREAD(thread_);
        return *sheet_;
    }
    const Sheet& sheet() const {
        VORLAPAD_ASSERT_THREAD(thread_);
        return *sheet_;
    }
    Toolbox& tools() {
        VORLAPAD_ASSERT_THREAD(thread_);
        return *tools_;
    }
    // What the window shows; null once shut down.
    SDL_Surface* window_surface() const { return screen_; }
    Uint32 window_id() const;
    // The window's X11 id, 0 on other systems.
    std::uint64_t native_id() const;
    // Sleeps until an event comes, `timeout_ms` at most (-1: no limit); false
    // when waiting failed. Sets events_read_.
    bool wait_for_events(int timeout_ms);
    // The window was asked to close by an event handled so far.
    bool close_requested() const { return close_requested_; }
    // The canvas thread: the one that built this canvas.
    std::thread::id thread_id() const { return thread_; }

private:
    struct WindowDeleter {
        void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
    };

    Canvas(std::unique_ptr<Sheet> sheet, CanvasHooks hooks);
    Result<void> open_window();
    void wake();
    // Canvas thread, in a pass: runs the commands sent so far, in order.
    void take_commands();
    // The line, and the refused hook's dialog.
    void refuse(const std::string& reason);
    void handle_event(const SDL_Event& event);
    void handle_window_event(Uint8 what);
    void pass_until(std::chrono::steady_clock::time_point deadline);
    void handle_events_locked(std::chrono::steady_clock::time_point deadline);
    void move_tool(SDL_Point at, std::chrono::steady_clock::time_point deadline);
    // Makes the rest of a motion cut short, piece by piece; false when the pass's time ran out first.
    bool finish_motion(std::chrono::steady_clock::time_point deadline);
    void undo();
    void redo();
    // Canvas thread: the parts of a whole-picture change.
    void start_change(const PictureChange& change);
    void finish_change(const PictureChange& change, Result<PictureState> changed);
    // A turn or a mirror of the selection or the floating piece alone.
    void turn_selection(const PictureChange& change);
    // The view, the reduced copies and the window follow a picture of a new size.
    void follow_picture_size();
    void handle_key(const SDL_KeyboardEvent& key);
    // The tools: a press as modified by Ctrl (pick) or Shift (line); B and F.
    void handle_press(const SDL_MouseButtonEvent& button);
    void handle_tool_key(const SDL_KeyboardEvent& key);
    // Canvas thread: the tool, with its cursor, confirmed to the panel.
    void set_tool(ToolId tool, bool confirm);
    // ---- The selection: Ctrl+A, C, X; Escape, Delete, Enter, the arrows ----
    // Answers whether the key was the selection's.
    bool handle_selection_key(const SDL_KeyboardEvent& key);
    void copy_selection(bool cut);
    void paste_now(SDL_Surface* picture);
    void crop();
    // After the picture's size changed (a crop, its undo): the view, the
    // reduced copies and the window follow it.
    void follow_picture();
    void track_modifiers(const SDL_KeyboardEvent& key);
    void request_close();
    void present_locked();
    void report_history();
    // The file or project, a leading "*" while there are unexported changes.
    std::string title() const;
    void show_title();
    bool build_reductions();
    void report_view();

    // ---- The view: zoom, scroll, pan ----
    void handle_wheel(const SDL_MouseWheelEvent& wheel);
    // Answers whether the press or release started or ended a pan.
    bool handle_pan_button(const SDL_MouseButtonEvent& button, bool pressed);
    // `at_once` builds the reduced copies it needs however long that takes;
    // otherwise a long build is left to the idle passes and the zoom waits.
    void zoom_view(int step, SDL_Point anchor, bool at_once = false);
    // The step the next zoom key starts from: the one waiting, if any.
    int zoom_step() const { return pending_zoom_ ? pending_zoom_->step : view_.step(); }
    void scroll_view(int dx, int dy);
    // The view changed under a pointer whose button went to a tool: the tool
    // follows the picture pixel now under the pointer, as a motion there would.
    void follow_pointer();
    // The window lost the pointer's drag (the focus, a grab, or its showing):
    // the tool gives up what it only shows.
    void lose_drag();
    SDL_Point window_centre() const { return SDL_Point{view_.window_size().x / 2, view_.window_size().y / 2}; }
    SDL_Point to_picture(int x, int y) const { return view_.to_picture(SDL_Point{x, y}); }
    // ---- The scroll bars ----
    // The bars for the window's size and the zoom; the view gets the rest.
    void lay_out_view();
    // Answers whether the press was on a bar (and so paints nothing).
    bool handle_bar_press(const SDL_MouseButtonEvent& button);
    void drag_thumb(SDL_Point pointer);
    bool on_bar(SDL_Point window) const;
    void draw_scroll_bars();
    // The panel floats over the window: the view scrolls past the picture's edges.
    void panel_floats();
    // The range the bars show (the zoomed picture and the margins), and the
    // scroll from its start.
    SDL_Point scroll_extent() const;
    SDL_Point scroll_along() const;

    // Where the window may grow, frame included; absent when not fitted to the display.
    std::optional<SDL_Rect> room() const;
    // Grows the window toward the zoomed picture, within room().
    void grow_window();
    // Cuts a window resized past the screen back to it.
    void keep_within_screen();

    const std::thread::id thread_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    CanvasHooks hooks_;
    // When pass_done asked for a pass with no event.
    std::optional<std::chrono::steady_clock::time_point> pass_again_;
    // SDL's wait has just read the window system's events: the pass need not
    // ask for them again (on X11 each asking is a few system calls).
    bool events_read_ = false;
    // On X11 the loop waits on the display's connection itself: SDL's wait
    // reads it a dozen times for each pointer event. The other threads'
    // wakes then come through a pipe as well as SDL's queue.
    struct X11Wait;
    std::unique_ptr<X11Wait> x11_wait_;
    std::unique_ptr<Sheet> sheet_;
    std::unique_ptr<Toolbox> tools_;  // the pointer's state on the sheet
    OverlayLayer overlay_;            // what the tool shows over the picture, in the window only
    struct CursorDeleter {
        void operator()(SDL_Cursor* cursor) const { SDL_FreeCursor(cursor); }
    };
    std::unique_ptr<SDL_Cursor, CursorDeleter> cursor_;
    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    SDL_Surface* screen_ = nullptr;  // owned by window_
    std::atomic<bool> stop_requested_{false};
    bool close_requested_ = false;
    bool present_whole_ = false;  // the window system needs the whole window again
    bool surface_lost_ = false;   // the last size change left the window without a surface
    bool sdl_owned_ = false;      // this canvas initialised SDL and has not quit it yet
    // SDL is initialised and the window open; written under crossing_mutex_,
    // so that no wake is pushed into an SDL that has quit.
    std::atomic<bool> sdl_alive_{false};
    // Held only to add or take commands and to wake the loop, never for a pass.
    mutable std::mutex crossing_mutex_;
    std::vector<std::function<void(Sheet&)>> commands_;
    std::atomic<bool> commands_waiting_{false};
    Uint32 wake_event_ = 0;
    std::optional<std::pair<bool, bool>> reported_history_;  // can undo, can redo
    std::string document_;                                   // guarded by crossing_mutex_
    std::string shown_title_;
    View view_{1, 1, 1, 1};
    // Made at the first zoom below 100 % (at once for a picture that opens
    // below it), built between passes, then kept from every damage.
    std::optional<Reductions> reductions_;
    struct PendingZoom {
        int step;
        SDL_Point anchor;
    };
    std::optional<PendingZoom> pending_zoom_;  // waits for the reduced copies
    bool view_changed_ = true;                 // the whole window shows the picture anew at the next present
    // A motion whose stamps are not all made yet, in picture pixels.
    std::optional<SDL_Point> unfinished_motion_;
    std::chrono::steady_clock::time_point pass_deadline_ = std::chrono::steady_clock::time_point::max();
    std::optional<SDL_Point> pointer_;   // in the window, while it is there
    std::optional<SDL_Point> pan_from_;  // a pan in progress, by the button in pan_button_
    Uint8 pan_button_ = 0;
    bool space_held_ = false;
    std::optional<ViewStatus> reported_view_;
    // Makes a whole-picture change from a copy; joined when its result is
    // taken, or at shutdown (which then waits for the change to end).
    std::thread changer_;
    bool changing_ = false;
    SDL_Point window_size_{1, 1};  // the whole window: the view and the bars
    ScrollLayout bars_;
    // A thumb held by the left button: its bar, and where along the thumb it was taken.
    struct ThumbDrag {
        bool across;
        int grab;
    };
    std::optional<ThumbDrag> thumb_drag_;
    Uint32 tool_buttons_ = 0;  // SDL_BUTTON masks of the buttons held whose press went to the tools
    Uint32 bar_buttons_ = 0;   // SDL_BUTTON masks of the buttons pressed on a bar, whose release is the bar's too
    // The modifiers as of the last key event handled: a press queued after a
    // key reads the state of its own moment, not the keyboard's latest.
    Uint16 keymod_ = KMOD_NONE;
    // The modifiers the X server gave the pointer event that comes next;
    // absent where the window system tells none (then keymod_ stands).
    std::optional<Uint16> pointer_mod_;
    Uint16 pointer_modifiers() const { return pointer_mod_.value_or(keymod_); }
};

}  // namespace vorlapad
