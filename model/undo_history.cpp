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

SpareBuffer::~SpareBuffer() { finish(); }

void SpareBuffer::finish() {
    if (worker_.joinable()) worker_.join();
}

void SpareBuffer::prepare(std::size_t bytes) {
    if (bytes_ == bytes && (worker_.joinable() || buffer_.size() == bytes)) return;
    finish();
    buffer_ = PixelBuffer();
    bytes_ = bytes;
    try {
        worker_ = std::thread([this, bytes]() noexcept {
            try {
                // Written, not only allocated: that is what makes the pages the process's own.
                buffer_.resize(bytes);
            } catch (...) {
                buffer_ = PixelBuffer();
            }
        });
    } catch (...) {
        // No thread: the step makes its buffer itself, as it would without a spare.
        bytes_ = 0;
    }
}

PixelBuffer SpareBuffer::take(std::size_t bytes) {
    finish();
    PixelBuffer taken;
    if (bytes_ == bytes && buffer_.size() == bytes) taken = std::move(buffer_);
    buffer_ = PixelBuffer();
    bytes_ = 0;
    return taken;
}

PixelPlane plane_of(SDL_Surface* surface) {
    return PixelPlane{static_cast<std::uint8_t*>(surface->pixels), surface->w, surface->h,
                      surface->format->BytesPerPixel, std::size_t(surface->pitch)};
}

PixelPlane plane_of(CellGrid& grid) {
    static_assert(sizeof(Rgb) == 3, "cells are copied as packed RGB triples");
    return PixelPlane{reinterpret_cast<std::uint8_t*>(grid.cells.data()), grid.width, grid.height, 3,
                      std::size_t(grid.width) * 3};
}

bool UndoHistory::fits(const PixelPlane& plane) const {
    return has_base_ && plane.width == width_ && plane.height == height_ && plane.bytes_per_pixel == bytes_per_pixel_;
}

SDL_Rect UndoHistory::clip(SDL_Rect rect) const { return rect_intersection(rect, SDL_Rect{0, 0, width_, height_}); }

void UndoHistory::reset(const PixelPlane& plane) {
    const std::size_t row_bytes = std::size_t(plane.width) * plane.bytes_per_pixel;
    const std::size_t bytes = row_bytes * plane.height;
    // Copied straight in, never zeroed first: an opened picture as large as
    // allowed pays one pass over its pixels. A new base is had whole before
    // the old one goes, so that without the memory the history stays as it was.
    if (base_.size() != bytes) {
        PixelBuffer fresh;
        fresh.reserve(bytes);
        for (int y = 0; y < plane.height; ++y) fresh.insert(fresh.end(), plane.at(0, y), plane.at(0, y) + row_bytes);
        base_ = std::move(fresh);
    } else {
        for (int y = 0; y < plane.height; ++y) std::memcpy(base_.data() + row_bytes * y, plane.at(0, y), row_bytes);
    }
    width_ = plane.width;
    height_ = plane.height;
    bytes_per_pixel_ = plane.bytes_per_pixel;
    undo_.clear();
    redo_.clear();
    step_bytes_ = 0;
    has_base_ = true;
}

void UndoHistory::prepare_spare() {
    constexpr std::size_t kSmall = std::size_t(4) << 20;  // made in less time than a frame
    if (base_.size() >= kSmall) spare_.prepare(base_.size());
}

void UndoHistory::record(const PixelPlane& plane, SDL_Rect changed) {
    if (!fits(plane)) {
        reset(plane);
        return;
    }
    const SDL_Rect rect = clip(changed);
    const std::size_t rect_row = std::size_t(rect.w) * bytes_per_pixel_;
    // Every buffer the step needs, and its place in the list, are had before
    // anything is moved: without the memory the base and the steps stay as
    // they were, and the caller takes its change back.
    PixelBuffer pixels;
    if (whole(rect)) {
        // A whole-plane step (a Clear) takes the base as it is, laid out as a
        // step's pixels already; the plane is copied once, into the spare made
        // ready for it, else into storage that is written, not zeroed first.
        pixels = spare_.take(base_.size());
        if (pixels.size() != base_.size()) {
            pixels = PixelBuffer();
            pixels.reserve(base_.size());
        }
    } else {
        pixels.resize(rect_row * rect.h);
    }
    undo_.push_back(Step{rect, {}, std::nullopt});
    Step& step = undo_.back();
    if (whole(rect)) {
        if (pixels.size() == base_.size()) {
            for (int row = 0; row < height_; ++row)
                std::memcpy(pixels.data() + rect_row * row, plane.at(0, row), rect_row);
        } else {
            // Within the capacity reserved above: no allocation.
            for (int row = 0; row < height_; ++row) {
                const std::uint8_t* from = plane.at(0, row);
                pixels.insert(pixels.end(), from, from + rect_row);
            }
        }
        step.pixels = std::move(base_);
        base_ = std::move(pixels);
    } else {
        for (int row = 0; row < rect.h; ++row) {
            std::uint8_t* base = base_at(rect.x, rect.y + row);
            std::memcpy(pixels.data() + rect_row * row, base, rect_row);
            std::memcpy(base, plane.at(rect.x, rect.y + row), rect_row);
        }
        step.pixels = std::move(pixels);
    }
    if (!rect_empty(rect)) {
        for (const Step& dropped : redo_) step_bytes_ -= step_cost(dropped);
        redo_.clear();
    }
    step_bytes_ += step_cost(step);
    trim();
    // Not before the first step: a picture only looked at never needs it.
    prepare_spare();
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
    const std::size_t rect_row = std::size_t(rect.w) * bytes_per_pixel_;
    for (int row = 0; row < rect.h; ++row)
        std::memcpy(plane.at(rect.x, rect.y + row), base_at(rect.x, rect.y + row), rect_row);
    return rect;
}

bool UndoHistory::reshape_fits(std::size_t plane_bytes) const {
    if (!has_base_) return false;
    const std::size_t after = std::max(budget_, plane_bytes + 2 * (plane_bytes + sizeof(Step)));
    return plane_bytes + base_.size() + sizeof(Step) <= after;
}

void UndoHistory::record_reshape(const PixelPlane& plane, const Shape& before, const Shape& after) {
    if (!has_base_) {
        reset(plane);
        return;
    }
    const std::size_t row_bytes = std::size_t(plane.width) * plane.bytes_per_pixel;
    PixelBuffer fresh;
    fresh.reserve(row_bytes * plane.height);
    undo_.push_back(Step{SDL_Rect{0, 0, plane.width, plane.height}, {}, Reshape{before, after}});
    // Nothing moved yet: without the memory the history is as it was.
    for (int y = 0; y < plane.height; ++y) fresh.insert(fresh.end(), plane.at(0, y), plane.at(0, y) + row_bytes);
    Step& step = undo_.back();
    step.pixels = std::move(base_);
    base_ = std::move(fresh);
    width_ = plane.width;
    height_ = plane.height;
    bytes_per_pixel_ = plane.bytes_per_pixel;
    for (const Step& dropped : redo_) step_bytes_ -= step_cost(dropped);
    redo_.clear();
    step_bytes_ += step_cost(step);
    trim();
    prepare_spare();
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
        std::swap(base_, to.back().pixels);
        width_ = plane.width;
        height_ = plane.height;
        return restore(plane, SDL_Rect{0, 0, width_, height_});
    }
    if (!fits(plane)) return std::nullopt;
    // Moved across first: should that fail for memory, nothing has changed yet.
    to.push_back(std::move(from.back()));
    from.pop_back();
    Step& step = to.back();
    // A whole-plane step writes every pixel of the plane anyway.
    const SDL_Rect dropped = whole(step.rect) ? kNoRect : restore(plane, unrecorded);
    const std::size_t rect_row = std::size_t(step.rect.w) * bytes_per_pixel_;
    if (whole(step.rect)) {
        // Laid out alike: the buffers change places, and only the plane is written.
        std::swap(base_, step.pixels);
        restore(plane, step.rect);
    } else {
        for (int row = 0; row < step.rect.h; ++row) {
            std::uint8_t* base = base_at(step.rect.x, step.rect.y + row);
            std::swap_ranges(base, base + rect_row, step.pixels.data() + rect_row * row);
            std::memcpy(plane.at(step.rect.x, step.rect.y + row), base, rect_row);
        }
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

std::size_t UndoHistory::bytes_used() const { return base_.size() + step_bytes_; }

std::size_t UndoHistory::budget() const { return std::max(budget_, base_.size() + 2 * (base_.size() + sizeof(Step))); }

std::size_t UndoHistory::step_cost(const Step& step) { return sizeof(Step) + step.pixels.size(); }

}  // namespace vorlapad
