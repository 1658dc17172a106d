// Undo and redo steps that keep only what changed: one copy of the
// current state (the base, in tiles) and, per step, the pixels of the rectangle that step
// changed as they are in the other state. Undoing or redoing a step swaps those
// pixels with the base's, so the step then holds what the way back needs and
// both directions cost the same. The steps of both directions share one byte
// budget; the oldest undo steps go first, then the farthest redo steps, but
// never the step just recorded. The budget is at least the base and two whole
// pictures, so that a Clear, or a stroke across a large picture, can always be
// undone whatever the picture's size.
//
// The history works on a plane of pixels: a surface's pixels in freehand mode,
// the cell grid in grid mode (one RGB triple a cell).
//
// A step may change the plane's size (a turn, a new canvas size, a scale): it
// keeps the state before it whole, and the caller gives undo() and redo() a
// plane of the size they say (undo_shape, redo_shape) to write the other state into.
#pragma once

#include "raster/raster.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace vorlapad {

// Pixels the history may read and write; it does not own them.
struct PixelPlane {
    std::uint8_t* pixels = nullptr;
    int width = 0, height = 0, bytes_per_pixel = 0;
    std::size_t pitch = 0;

    std::uint8_t* at(int x, int y) const { return pixels + std::size_t(y) * pitch + std::size_t(x) * bytes_per_pixel; }
};

// A surface's pixels; keep it locked while the plane is used.
PixelPlane plane_of(SDL_Surface* surface);
PixelPlane plane_of(CellGrid& grid);

// Asked before each buffer of the history's pixels is allocated; answering
// false makes that allocation fail as if the memory were exhausted. For tests.
using BufferAllocationProbe = bool (*)(std::size_t bytes);
void set_buffer_allocation_probe(BufferAllocationProbe probe);

// Storage for the history's pixels. Whole-picture buffers are asked for in
// huge pages: a Clear of the largest picture then costs the copy itself, not
// tens of thousands of page faults while the canvas lock is held.
template <typename T>
struct LargeBufferAllocator {
    using value_type = T;
    LargeBufferAllocator() = default;
    template <typename U>
    LargeBufferAllocator(const LargeBufferAllocator<U>&) {}
    T* allocate(std::size_t count);
    void deallocate(T* pointer, std::size_t) { std::free(pointer); }
    template <typename U>
    bool operator==(const LargeBufferAllocator<U>&) const {
        return true;
    }
};
using PixelBuffer = std::vector<std::uint8_t, LargeBufferAllocator<std::uint8_t>>;

// A copy of a plane kept in tiles, where a tile of one colour keeps only that
// colour: the copy of a new picture, or of one just cleared, costs next to
// nothing until changes reach its tiles. Its size counts as a flat copy's, so
// the budget and what the history tells of itself do not depend on the contents.
class TiledCopy {
public:
    static constexpr int kTile = 64;  // pixels along each side of a tile

    // Copies `plane`; without the memory (std::bad_alloc) the copy stays as it was.
    void assign(const PixelPlane& plane);
    // Gives pixels of their own to the tiles under `rect` that exchange()
    // with `pixels` (laid out as below) would not leave of one colour, so
    // that it needs no memory; without it (std::bad_alloc) the contents stay the same.
    void unpack(SDL_Rect rect, const std::uint8_t* pixels);
    // The copy's pixels over `rect` onto `plane`.
    void copy_to(const PixelPlane& plane, SDL_Rect rect) const;
    // The copy's pixels over `rect` into `pixels` (rows of rect.w pixels one
    // after the other), and `plane`'s into the copy. A tile of one colour that
    // the plane leaves of that colour stays so, and one the plane makes of one
    // colour becomes so. Without the memory for the tiles it unpacks
    // (std::bad_alloc) nothing changes.
    void record(const PixelPlane& plane, SDL_Rect rect, std::uint8_t* pixels);
    // Exchanges the pixels over `rect` with `pixels` (laid out as above) and
    // shows the copy's new pixels on `plane`, whose pixels over `rect` are
    // written over; unpack() must have been asked first.
    void exchange(const PixelPlane& plane, SDL_Rect rect, std::uint8_t* pixels);
    // Width times height times bytes a pixel, however little is kept.
    std::size_t bytes() const { return std::size_t(width_) * height_ * bytes_per_pixel_; }
    // What the tiles with pixels of their own hold.
    std::size_t held_bytes() const;

    // A tile's pixels, had from the history's allocator and not zeroed:
    // every tile is written whole as it gets them.
    struct FreeBytes {
        void operator()(std::uint8_t* bytes) const { LargeBufferAllocator<std::uint8_t>().deallocate(bytes, 0); }
    };
    using TileBytes = std::unique_ptr<std::uint8_t[], FreeBytes>;
    struct Tile {
        SDL_Rect rect;         // clipped to the plane
        TileBytes pixels;      // rows of rect.w pixels; null while the tile is of one colour
        std::uint32_t colour;  // that colour's bytes, while null
    };

private:
    // Runs `use(tile, the part of rect within the tile)` on each tile that `rect` meets.
    template <typename Self, typename Use>
    static void each_tile(Self& self, SDL_Rect rect, Use use);
    template <typename TileType>
    static auto* at(TileType& tile, int x, int y, int bytes_per_pixel) {
        return tile.pixels.get() + (std::size_t(y - tile.rect.y) * tile.rect.w + (x - tile.rect.x)) * bytes_per_pixel;
    }
    static TileBytes new_tile(const SDL_Rect& rect, std::size_t bytes_per_pixel);
    // Keeps a tile whose pixels are all one colour as that colour.
    void pack_if_one_colour(Tile& tile) const;

    int width_ = 0, height_ = 0, bytes_per_pixel_ = 0;
    int columns_ = 0;
    std::vector<Tile, LargeBufferAllocator<Tile>> tiles_;
};

class UndoHistory {
public:
    static constexpr std::size_t kDefaultBudget = 256u << 20;

    // The size of a state: its plane's, and the picture's in pixels (in grid
    // mode the cells' pixels and the strips beyond the last cell).
    struct Shape {
        int width = 0, height = 0;
        SDL_Point picture{0, 0};
        friend bool operator==(const Shape& a, const Shape& b) {
            return a.width == b.width && a.height == b.height && a.picture.x == b.picture.x &&
                   a.picture.y == b.picture.y;
        }
    };

    explicit UndoHistory(std::size_t budget = kDefaultBudget) : budget_(budget) {}

    // Each change below either happens whole or, when its memory cannot be
    // had (std::bad_alloc), leaves the history and the plane as they were.

    // Forgets everything and records `plane` as the only state.
    void reset(const PixelPlane& plane);
    // Records `plane` as a new state; only `changed` (clipped) may differ from
    // the current one. A step that changed something ends the redo steps.
    void record(const PixelPlane& plane, SDL_Rect changed);
    // Takes back the changes in `unrecorded` (made after the last record):
    // the current state over it. Returns the rectangle written.
    SDL_Rect revert(const PixelPlane& plane, SDL_Rect unrecorded);
    // Steps back or forth one state: the changes in `unrecorded` (made after
    // the last record, such as a stroke in progress) are dropped first. Returns
    // the rectangle of `plane` that changed, absent (and nothing changes) when
    // there is no step that way.
    std::optional<SDL_Rect> undo(const PixelPlane& plane, SDL_Rect unrecorded);
    std::optional<SDL_Rect> redo(const PixelPlane& plane, SDL_Rect unrecorded);

    // Whether a step to a plane of `plane_bytes` of another size would fit the
    // budget as it is for that plane: the step keeps the current state whole.
    bool reshape_fits(std::size_t plane_bytes) const;
    // Records `plane`, of any size, as a new state after `before` (the
    // current state's shape, which the caller knows) and with the shape
    // `after`; the step keeps the current state whole. Whole or not at all,
    // as record(); unchecked against the budget (ask reshape_fits first).
    // `copy`, when it holds the plane's pixels row after row, becomes the new
    // state as it is: a copy made beforehand on another thread.
    void record_reshape(const PixelPlane& plane, const Shape& before, const Shape& after, TiledCopy copy = {});
    // The shape the next undo or redo leads to when that step changes the
    // size; absent for a step that keeps it, or no step. The plane given to
    // undo() or redo() must then be of that shape, and every pixel of it is written.
    std::optional<Shape> undo_shape() const;
    std::optional<Shape> redo_shape() const;

    // The same on a whole surface, dropping every unrecorded change.
    void reset(SDL_Surface* surface);
    void record(SDL_Surface* surface, SDL_Rect changed);
    bool undo(SDL_Surface* surface);

    std::size_t states() const;  // 0 before reset, else 1 + undo steps
    std::size_t redo_steps() const { return redo_.size(); }
    std::size_t bytes_used() const;  // base plus every step's pixels and bookkeeping
    // What the base really holds: counted in bytes_used() as a flat copy.
    std::size_t base_held_bytes() const { return base_.held_bytes(); }
    // The budget asked for, or the base and two whole-picture steps if more.
    std::size_t budget() const;

private:
    struct Reshape {
        Shape before, after;
    };
    struct Step {
        SDL_Rect rect;       // changed region
        PixelBuffer pixels;  // its pixels in the other state
        TiledCopy whole;     // instead, for a whole-plane step: the whole plane in the other state
        // A step that changed the size: `whole` is the other state.
        std::optional<Reshape> reshape;
    };

    // A step that changed nothing still costs its bookkeeping.
    static std::size_t step_cost(const Step& step);
    bool fits(const PixelPlane& plane) const;
    SDL_Rect clip(SDL_Rect rect) const;
    // Copies the base onto the plane over `rect`.
    SDL_Rect restore(const PixelPlane& plane, SDL_Rect rect);
    // Moves the top step of `from` onto `to`, swapping its pixels into the base and the plane.
    std::optional<SDL_Rect> swap_step(const PixelPlane& plane, SDL_Rect unrecorded, std::deque<Step>& from,
                                      std::deque<Step>& to);
    void trim();
    bool whole(SDL_Rect rect) const { return rect.x == 0 && rect.y == 0 && rect.w == width_ && rect.h == height_; }

    std::size_t budget_;
    int width_ = 0, height_ = 0, bytes_per_pixel_ = 0;
    TiledCopy base_;
    std::deque<Step> undo_;  // newest at the back
    std::deque<Step> redo_;  // next to redo at the back
    std::size_t step_bytes_ = 0;
    bool has_base_ = false;
};

}  // namespace vorlapad
