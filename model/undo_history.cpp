#include "model/undo_history.h"

#include "raster/surface_lock.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace vorlapad {

namespace {

std::atomic<BufferAllocationProbe> allocation_probe{nullptr};

}  // namespace

void set_buffer_allocation_probe(BufferAllocationProbe probe) { allocation_probe = probe; }

template <typename T>
T* LargeBufferAllocator<T>::allocate(std::size_t count) {
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    const std::size_t bytes = count * sizeof(T);
    if (const BufferAllocationProbe probe = allocation_probe.load(); probe && !probe(bytes)) throw std::bad_alloc();
    void* memory = nullptr;
    if (bytes >= 2 * kHugePage) {
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        memory = std::aligned_alloc(kHugePage, rounded);
        // Only advice: where huge pages are off, small ones serve as before.
        if (memory) madvise(memory, rounded, MADV_HUGEPAGE);
    } else {
        memory = std::malloc(bytes ? bytes : 1);
    }
    if (!memory) throw std::bad_alloc();
    return static_cast<T*>(memory);
}
template struct LargeBufferAllocator<std::uint8_t>;
template struct LargeBufferAllocator<TiledCopy::Tile>;

PixelPlane plane_of(SDL_Surface* surface) {
    return PixelPlane{static_cast<std::uint8_t*>(surface->pixels), surface->w, surface->h,
                      surface->format->BytesPerPixel, std::size_t(surface->pitch)};
}

PixelPlane plane_of(CellGrid& grid) {
    static_assert(sizeof(Cell) == 4, "cells are copied as packed R G B A");
    return PixelPlane{reinterpret_cast<std::uint8_t*>(grid.cells.data()), grid.width, grid.height, 4,
                      std::size_t(grid.width) * 4};
}

bool UndoHistory::fits(const PixelPlane& plane) const {
    return has_base_ && plane.width == width_ && plane.height == height_ && plane.bytes_per_pixel == bytes_per_pixel_;
}

SDL_Rect UndoHistory::clip(SDL_Rect rect) const { return rect_intersection(rect, SDL_Rect{0, 0, width_, height_}); }

void UndoHistory::reset(const PixelPlane& plane) {
    // Had whole before the old base goes: without the memory the history stays as it was.
    base_.assign(plane);
    width_ = plane.width;
    height_ = plane.height;
    bytes_per_pixel_ = plane.bytes_per_pixel;
    undo_.clear();
    redo_.clear();
    step_bytes_ = 0;
    has_base_ = true;
}

void UndoHistory::record(const PixelPlane& plane, SDL_Rect changed) {
    if (!fits(plane)) {
        reset(plane);
        return;
    }
    const SDL_Rect rect = clip(changed);
    // Every buffer the step needs, and its place in the list, are had before
    // anything is moved: without the memory the base and the steps stay as
    // they were, and the caller takes its change back.
    if (whole(rect)) {
        // A whole-plane step (a Clear) takes the base as it is; the new base
        // is a copy of the plane, next to nothing for a cleared one.
        TiledCopy fresh;
        fresh.assign(plane);
        undo_.push_back(Step{rect, {}, {}, std::nullopt});
        undo_.back().whole = std::move(base_);
        base_ = std::move(fresh);
    } else {
        PixelBuffer pixels(std::size_t(rect.w) * bytes_per_pixel_ * rect.h);
        undo_.push_back(Step{rect, std::move(pixels), {}, std::nullopt});
        try {
            base_.record(plane, rect, undo_.back().pixels.data());
        } catch (...) {
            undo_.pop_back();  // the base is as it was
            throw;
        }
    }
    if (!rect_empty(rect)) {
        for (const Step& dropped : redo_) step_bytes_ -= step_cost(dropped);
        redo_.clear();
    }
    step_bytes_ += step_cost(undo_.back());
    trim();
}

void UndoHistory::trim() {
    // The base is the current state and always stays, and so does the newest
    // step: a step that cannot be undone is one the person was never asked about.
    const std::size_t limit = budget();
    while (bytes_used() > limit && (undo_.size() > 1 || !redo_.empty())) {
        std::deque<Step>& from = undo_.size() > 1 ? undo_ : redo_;
        step_bytes_ -= step_cost(from.front());
        from.pop_front();
    }
}

SDL_Rect UndoHistory::revert(const PixelPlane& plane, SDL_Rect unrecorded) {
    if (!fits(plane)) return kNoRect;
    return restore(plane, unrecorded);
}

SDL_Rect UndoHistory::restore(const PixelPlane& plane, SDL_Rect rect) {
    rect = clip(rect);
    base_.copy_to(plane, rect);
    return rect;
}

bool UndoHistory::reshape_fits(std::size_t plane_bytes) const {
    if (!has_base_) return false;
    const std::size_t after = std::max(budget_, plane_bytes + 2 * (plane_bytes + sizeof(Step)));
    return plane_bytes + base_.bytes() + sizeof(Step) <= after;
}

void UndoHistory::record_reshape(const PixelPlane& plane, const Shape& before, const Shape& after, TiledCopy copy) {
    if (!has_base_) {
        reset(plane);
        return;
    }
    // Nothing moved yet: without the memory the history is as it was.
    if (copy.bytes() != std::size_t(plane.width) * plane.height * plane.bytes_per_pixel) copy.assign(plane);
    undo_.push_back(Step{SDL_Rect{0, 0, plane.width, plane.height}, {}, {}, Reshape{before, after}});
    Step& step = undo_.back();
    step.whole = std::move(base_);
    base_ = std::move(copy);
    width_ = plane.width;
    height_ = plane.height;
    bytes_per_pixel_ = plane.bytes_per_pixel;
    for (const Step& dropped : redo_) step_bytes_ -= step_cost(dropped);
    redo_.clear();
    step_bytes_ += step_cost(step);
    trim();
}

std::optional<UndoHistory::Shape> UndoHistory::undo_shape() const {
    if (undo_.empty() || !undo_.back().reshape) return std::nullopt;
    return undo_.back().reshape->before;
}

std::optional<UndoHistory::Shape> UndoHistory::redo_shape() const {
    if (redo_.empty() || !redo_.back().reshape) return std::nullopt;
    return redo_.back().reshape->after;
}

std::optional<SDL_Rect> UndoHistory::swap_step(const PixelPlane& plane, SDL_Rect unrecorded, std::deque<Step>& from,
                                               std::deque<Step>& to) {
    if (from.empty()) return std::nullopt;
    if (const std::optional<Reshape>& reshape = from.back().reshape) {
        const Shape& target = &from == &undo_ ? reshape->before : reshape->after;
        if (plane.width != target.width || plane.height != target.height || plane.bytes_per_pixel != bytes_per_pixel_)
            return std::nullopt;
        to.push_back(std::move(from.back()));
        from.pop_back();
        // The other state whole changes places with the base; the plane is new, so nothing unrecorded is on it.
        std::swap(base_, to.back().whole);
        width_ = plane.width;
        height_ = plane.height;
        return restore(plane, SDL_Rect{0, 0, width_, height_});
    }
    if (!fits(plane)) return std::nullopt;
    // The memory first: should there be none, nothing has changed yet.
    if (!whole(from.back().rect)) base_.unpack(from.back().rect, from.back().pixels.data());
    to.push_back(std::move(from.back()));
    from.pop_back();
    Step& step = to.back();
    // A whole-plane step writes every pixel of the plane anyway.
    const SDL_Rect dropped = whole(step.rect) ? kNoRect : restore(plane, unrecorded);
    if (whole(step.rect)) {
        std::swap(base_, step.whole);
        restore(plane, step.rect);
    } else {
        base_.exchange(plane, step.rect, step.pixels.data());
    }
    return rect_union(dropped, step.rect);
}

std::optional<SDL_Rect> UndoHistory::undo(const PixelPlane& plane, SDL_Rect unrecorded) {
    return swap_step(plane, unrecorded, undo_, redo_);
}

std::optional<SDL_Rect> UndoHistory::redo(const PixelPlane& plane, SDL_Rect unrecorded) {
    return swap_step(plane, unrecorded, redo_, undo_);
}

void UndoHistory::reset(SDL_Surface* surface) {
    SurfaceLock lock(surface);
    reset(plane_of(surface));
}

void UndoHistory::record(SDL_Surface* surface, SDL_Rect changed) {
    SurfaceLock lock(surface);
    record(plane_of(surface), changed);
}

bool UndoHistory::undo(SDL_Surface* surface) {
    SurfaceLock lock(surface);
    return undo(plane_of(surface), SDL_Rect{0, 0, surface->w, surface->h}).has_value();
}

std::size_t UndoHistory::states() const { return has_base_ ? 1 + undo_.size() : 0; }

std::size_t UndoHistory::bytes_used() const { return base_.bytes() + step_bytes_; }

std::size_t UndoHistory::budget() const {
    return std::max(budget_, base_.bytes() + 2 * (base_.bytes() + sizeof(Step)));
}

std::size_t UndoHistory::step_cost(const Step& step) { return sizeof(Step) + step.pixels.size() + step.whole.bytes(); }

}  // namespace vorlapad
