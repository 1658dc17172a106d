#include "canvas/published_canvas.h"

#include <utility>

namespace vorlapad {

void PublishedCanvas::publish(std::shared_ptr<Canvas> canvas) {
    if (canvas) VORLAPAD_ASSERT_THREAD(canvas->thread_id());
    std::lock_guard lock(mutex_);
    if (stopped_ && canvas) canvas->stop();
    if (canvas && choices_) canvas->with_sheet(std::exchange(choices_, nullptr));
    canvas_ = std::move(canvas);
}

void PublishedCanvas::set_choices(std::function<void(Sheet&)> choices) {
    VORLAPAD_ASSERT_GTK_THREAD();
    std::unique_lock lock(mutex_);
    if (!canvas_) {
        if (!stopped_) choices_ = std::move(choices);
        return;
    }
    const std::shared_ptr<Canvas> canvas = canvas_;
    lock.unlock();
    canvas->with_sheet(choices);
}

void PublishedCanvas::withdraw(const Canvas* canvas) {
    std::lock_guard lock(mutex_);
    if (canvas_.get() == canvas) canvas_.reset();
}

void PublishedCanvas::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (canvas_) canvas_->stop();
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

}  // namespace vorlapad
