// How the GTK thread and the canvas thread talk: this is the one crossing.
//
// The GTK thread (the process's main thread) owns the setup and options
// windows. Each project adds one canvas thread that builds the project's
// Canvas, publishes it here, runs its frame loop and makes every SDL video
// and event call (SDL's file reading, as for a picture's header in the setup
// form, is no video call and runs on either thread).
//
// GTK thread to canvas thread: the GTK thread never touches the Canvas or its
// Sheet directly. It calls change() or read() below, which take the canvas's
// lock; the frame loop holds that lock for a whole pass (events, repaint,
// present) and drops it while it sleeps, so a change lands between two passes
// and is never seen half-made, and change() then wakes the loop so that it
// shows at once. stop() ends the loop the same way. Without a published canvas
// change() and read() do nothing and answer so.
//
// Canvas thread to GTK thread: the canvas thread only posts work to the GTK
// thread's main loop (Project::post in app/project.h; the CanvasHooks it calls
// do nothing else) and never waits for the GTK thread.
// The GTK thread waits for a canvas thread only after stop(), to join it.
#pragma once

#include "app/platform/threads.h"
#include "canvas/canvas.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace vorlapad {

class PublishedCanvas {
public:
    // Canvas thread, once the canvas is built. A canvas published after stop()
    // is told to stop at once, so its loop ends without a pass.
    void publish(std::shared_ptr<Canvas> canvas);
    // Canvas thread, when its loop has ended; a canvas published since stays.
    void withdraw(const Canvas* canvas);

    // Any thread: ends the published canvas's loop, and that of any canvas published later.
    void stop();

    // GTK thread. The panel's choices (pen, brush, tool) for the sheet. Before
    // the canvas is published they are kept, each call replacing the last, and
    // publish() makes them before the loop can take its first event: a stroke
    // made the moment the window opens already has them. Once published they
    // are made at once, as change() does.
    void set_choices(std::function<void(Sheet&)> choices);

    // GTK thread. A key of the drawing window's, pressed in the panel; handled
    // in the frame loop's order as if pressed there.
    void send_key(SDL_Keycode key, Uint16 mod);
    // GTK thread. The file the picture was exported to, as shown: the drawing window's title names it.
    void name_document(std::string shown);

    // GTK thread. Runs `change` on the sheet between two passes and wakes the
    // loop. Answers whether a canvas took it, or what `change` answered (absent
    // when none did).
    template <typename F>
    auto change(F&& change) {
        VORLAPAD_ASSERT_GTK_THREAD();
        using R = std::remove_cvref_t<std::invoke_result_t<F, Sheet&>>;
        auto canvas = current();
        if constexpr (std::is_void_v<R>) {
            if (!canvas) return false;
            canvas->with_sheet(std::forward<F>(change));
            return true;
        } else {
            if (!canvas) return std::optional<R>{};
            return std::optional<R>{canvas->with_sheet(std::forward<F>(change))};
        }
    }
    // GTK thread. What `read` answers from the sheet between two passes;
    // absent when no canvas is published.
    template <typename F>
    auto read(F&& read) const -> std::optional<std::remove_cvref_t<std::invoke_result_t<F, const Sheet&>>> {
        VORLAPAD_ASSERT_GTK_THREAD();
        auto canvas = current();
        if (!canvas) return std::nullopt;
        return canvas->read_sheet(std::forward<F>(read));
    }

private:
    std::shared_ptr<Canvas> current() const;

    mutable std::mutex mutex_;
    std::shared_ptr<Canvas> canvas_;
    std::function<void(Sheet&)> choices_;
    bool stopped_ = false;
};

}  // namespace vorlapad
