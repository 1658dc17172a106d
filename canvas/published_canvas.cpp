#include "canvas/published_canvas.h"

namespace vorlapad {

void PublishedCanvas::publish(std::shared_ptr<Canvas> canvas) {
    if (canvas) VORLAPAD_ASSERT_THREAD(canvas->thread_id());
    std::lock_guard lock(mutex_);
    if (stopped_ && canvas) canvas->stop();
    canvas_ = std::move(canvas);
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

std::shared_ptr<Canvas> PublishedCanvas::current() const {
    std::lock_guard lock(mutex_);
    return canvas_;
}

}  // namespace vorlapad
