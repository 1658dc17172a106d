// The drawing window of one project.
//
// Two threads, one crossing. The canvas thread constructs the Canvas, runs
// run() and is the only thread that makes SDL video and event calls. The GTK
// thread may only use the methods marked "any thread" below. Each of them takes
// `mutex_`, which the canvas thread holds for a whole frame-loop pass (cell
// repaint, event handling, present) and releases while it sleeps in
// SDL_WaitEvent. So a change from the GTK thread lands between two passes, is
// never seen half-made, and then wakes the loop with an SDL user event
// (SDL_PushEvent is thread-safe) so that it shows at once. The canvas thread
// never waits for the GTK thread: what it asks of GTK goes through the
// callbacks in CanvasHooks, which must only queue work and return.
#pragma once

#include "canvas/raster/raster.h"
#include "canvas/undo_history.h"

#include <SDL.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlapad {

class BrushStamper;

struct CanvasHooks {
    // Set the options window's controls for the mode; called once at construction.
    std::function<void(bool grid_mode, int pen_size)> set_mode_controls;
    // The folder that holds the brush folders.
    std::string brushDirectory;
    // The frame loop runs while this is set.
    const std::atomic<bool>* running = nullptr;
    // Budget of the undo history in bytes.
    std::size_t undo_budget = UndoHistory::kDefaultBudget;
};

// The window or its surface could not be made; what() is for the user.
struct CanvasError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An RGB copy of the picture, 3 bytes a pixel, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

class Canvas {
public:
    enum class End { Stopped, CloseRequested };

    // Canvas thread. Initialises SDL and opens the window; throws CanvasError.
    Canvas(std::string name, int width, int height, int bg_r, int bg_g, int bg_b, bool gridMode, int gridSize,
           int grid_r, int grid_g, int grid_b, CanvasHooks hooks);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Canvas thread. The frame loop: returns when `running` is found cleared
    // or the window is asked to close. Never throws.
    End run();
    // Canvas thread. Closes the window and shuts SDL down; later wake() calls do nothing.
    void shutdown();

    // Any thread.
    void set_pen_colour(Rgb colour);
    void set_pen_size(int size);
    void set_pentexture(const std::string& key);
    bool toggle_grid();  // returns the new gridVisible
    void clear_canvas();
    Picture copy_picture() const;
    void wake();  // lets a sleeping frame loop run one pass

    // Canvas thread: they make SDL calls. Each takes mutex_ for its own
    // duration, so tests and benchmarks may call them between passes; a pass
    // calls the *_locked forms.
    void handle_events();
    void draw_pen(SDL_Point position, bool eraser);
    void draw_pixel(SDL_Point position, bool eraser);
    void draw_canvas();
    void draw_grid();
    void snapshot();
    void undo();
    void present();

    // Read-only views for the canvas thread and tests; not locked. The GTK
    // thread uses copy_picture() and the *_now() getters.
    SDL_Surface* surface() const { return screen; }
    const CellGrid& cells() const { return canvas; }
    const UndoHistory& undo_history() const { return history; }
    bool is_drawing() const { return drawing; }
    bool is_erasing() const { return erasing; }
    std::optional<SDL_Point> last_position() const { return last_pos; }
    Uint32 window_id() const;
    int pen_size_now() const;
    Rgb pen_colour_now() const;
    std::string pentexture_now() const;
    bool grid_visible_now() const;
    // The window was asked to close by an event handled so far.
    bool close_requested() const { return close_requested_; }

    // Seeds the brush stamper's random choices (texture and angle), for tests.
    void seed_random(std::uint32_t seed);

    const int screen_width;
    const int screen_height;
    const std::string project_name;
    const int pixel_size;

private:
    struct WindowDeleter {
        void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
    };

    void open_window();
    void pass();
    void wake_locked();
    void handle_event(const SDL_Event& event);
    void handle_events_locked();
    void draw_pen_locked(SDL_Point position, bool eraser);
    void draw_pixel_locked(SDL_Point position, bool eraser);
    void draw_canvas_locked();
    void draw_grid_locked();
    void snapshot_locked();
    void undo_locked();
    void present_locked();
    void paint_plain(SDL_Point position, Rgb colour, int size);

    mutable std::mutex mutex_;
    CanvasHooks hooks_;

    // Written from the GTK thread under mutex_.
    int pen_size = 4;
    Rgb pencolour{40, 40, 40};
    std::string pentexture = "Default";
    bool gridVisible = false;

    Rgb bgcolour;
    Rgb gridcolour;
    bool grid_mode;
    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    SDL_Surface* screen = nullptr;  // owned by window_
    int canvas_width;
    int canvas_height;
    CellGrid canvas;

    bool drawing = false;
    bool erasing = false;
    std::optional<SDL_Point> last_pos;
    SDL_Rect dirty_{0, 0, 0, 0};  // what strokes changed since the last snapshot
    UndoHistory history;
    std::unique_ptr<BrushStamper> stamper_;
    bool close_requested_ = false;
    bool cells_changed_ = false;  // since the last cell repaint
    bool sdl_owned_ = false;      // this canvas initialised SDL and has not quit it yet
    bool sdl_alive_ = false;      // SDL is initialised and the window open; guarded by mutex_
    Uint32 wake_event_ = 0;
};

}  // namespace vorlapad
