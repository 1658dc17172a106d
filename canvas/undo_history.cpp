/*
 * Keeps the newest recorded picture in full in base_ and, for each step, the pixels its rectangle
 * held before the change. record moves the old pixels from base_ into a step and the new ones into
 * base_; undo puts the last step back into base_ and copies base_ to the surface. Both depend on
 * the surface having the size and pixel depth seen by reset.
 */
#include "canvas/undo_history.h"

#include "canvas/raster/surface_lock.h"

#include <algorithm>
#include <cstring>

namespace vorlapad {

namespace {

std::uint8_t* surface_row(SDL_Surface* surface, int x, int y) {
    return static_cast<std::uint8_t*>(surface->pixels) + std::size_t(y) * surface->pitch +
           std::size_t(x) * surface->format->BytesPerPixel;
}

}  // namespace

void UndoHistory::reset(SDL_Surface* surface) {
    width_ = surface->w;
    height_ = surface->h;
    bytes_per_pixel_ = surface->format->BytesPerPixel;
    const std::size_t row_bytes = std::size_t(width_) * bytes_per_pixel_;
    steps_.clear();
    step_bytes_ = 0;
    base_.assign(row_bytes * height_, 0);
    SurfaceLock lock(surface);
    // Copied row by row because the surface's pitch may include padding, while base_ is packed.
    for (int y = 0; y < height_; ++y) std::memcpy(base_.data() + row_bytes * y, surface_row(surface, 0, y), row_bytes);
    has_base_ = true;
}

void UndoHistory::record(SDL_Surface* surface, SDL_Rect changed) {
    if (!has_base_ || surface->w != width_ || surface->h != height_ ||
        surface->format->BytesPerPixel != bytes_per_pixel_) {
        // Steps taken at another size or depth cannot be applied to this surface, so the history
        // starts again from it.
        reset(surface);
        return;
    }
    SDL_Rect whole{0, 0, width_, height_};
    SDL_Rect rect{0, 0, 0, 0};
    if (!SDL_IntersectRect(&changed, &whole, &rect)) rect = SDL_Rect{0, 0, 0, 0};

    const std::size_t base_row = std::size_t(width_) * bytes_per_pixel_;
    const std::size_t rect_row = std::size_t(rect.w) * bytes_per_pixel_;
    Step step{rect, std::vector<std::uint8_t>(rect_row * rect.h)};
    {
        SurfaceLock lock(surface);
        for (int row = 0; row < rect.h; ++row) {
            std::uint8_t* base = base_.data() + base_row * (rect.y + row) + std::size_t(rect.x) * bytes_per_pixel_;
            // The old pixels must be saved before the next line overwrites them in base_.
            std::memcpy(step.before.data() + rect_row * row, base, rect_row);
            std::memcpy(base, surface_row(surface, rect.x, rect.y + row), rect_row);
        }
    }
    // Counted before the move, which takes the pixel buffer out of step.
    step_bytes_ += step_cost(step);
    steps_.push_back(std::move(step));
    // The base is the newest state and always stays, even if it alone is over budget.
    while (!steps_.empty() && bytes_used() > budget_) {
        // Dropping the oldest step leaves the rest usable, since undo works backwards from base_.
        // If the base and the newest step together exceed the budget, that step goes too.
        step_bytes_ -= step_cost(steps_.front());
        steps_.pop_front();
    }
}

bool UndoHistory::undo(SDL_Surface* surface) {
    if (steps_.empty() || surface->w != width_ || surface->h != height_ ||
        surface->format->BytesPerPixel != bytes_per_pixel_)
        return false;
    const Step& step = steps_.back();
    const std::size_t base_row = std::size_t(width_) * bytes_per_pixel_;
    const std::size_t rect_row = std::size_t(step.rect.w) * bytes_per_pixel_;
    for (int row = 0; row < step.rect.h; ++row)
        std::memcpy(base_.data() + base_row * (step.rect.y + row) + std::size_t(step.rect.x) * bytes_per_pixel_,
                    step.before.data() + rect_row * row, rect_row);
    // step refers into steps_, so its cost is read before pop_back destroys it.
    step_bytes_ -= step_cost(step);
    steps_.pop_back();

    // The whole surface, not just the step's rectangle: drawing not yet
    // recorded (a stroke still in progress) is discarded too.
    SurfaceLock lock(surface);
    for (int y = 0; y < height_; ++y) std::memcpy(surface_row(surface, 0, y), base_.data() + base_row * y, base_row);
    return true;
}

SDL_Rect UndoHistory::newest_step() const { return steps_.empty() ? SDL_Rect{0, 0, 0, 0} : steps_.back().rect; }

std::size_t UndoHistory::states() const { return has_base_ ? 1 + steps_.size() : 0; }

std::size_t UndoHistory::bytes_used() const { return base_.size() + step_bytes_; }

// The struct's own size counts too, so steps with an empty rectangle also use up the budget.
std::size_t UndoHistory::step_cost(const Step& step) { return sizeof(Step) + step.before.size(); }

}  // namespace vorlapad
