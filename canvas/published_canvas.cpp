/*
 * Holds the one canvas that other threads may reach and hands work to it. Callers copy the shared
 * pointer under the mutex, release the lock and then call the canvas, so it stays alive through
 * the call even if it is withdrawn meanwhile. Choices and work that arrive before a canvas exists
 * wait here until publish() takes them out.
 */
#include "canvas/published_canvas.h"

#include <utility>

namespace vorlapad {

void PublishedCanvas::publish(std::shared_ptr<Canvas> canvas) {
    if (canvas) VORLAPAD_ASSERT_THREAD(canvas->thread_id());
    // Still this thread's alone: the choices run here, before any event.
    std::function<void(Sheet&)> choices;
    ToolId tool;
    {
        std::lock_guard lock(mutex_);
        if (stopped_ && canvas) canvas->stop();
        // Taking the choices out leaves none behind, so a canvas published later does not get them
        // a second time.
        choices = std::exchange(choices_, nullptr);
        tool = tool_;
    }
    if (canvas && choices) {
        canvas->send(choices);
        canvas->choose_tool(tool, false);
    }
    std::function<void()> waiting;
    Post post;
    {
        std::lock_guard lock(mutex_);
        // Read before the move below empties `canvas`. The stored copy lets settings() answer on
        // any thread without touching the Sheet.
        settings_ = canvas ? std::optional<CanvasSettings>(canvas->sheet().settings()) : std::nullopt;
        canvas_ = std::move(canvas);
        if (canvas_) {
            waiting = std::exchange(when_published_, nullptr);
            post = post_;
        }
    }
    // Runs after the lock is released, since the work may call send(), which locks the same
    // non-recursive mutex. Off the GTK thread it needs a poster, so set_poster() has to come
    // first.
    if (!waiting) return;
    if (on_gtk_thread())
        waiting();
    else if (post)
        post(std::move(waiting));
}

void PublishedCanvas::when_published(std::function<void()> work) {
    VORLAPAD_ASSERT_GTK_THREAD();
    std::unique_lock lock(mutex_);
    if (!canvas_) {
        if (!stopped_) when_published_ = std::move(work);
        return;
    }
    // Released first so that `work` can call back into this object without deadlock.
    lock.unlock();
    work();
}

void PublishedCanvas::set_poster(Post post) {
    VORLAPAD_ASSERT_GTK_THREAD();
    std::lock_guard lock(mutex_);
    post_ = std::move(post);
}

void PublishedCanvas::set_choices(std::function<void(Sheet&)> choices, ToolId tool) {
    VORLAPAD_ASSERT_GTK_THREAD();
    std::unique_lock lock(mutex_);
    if (!canvas_) {
        if (!stopped_) {
            choices_ = std::move(choices);
            tool_ = tool;
        }
        return;
    }
    const std::shared_ptr<Canvas> canvas = canvas_;
    lock.unlock();
    canvas->send(std::move(choices));
    canvas->choose_tool(tool, false);
}

bool PublishedCanvas::choose_tool(ToolId tool) {
    VORLAPAD_ASSERT_GTK_THREAD();
    const std::shared_ptr<Canvas> canvas = current();
    if (!canvas) return false;
    canvas->choose_tool(tool, true);
    return true;
}

bool PublishedCanvas::paste(std::shared_ptr<SurfacePtr> picture) {
    VORLAPAD_ASSERT_GTK_THREAD();
    const std::shared_ptr<Canvas> canvas = current();
    if (!canvas) return false;
    canvas->paste(std::move(picture));
    return true;
}

bool PublishedCanvas::send(std::function<void(Sheet&)> command) {
    VORLAPAD_ASSERT_GTK_THREAD();
    const std::shared_ptr<Canvas> canvas = current();
    if (!canvas) return false;
    canvas->send(std::move(command));
    return true;
}

bool PublishedCanvas::change_picture(PictureChange change) {
    VORLAPAD_ASSERT_GTK_THREAD();
    const std::shared_ptr<Canvas> canvas = current();
    if (!canvas) return false;
    canvas->change_picture(change);
    return true;
}

void PublishedCanvas::withdraw(const Canvas* canvas) {
    if (canvas) VORLAPAD_ASSERT_THREAD(canvas->thread_id());
    std::lock_guard lock(mutex_);
    // If A is withdrawn after B was published, the pointers differ, and B and its settings stay.
    if (canvas_.get() != canvas) return;
    canvas_.reset();
    settings_.reset();
}

void PublishedCanvas::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    // Called with the mutex held, so the canvas's stop() must not call back into this object.
    if (canvas_) canvas_->stop();
}

std::optional<CanvasSettings> PublishedCanvas::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void PublishedCanvas::send_key(SDL_Keycode key, Uint16 mod) {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (auto canvas = current()) canvas->send_key(key, mod);
}

void PublishedCanvas::name_document(std::string shown) {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (auto canvas = current()) canvas->name_document(std::move(shown));
}

std::shared_ptr<Canvas> PublishedCanvas::current() const {
    std::lock_guard lock(mutex_);
    return canvas_;
}

PublishedCanvas::Post PublishedCanvas::poster() const {
    std::lock_guard lock(mutex_);
    return post_;
}

}  // namespace vorlapad
