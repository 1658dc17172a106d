// How the GTK thread and the canvas thread talk: this is the one crossing.
//
// The GTK thread (the process's main thread) owns the setup and options
// windows. Each project adds one canvas thread that builds the project's
// Canvas, publishes it here, runs its frame loop and makes every SDL video
// and event call (SDL's file reading, as for a picture's header in the setup
// form, is no video call and runs on either thread). The GTK thread never touches the Canvas or its Sheet
// directly: it calls the methods below. Each takes the canvas's lock, which
// the frame loop holds for a whole pass (events, repaint, present) and drops
// while it sleeps, so a change lands between two passes and is never seen
// half-made; then it wakes the loop so that the change shows at once.
// Without a published canvas every method does nothing.
//
// The other way, the canvas thread hands GTK work over with g_idle_add (see
// CanvasHooks: the mode's controls, the window's id, the history's state, a
// close request, Ctrl+S, a picked or used pen colour, a tool key) and never
// waits for the GTK thread; the GTK thread waits for a canvas thread only
// after stop().
#pragma once

#include "canvas/canvas.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vorlapad {

class PublishedCanvas {
public:
    // `running` is the process-wide flag that says a project should run.
    explicit PublishedCanvas(std::atomic<bool>& running) : running_(running) {}

    // Canvas thread, once the canvas is built. A canvas published after stop()
    // is told to stop at once, so its loop ends without a pass.
    void publish(std::shared_ptr<Canvas> canvas);
    // Canvas thread, when its loop has ended; a later project's canvas stays.
    void withdraw(const Canvas* canvas);

    // Any thread: clears the flag and ends the published canvas's loop.
    void stop();

    // GTK thread. Each answers false (or absent) when no canvas took the change.
    bool set_pen_colour(Rgb colour);
    bool set_pen_size(int size);
    bool set_pentexture(const std::string& key);
    std::optional<bool> toggle_grid();  // the new visibility
    bool clear();
    // True when a step was undone or redone.
    bool undo();
    bool redo();
    std::optional<Picture> copy_picture() const;
    // The picture changed since the project started or since the export of
    // the copy of `generation` (Picture::generation) was written.
    std::optional<bool> has_unexported_changes() const;
    bool mark_exported(std::uint64_t generation);
    std::optional<std::string> project_name() const;
    bool set_tool(Sheet::Tool tool);

private:
    std::shared_ptr<Canvas> current() const;

    std::atomic<bool>& running_;
    mutable std::mutex mutex_;
    std::shared_ptr<Canvas> canvas_;
};

}  // namespace vorlapad
