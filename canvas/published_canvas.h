// The threads of the program and every channel between them; this is the one
// crossing.
//
// Threads:
// - The GTK thread (the process's main thread) runs every window and dialog:
//   the setup form, the options panel, the export and brush dialogs.
// - A canvas thread per project builds the project's Canvas, publishes it
//   here, runs its frame loop and makes every SDL video and event call (SDL's
//   file reading, as for a picture's header in the setup form, is no video
//   call and runs on either thread). It alone touches the Sheet.
// - The export worker (Options) makes a copied picture RGB, encodes and
//   writes it; the brush lister (Options) reads the brush folder. Each gets
//   what it needs when it starts and posts its result to the GTK thread.
// - The picture changer (Canvas) turns, resizes or scales a copy of a large
//   picture; it gets the copy when it starts and hands its result back to the
//   canvas thread as a command, which takes it only if the picture is still
//   the one copied.
// - The undo history's spare-buffer helper (SpareBuffer) writes the next
//   whole-picture buffer ahead of need; the canvas thread takes it, and joins
//   the helper only if it has not finished.
//
// GTK thread to canvas thread: commands. send() hands the canvas thread a
// command (pen, brush, tool, clear, undo, redo, grid, a copy for export, ...)
// and ask() one whose answer comes back. Both only append to the canvas's
// queue under a lock held for that alone, and wake the loop with an SDL user
// event; neither ever waits for a pass. The loop takes the queue before each
// event it handles, so a command sent before an event is made before it, and
// a pass presents after a few milliseconds of events (a slow brush slows only
// its own strokes: a motion whose stamps outlast the pass is made in pieces,
// and the queue is taken between them as between events). Commands run
// between events or pieces, never on a half-made stamp.
// stop() ends the loop the same way. Without a published canvas send() and
// ask() do nothing and answer so; choices (set_choices) are kept until one is.
//
// Canvas thread to GTK thread: posts. Answers to ask() and everything the
// panel shows (history state, status line, a picked colour, a tool key) are
// posted to the GTK thread's main loop (the poster set here, Project::post,
// and the CanvasHooks, which do nothing else). The canvas thread never waits
// for the GTK thread. The GTK thread waits for a canvas thread only after
// stop(), to join it.
//
// When the thread that built the canvas is the GTK thread itself (tests), a
// command runs at once and an answer comes before send() or ask() returns.
#pragma once

#include "canvas/canvas.h"
#include "platform/threads.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace vorlapad {

class PublishedCanvas {
public:
    using Post = std::function<void(std::function<void()>)>;

    // Canvas thread, once the canvas is built. A canvas published after stop()
    // is told to stop at once, so its loop ends without a pass.
    void publish(std::shared_ptr<Canvas> canvas);
    // Canvas thread, when its loop has ended; a canvas published since stays.
    void withdraw(const Canvas* canvas);

    // Any thread: ends the published canvas's loop, and that of any canvas published later.
    void stop();

    // GTK thread, before a canvas is published: how answers reach the GTK
    // thread (from its main loop). Without it only a canvas built on the GTK
    // thread can answer.
    void set_poster(Post post);
    // GTK thread. `work` runs on the GTK thread once a canvas is published: at
    // once if one is, else posted when one is (run there when it is published
    // from the GTK thread). A later call replaces work still waiting; none
    // waits once stop() was called.
    void when_published(std::function<void()> work);

    // GTK thread. The panel's choices (pen, brush, tool) for the sheet. Before
    // the canvas is published they are kept, each call replacing the last, and
    // publish() makes them before the loop can take its first event: a stroke
    // made the moment the window opens already has them. Once published they
    // are sent as any command.
    void set_choices(std::function<void(Sheet&)> choices, ToolId tool);
    // GTK thread. The tool chosen in the panel; the canvas announces it and
    // confirms it back (CanvasHooks::tool_chosen). Answers whether a canvas took it.
    bool choose_tool(ToolId tool);

    // GTK thread. A key of the drawing window's, pressed in the panel; handled
    // in the frame loop's order as if pressed there.
    void send_key(SDL_Keycode key, Uint16 mod);
    // GTK thread. The file the picture was exported to, as shown: the drawing window's title names it.
    void name_document(std::string shown);

    // GTK thread. A change of the whole picture (turn, canvas size, scale),
    // made on the canvas thread or its worker; refusals come back through
    // CanvasHooks::refused. Answers whether a canvas took it.
    bool change_picture(PictureChange change);
    // GTK thread. A picture from the clipboard (ARGB8888, checked) to float
    // over the sheet; answers whether a canvas took it.
    bool paste(std::shared_ptr<SurfacePtr> picture);

    // GTK thread. Hands `command` to the canvas thread; answers whether a
    // canvas took it.
    bool send(std::function<void(Sheet&)> command);

    // GTK thread. `query` reads the sheet on the canvas thread; `answer` gets
    // what it returned on the GTK thread. Answers whether a canvas took it;
    // when none did, `answer` is never called.
    template <typename Query, typename Answer>
    bool ask(Query query, Answer answer) {
        VORLAPAD_ASSERT_GTK_THREAD();
        using R = std::remove_cvref_t<std::invoke_result_t<Query, const Sheet&>>;
        // Run on the GTK thread after the command, outside the canvas's lock,
        // when the canvas answers at once.
        auto at_once = std::make_shared<std::function<void()>>();
        auto shared_answer = std::make_shared<Answer>(std::move(answer));
        const bool taken = send([query = std::move(query), shared_answer, at_once, post = poster()](Sheet& sheet) {
            auto result = std::make_shared<R>(query(std::as_const(sheet)));
            std::function<void()> deliver = [shared_answer, result] { (*shared_answer)(std::move(*result)); };
            if (on_gtk_thread())
                *at_once = std::move(deliver);
            else if (post)
                post(std::move(deliver));
        });
        if (*at_once) (*at_once)();
        return taken;
    }

    // Any thread: what the published canvas was made from; absent without one.
    std::optional<CanvasSettings> settings() const;

private:
    std::shared_ptr<Canvas> current() const;
    Post poster() const;

    mutable std::mutex mutex_;
    std::shared_ptr<Canvas> canvas_;
    std::function<void(Sheet&)> choices_;
    std::function<void()> when_published_;
    ToolId tool_;
    std::optional<CanvasSettings> settings_;
    Post post_;
    bool stopped_ = false;
};

}  // namespace vorlapad
