/*
 * Turns, mirrors, resizes and scales 32-bit pictures and cell grids through shared templates that
 * see both as a View of rows. The public functions check their input, clip any area, make the
 * result or scratch copy, and then hand views to a template that does no checks of its own.
 * Surfaces are locked before a view of their pixels is taken, and the view must not outlive the
 * lock. Functions that answer a new picture or grid leave their source as it was, while mirror()
 * and turn_in_place() write into the one given and answer the rectangle that changed. Failures
 * come back as an Error or as kNoRect, and failed vector allocations are caught here and turned
 * into an Error.
 */
#include "raster/transform.h"

#include "raster/picture_limits.h"
#include "raster/surface_lock.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace vorlapad {

namespace {

// A rectangle of elements inside rows `stride` elements apart.
template <typename T>
struct View {
    T* data = nullptr;
    // Counted in elements, not bytes. For a part of a picture it stays the whole picture's row
    // length, so it can be larger than w.
    std::ptrdiff_t stride = 0;
    int w = 0, h = 0;
    T* row(int y) const { return data + y * stride; }
    T& at(int x, int y) const { return data[y * stride + x]; }
};

std::string size_text(long long width, long long height) {
    return std::to_string(width) + " × " + std::to_string(height);
}

// Needs four bytes a pixel, an area already clipped to the surface and pixels already locked. Rows
// are stepped in bytes because a pitch may include padding; columns are then stepped in pixels,
// and the stride is the pitch divided by four.
View<Uint32> surface_view(SDL_Surface* surface, SDL_Rect area) {
    auto* first =
        reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + std::ptrdiff_t(area.y) * surface->pitch) +
        area.x;
    return {first, surface->pitch / 4, area.w, area.h};
}

// Cells lie row after row without padding, so the stride is the width itself.
template <typename T>
View<T> grid_view(T* cells, int width, int height) {
    return {cells, width, width, height};
}

// The signs are tested first: a negative size turned into std::size_t would become huge. Spare
// cells at the end are accepted, as the views never reach them.
bool grid_complete(const CellGrid& grid) {
    return grid.width >= 0 && grid.height >= 0 &&
           grid.cells.size() >= std::size_t(grid.width) * std::size_t(grid.height);
}

// These two turns swap width and height, so callers use this to size the result and to pick the
// path through a copy.
bool quarter(Turn turn) { return turn == Turn::Left90 || turn == Turn::Right90; }

// Copies `in` turned into `out`, whose size is already the turned one. The
// quarter turns go through tiles small enough that the rows they read and
// the rows they write both stay in the cache.
template <typename T>
void turn_into(View<const T> in, View<T> out, Turn turn) {
    // The views must not overlap, since every case reads `in` after parts of `out` are written.
    // The flips and the half turn keep rows as rows, so they go a whole row at a time and need no
    // tiles.
    switch (turn) {
        case Turn::FlipVertical:
            for (int y = 0; y < out.h; ++y) std::copy_n(in.row(in.h - 1 - y), in.w, out.row(y));
            return;
        case Turn::FlipHorizontal:
            for (int y = 0; y < out.h; ++y) std::reverse_copy(in.row(y), in.row(y) + in.w, out.row(y));
            return;
        case Turn::Half:
            for (int y = 0; y < out.h; ++y)
                std::reverse_copy(in.row(in.h - 1 - y), in.row(in.h - 1 - y) + in.w, out.row(y));
            return;
        case Turn::Left90:
        case Turn::Right90:
            break;
    }
    constexpr int kTile = 32;
    // For a picture 3 wide and 2 high turned right, `out` is 2 wide and 3 high, and its top-left
    // takes in.at(0, 1), the old bottom-left. Turned left, the top-left takes in.at(2, 0), the old
    // top-right.
    const bool right = turn == Turn::Right90;
    for (int ty = 0; ty < out.h; ty += kTile) {
        const int y_end = std::min(out.h, ty + kTile);
        for (int tx = 0; tx < out.w; tx += kTile) {
            const int x_end = std::min(out.w, tx + kTile);
            for (int y = ty; y < y_end; ++y) {
                T* o = out.row(y);
                if (right) {
                    // Clockwise: the new row y is the old column y read bottom up.
                    for (int x = tx; x < x_end; ++x) o[x] = in.at(y, in.h - 1 - x);
                } else {
                    // Counter-clockwise: the new row y is the old column w - 1 - y read top down.
                    for (int x = tx; x < x_end; ++x) o[x] = in.at(in.w - 1 - y, x);
                }
            }
        }
    }
}

template <typename T>
void mirror_view(View<T> v, Mirror how) {
    // Works in place by swapping pairs, so it needs no second buffer. An odd middle row or column
    // is its own partner and stays put.
    switch (how) {
        case Mirror::Horizontal:
            for (int y = 0; y < v.h; ++y) std::reverse(v.row(y), v.row(y) + v.w);
            return;
        case Mirror::Vertical:
            for (int y = 0; y < v.h / 2; ++y) std::swap_ranges(v.row(y), v.row(y) + v.w, v.row(v.h - 1 - y));
            return;
        case Mirror::Both:
            for (int y = 0; y < v.h / 2; ++y) {
                T* top = v.row(y);
                T* bottom = v.row(v.h - 1 - y);
                // Swapping the two rows first and then reversing each gives the half turn with no
                // scratch row.
                std::swap_ranges(top, top + v.w, bottom);
                std::reverse(top, top + v.w);
                std::reverse(bottom, bottom + v.w);
            }
            // With an odd height the loop above stops short of the middle row, which has no
            // partner to swap with but still has to be reversed.
            if (v.h % 2 == 1) std::reverse(v.row(v.h / 2), v.row(v.h / 2) + v.w);
            return;
    }
}

// What a new picture may measure: the one limit of making and opening.
Result<void> check_size(long long width, long long height) { return check_picture_size(width, height); }

// The size is checked before SDL is asked for memory. The depth is fixed at 32, so `format` has to
// be one of four bytes a pixel, which check_source() ensures for the callers.
Result<SurfacePtr> blank_surface(Uint32 format, int width, int height) {
    if (auto fits = check_size(width, height); !fits) return Error{fits.error()};
    SurfacePtr made(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, format));
    if (!made) return Error{"A picture of " + size_text(width, height) + " pixels cannot be made: " + SDL_GetError()};
    return made;
}

// Run before anything else reads the surface: the null test comes first, and the four-byte test is
// what lets surface_view() treat the pixels as Uint32.
Result<void> check_source(SDL_Surface* source) {
    if (!source || source->w < 1 || source->h < 1) return Error{"There is no picture to change."};
    if (source->format->BytesPerPixel != 4)
        return Error{std::string("Pictures of ") + SDL_GetPixelFormatName(source->format->format) +
                     " pixels cannot be changed."};
    return {};
}

Result<CellGrid> blank_grid(int columns, int rows, Cell fill) {
    if (auto fits = check_size(columns, rows); !fits) return Error{fits.error()};
    try {
        return CellGrid(columns, rows, fill);
    } catch (const std::bad_alloc&) {
        return Error{"There is not enough memory for " + size_text(columns, rows) + " cells."};
    }
}

// Division in C++ rounds toward zero, which is wrong for target centres left of the first source
// centre. For -2 / 8 the quotient is 0 with a remainder, and the signs differ, so the answer is
// -1.
long long floor_div(long long a, long long b) {
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// --- Smooth scaling ---------------------------------------------------------

// Weights are fixed point with this many fraction bits, and each target
// pixel's weights sum to exactly one.
constexpr int kWeightBits = 14;
constexpr std::int64_t kOne = std::int64_t(1) << kWeightBits;
// The first pass keeps 8 fraction bits of its sums, so that the second pass
// rounds once: shrinking by 2 gives each 2 x 2 block's average rounded half up.
constexpr int kFirstShift = kWeightBits - 8;
// Together the shifts take away both passes' weight bits. The sums fit 32 bits: 255 * 16384 >> 6
// is 65280 after the first pass, and 65280 * 16384 plus the rounding half is about 1.07 billion in
// the second.
constexpr int kSecondShift = kWeightBits + 8;

// The source pixels each target pixel along one axis takes, and how much of each.
struct Taps {
    std::vector<int> first;  // per target pixel
    // Target t owns the weights from begin[t] up to but not including begin[t + 1], and they apply
    // to successive source pixels starting at first[t]. The extra last entry lets the final target
    // be read the same way.
    std::vector<int> begin;  // per target pixel, into weight; one more at the end
    std::vector<std::uint32_t> weight;
};

// Both sizes must be at least 1, since they are divided by. Each axis is worked out apart from the
// other, so a picture can shrink across while it grows down.
Taps make_taps(int source, int target) {
    Taps taps;
    taps.first.reserve(std::size_t(target));
    taps.begin.reserve(std::size_t(target) + 1);
    const long long n = source, m = target;
    for (long long t = 0; t < m; ++t) {
        taps.begin.push_back(int(taps.weight.size()));
        if (m < n) {
            // Box: in units of 1/m of a source pixel, target t covers [t n, (t + 1) n)
            // and source i covers [i m, (i + 1) m). Weights by rounded running sums,
            // so that they add up to exactly kOne.
            const long long lo = t * n, hi = (t + 1) * n;
            // The target's range is half open, so its last source pixel is found from hi - 1;
            // using hi would add a pixel of weight zero whenever the range ends on a pixel's edge,
            // and past the last pixel for the last target.
            const long long first = lo / m, last = (hi - 1) / m;
            taps.first.push_back(int(first));
            long long covered = 0;
            std::int64_t given = 0;
            for (long long i = first; i <= last; ++i) {
                // Adds the overlap of source i with the target. From 3 pixels to 2, target 0 has
                // overlaps 2 and 1; the rounded running sums are 10923 and 16384, so the weights
                // are 10923 and 5461. Rounding each weight alone could miss the total and shift a
                // flat colour.
                covered += std::min((i + 1) * m, hi) - std::max(i * m, lo);
                const std::int64_t upto = (covered * kOne + n / 2) / n;
                taps.weight.push_back(std::uint32_t(upto - given));
                given = upto;
            }
        } else if (m > n) {
            // Bilinear: the target centre t + 0.5 lies ((2t + 1) n - m) / 2m source
            // pixels past the first source centre; beyond the outer centres the
            // edge pixel alone.
            const long long numerator = (2 * t + 1) * n - m, denominator = 2 * m;
            // From 2 pixels to 4, target 0 has numerator -2 over 8, so i is -1 and the edge pixel
            // is used. Target 1 has 2 over 8, so i is 0 and the rest is 2, giving weights 12288
            // and 4096: three quarters and one quarter.
            const long long i = floor_div(numerator, denominator);
            const long long rest = numerator - i * denominator;
            // At i = n - 1 there is no right neighbour to blend with, so the second weight would
            // read past the source. A source one pixel long takes this branch for every target.
            if (i < 0 || i >= n - 1) {
                taps.first.push_back(int(std::clamp(i, 0LL, n - 1)));
                taps.weight.push_back(std::uint32_t(kOne));
            } else {
                const std::int64_t next = (rest * kOne + denominator / 2) / denominator;
                taps.first.push_back(int(i));
                // Taken as the remainder from kOne rather than rounded by itself, so the pair adds
                // up exactly.
                taps.weight.push_back(std::uint32_t(kOne - next));
                taps.weight.push_back(std::uint32_t(next));
            }
        } else {
            // An axis of unchanged size passes through exactly: one full weight a pixel, which the
            // two shifts undo without rounding loss.
            taps.first.push_back(int(t));
            taps.weight.push_back(std::uint32_t(kOne));
        }
    }
    taps.begin.push_back(int(taps.weight.size()));
    return taps;
}

// Each byte of a 32-bit pixel is a channel of its own, whatever its meaning.
void scale_smooth(View<const Uint32> in, View<Uint32> out) {
    const Taps across = make_taps(in.w, out.w);
    const Taps down = make_taps(in.h, out.h);
    const std::size_t bytes = std::size_t(in.w) * 4;
    // One source row of channel sums, reused for each target row. It need not be cleared, as the
    // first tap assigns and the later ones add.
    std::vector<std::uint32_t> sums(bytes);
    for (int y = 0; y < out.h; ++y) {
        // Down first, over whole source rows, into sums with 8 fraction bits.
        // Unaliased pointers, so that the compiler may work on many bytes at once.
        std::uint32_t* __restrict sum = sums.data();
        const int first_row = down.first[std::size_t(y)];
        const int begin = down.begin[std::size_t(y)], end = down.begin[std::size_t(y) + 1];
        for (int k = begin; k < end; ++k) {
            const std::uint32_t w = down.weight[std::size_t(k)];
            // The k-th weight belongs to the source row as many rows below first_row as k is past
            // begin. Reading the pixels as bytes is allowed by the aliasing rules.
            const Uint8* __restrict source = reinterpret_cast<const Uint8*>(in.row(first_row + k - begin));
            if (k == begin) {
                for (std::size_t b = 0; b < bytes; ++b) sum[b] = w * source[b];
            } else {
                for (std::size_t b = 0; b < bytes; ++b) sum[b] += w * source[b];
            }
        }
        for (std::size_t b = 0; b < bytes; ++b) sum[b] >>= kFirstShift;
        // Then across.
        Uint32* target = out.row(y);
        for (int x = 0; x < out.w; ++x) {
            // Four sums stand for one source pixel, hence the factor 4; the loop then moves on by
            // one pixel with each weight.
            const std::uint32_t* column = &sums[std::size_t(across.first[std::size_t(x)]) * 4];
            std::uint32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
            for (int k = across.begin[std::size_t(x)]; k < across.begin[std::size_t(x) + 1]; ++k, column += 4) {
                const std::uint32_t w = across.weight[std::size_t(k)];
                c0 += w * column[0];
                c1 += w * column[1];
                c2 += w * column[2];
                c3 += w * column[3];
            }
            constexpr std::uint32_t half = std::uint32_t(1) << (kSecondShift - 1);
            Uint8 pixel[4] = {Uint8((c0 + half) >> kSecondShift), Uint8((c1 + half) >> kSecondShift),
                              Uint8((c2 + half) >> kSecondShift), Uint8((c3 + half) >> kSecondShift)};
            // Byte n of the result comes from byte n of the sources, so the pixel keeps its layout
            // on either byte order.
            std::memcpy(&target[x], pixel, 4);
        }
    }
}

template <typename T>
void scale_nearest_view(View<const T> in, View<T> out) {
    // The target centre (t + 0.5) falls on source pixel floor((t + 0.5) n / m).
    const auto sample = [](long long t, long long n, long long m) { return int((2 * t + 1) * n / (2 * m)); };
    // The column lookup is worked out once and shared by all rows. Shrinking 5 to 2 gives 5 / 4 =
    // 1 and 15 / 4 = 3, so columns 1 and 3 are taken. The result stays below the source size
    // because 2t + 1 is less than 2m.
    std::vector<int> columns(std::size_t(out.w));
    for (int x = 0; x < out.w; ++x) columns[std::size_t(x)] = sample(x, in.w, out.w);
    for (int y = 0; y < out.h; ++y) {
        const T* source = in.row(sample(y, in.h, out.h));
        T* target = out.row(y);
        for (int x = 0; x < out.w; ++x) target[x] = source[columns[std::size_t(x)]];
    }
}

// unpack() is the exact inverse. Which channel sits in which byte does not matter to
// scale_smooth(), as it treats all four alike.
Uint32 pack(Cell c) { return Uint32(c.r) | Uint32(c.g) << 8 | Uint32(c.b) << 16 | Uint32(c.a) << 24; }
Cell unpack(Uint32 v) { return Cell{Rgb{Uint8(v), Uint8(v >> 8), Uint8(v >> 16)}, Uint8(v >> 24)}; }

}  // namespace

// The null test is needed here because the size is read to build the rectangle; the other checks
// are left to the overload below.
Result<SurfacePtr> turned(SDL_Surface* source, Turn turn) {
    if (!source) return Error{"There is no picture to change."};
    return turned(source, SDL_Rect{0, 0, source->w, source->h}, turn);
}

Result<SurfacePtr> turned(SDL_Surface* source, SDL_Rect area, Turn turn) {
    if (auto usable = check_source(source); !usable) return Error{usable.error()};
    // Clipping comes before the result is made, so the result has the size of the part that is
    // really on the picture, not of the area asked for.
    area = rect_intersection(area, SDL_Rect{0, 0, source->w, source->h});
    if (rect_empty(area)) return Error{"There is nothing there to turn."};
    auto made = quarter(turn) ? blank_surface(source->format->format, area.h, area.w)
                              : blank_surface(source->format->format, area.w, area.h);
    if (!made) return made;
    SDL_Surface* result = made.value().get();
    // Declared after `made`, so on an early return the result is unlocked before it is freed.
    SurfaceLock lock_in(source), lock_out(result);
    if (!lock_in.ok() || !lock_out.ok()) return Error{"The picture's pixels cannot be reached."};
    const View<Uint32> in = surface_view(source, area);
    turn_into(View<const Uint32>{in.data, in.stride, in.w, in.h}, surface_view(result, {0, 0, result->w, result->h}),
              turn);
    return made;
}

Result<CellGrid> turned(const CellGrid& grid, Turn turn) {
    if (!grid_complete(grid)) return Error{"The cells are incomplete."};
    auto made = quarter(turn) ? blank_grid(grid.height, grid.width, {}) : blank_grid(grid.width, grid.height, {});
    if (!made) return made;
    CellGrid& out = made.value();
    turn_into(grid_view(grid.cells.data(), grid.width, grid.height), grid_view(out.cells.data(), out.width, out.height),
              turn);
    return made;
}

SDL_Rect mirror(SDL_Surface* surface, SDL_Rect area, Mirror how) {
    if (!surface || surface->format->BytesPerPixel != 4) return kNoRect;
    area = rect_intersection(area, SDL_Rect{0, 0, surface->w, surface->h});
    if (rect_empty(area)) return kNoRect;
    SurfaceLock lock(surface);
    if (!lock.ok()) return kNoRect;
    mirror_view(surface_view(surface, area), how);
    return area;
}

SDL_Rect mirror(CellGrid& grid, SDL_Rect area, Mirror how) {
    if (!grid_complete(grid)) return kNoRect;
    area = rect_intersection(area, SDL_Rect{0, 0, grid.width, grid.height});
    if (rect_empty(area)) return kNoRect;
    // The view starts at the area's first cell but keeps the grid's stride, so each step down
    // still lands in the same column. The address is taken only after the empty test, as an empty
    // area may have no such cell.
    View<Cell> whole = grid_view(grid.cells.data(), grid.width, grid.height);
    mirror_view(View<Cell>{&whole.at(area.x, area.y), whole.stride, area.w, area.h}, how);
    return area;
}

SDL_Point anchor_offset(int old_width, int old_height, int new_width, int new_height, Anchor anchor) {
    const int index = static_cast<int>(anchor);
    // Relies on the anchor values running row by row, three to a row: index 5 is column 2, row 1,
    // the middle of the right side.
    const int column = index % 3, row = index / 3;  // 0 left or top, 1 middle, 2 right or bottom
    const auto place = [](long long old_size, long long new_size, int where) {
        return int((new_size - old_size) * where / 2);  // toward zero
    };
    // Going from 4 to 7 in the middle gives 3 / 2 = 1, and going back gives -3 / 2 = -1, so the
    // picture returns to its place. A negative offset means that much is cut off at the left or
    // top.
    return {place(old_width, new_width, column), place(old_height, new_height, row)};
}

namespace {

// Copies the part of `in` that lands on `out` when placed at `offset`.
template <typename T>
void place_into(View<const T> in, View<T> out, SDL_Point offset) {
    // Clipped in the coordinates of `out`, then moved back by the offset to find the source. With
    // an offset of -2 the placed part starts at column 0 and reads from column 2 of `in`. When
    // nothing overlaps, no row is copied.
    const SDL_Rect placed = rect_intersection(SDL_Rect{offset.x, offset.y, in.w, in.h}, SDL_Rect{0, 0, out.w, out.h});
    for (int y = placed.y; y < placed.y + placed.h; ++y)
        std::copy_n(in.row(y - offset.y) + (placed.x - offset.x), placed.w, out.row(y) + placed.x);
}

}  // namespace

// Keeps the turned area about the same centre. An area 5 wide and 2 high with unit 1 moves 1 right
// and 1 up and becomes 2 by 5. The move is a whole multiple of `unit`, so the corner keeps its
// position relative to the unit grid; a unit below 1 counts as 1. The answer is not clipped and
// may reach outside the picture.
SDL_Rect turned_place(SDL_Rect area, Turn turn, int unit) {
    if (!quarter(turn)) return area;
    unit = std::max(unit, 1);
    // Toward zero: the reverse turn moves back by exactly as much.
    const int across = (area.w - area.h) / unit / 2 * unit;
    return SDL_Rect{area.x + across, area.y - across, area.h, area.w};
}

namespace {

// Not for quarter turns, which would come out as Mirror::Both; both callers send those elsewhere
// first. A half turn equals mirroring both ways.
Mirror mirror_of(Turn turn) {
    return turn == Turn::FlipHorizontal ? Mirror::Horizontal
           : turn == Turn::FlipVertical ? Mirror::Vertical
                                        : Mirror::Both;
}

// A quarter turn: through a turned copy, as the turned pixels may land on
// pixels not yet read.
template <typename T>
SDL_Rect turn_through(View<T> whole, SDL_Rect area, Turn turn, std::vector<T>& copy, T fill) {
    // `copy` must already hold area.w * area.h elements, which is also the size of the turned
    // place. The area must be clipped and not empty.
    const SDL_Rect place = turned_place(area, turn);
    const View<T> in{&whole.at(area.x, area.y), whole.stride, area.w, area.h};
    const View<T> out{copy.data(), place.w, place.w, place.h};
    turn_into(View<const T>{in.data, in.stride, in.w, in.h}, out, turn);
    // The order matters: clearing before the copy would lose the pixels, and clearing after
    // putting the piece down would wipe out the part where old and new place overlap.
    for (int y = 0; y < area.h; ++y) std::fill_n(in.row(y), area.w, fill);
    place_into(View<const T>{out.data, out.stride, out.w, out.h}, whole, SDL_Point{place.x, place.y});
    // Covers both the vacated pixels and the new ones, clipped. Turned pixels that land outside
    // are dropped.
    return rect_union(area, rect_intersection(place, SDL_Rect{0, 0, whole.w, whole.h}));
}

}  // namespace

Result<SDL_Rect> turn_in_place(SDL_Surface* surface, SDL_Rect area, Turn turn, Rgb colour, std::uint8_t alpha) {
    if (auto usable = check_source(surface); !usable) return Error{usable.error()};
    area = rect_intersection(area, SDL_Rect{0, 0, surface->w, surface->h});
    // An empty area is a success that changed nothing, unlike in turned(), which has to answer a
    // picture and so reports an error.
    if (rect_empty(area)) return kNoRect;
    if (!quarter(turn)) return mirror(surface, area, mirror_of(turn));
    std::vector<Uint32> copy;
    try {
        // Memory is taken before any pixel is touched, so running out leaves the picture
        // unchanged.
        copy.resize(std::size_t(area.w) * std::size_t(area.h));
    } catch (const std::bad_alloc&) {
        return Error{"There is not enough memory to turn " + size_text(area.w, area.h) + " pixels."};
    }
    const Uint32 fill = SDL_MapRGBA(surface->format, colour.r, colour.g, colour.b, alpha);
    SurfaceLock lock(surface);
    if (!lock.ok()) return Error{"The picture's pixels cannot be reached."};
    return turn_through(surface_view(surface, SDL_Rect{0, 0, surface->w, surface->h}), area, turn, copy, fill);
}

Result<SDL_Rect> turn_in_place(CellGrid& grid, SDL_Rect area, Turn turn, Cell fill) {
    if (!grid_complete(grid)) return Error{"The cells are incomplete."};
    area = rect_intersection(area, SDL_Rect{0, 0, grid.width, grid.height});
    if (rect_empty(area)) return kNoRect;
    if (!quarter(turn)) return mirror(grid, area, mirror_of(turn));
    std::vector<Cell> copy;
    try {
        copy.resize(std::size_t(area.w) * std::size_t(area.h));
    } catch (const std::bad_alloc&) {
        return Error{"There is not enough memory to turn " + size_text(area.w, area.h) + " cells."};
    }
    return turn_through(grid_view(grid.cells.data(), grid.width, grid.height), area, turn, copy, fill);
}

Result<SurfacePtr> resize_canvas(SDL_Surface* source, int width, int height, Anchor anchor, Rgb colour,
                                 std::uint8_t alpha) {
    if (auto usable = check_source(source); !usable) return Error{usable.error()};
    auto made = blank_surface(source->format->format, width, height);
    if (!made) return made;
    SDL_Surface* result = made.value().get();
    // The whole canvas gets the background first and the old picture is copied over it, so the
    // colour remains just where the old picture does not reach.
    SDL_FillRect(result, nullptr, SDL_MapRGBA(result->format, colour.r, colour.g, colour.b, alpha));
    SurfaceLock lock_in(source), lock_out(result);
    if (!lock_in.ok() || !lock_out.ok()) return Error{"The picture's pixels cannot be reached."};
    const View<Uint32> in = surface_view(source, {0, 0, source->w, source->h});
    place_into(View<const Uint32>{in.data, in.stride, in.w, in.h}, surface_view(result, {0, 0, width, height}),
               anchor_offset(source->w, source->h, width, height, anchor));
    return made;
}

Result<CellGrid> resize_canvas(const CellGrid& grid, int columns, int rows, Anchor anchor, Cell colour) {
    if (!grid_complete(grid)) return Error{"The cells are incomplete."};
    auto made = blank_grid(columns, rows, colour);
    if (!made) return made;
    CellGrid& out = made.value();
    // blank_grid() has already filled every cell with `colour`, so copying the overlap finishes
    // the job.
    place_into(grid_view(grid.cells.data(), grid.width, grid.height), grid_view(out.cells.data(), columns, rows),
               anchor_offset(grid.width, grid.height, columns, rows, anchor));
    return made;
}

Result<SurfacePtr> scale_picture(SDL_Surface* source, int width, int height, Scaling scaling) {
    if (auto usable = check_source(source); !usable) return Error{usable.error()};
    const SDL_PixelFormat* format = source->format;
    // Smooth scaling averages bytes, so every channel must be exactly 8 bits; averaging the bytes
    // of wider channels would mix up their parts. Alpha may be absent, and its unused byte is then
    // averaged harmlessly. Nearest copies whole pixels and does not need this.
    const bool byte_channels = (format->Rmask | format->Gmask | format->Bmask | format->Amask) != 0 &&
                               format->Rloss == 0 && format->Gloss == 0 && format->Bloss == 0 &&
                               (format->Amask == 0 || format->Aloss == 0);
    if (scaling == Scaling::Smooth && !byte_channels)
        return Error{std::string("Pictures of ") + SDL_GetPixelFormatName(format->format) +
                     " pixels cannot be scaled smoothly."};
    auto made = blank_surface(format->format, width, height);
    if (!made) return made;
    SDL_Surface* result = made.value().get();
    SurfaceLock lock_in(source), lock_out(result);
    if (!lock_in.ok() || !lock_out.ok()) return Error{"The picture's pixels cannot be reached."};
    const View<Uint32> in = surface_view(source, {0, 0, source->w, source->h});
    const View<const Uint32> from{in.data, in.stride, in.w, in.h};
    const View<Uint32> to = surface_view(result, {0, 0, width, height});
    if (scaling == Scaling::Nearest) {
        scale_nearest_view(from, to);
    } else {
        try {
            // The weight tables and the row of sums are allocated inside, so this can throw; the
            // unfinished result is then freed with `made`.
            scale_smooth(from, to);
        } catch (const std::bad_alloc&) {
            return Error{"There is not enough memory to scale the picture."};
        }
    }
    return made;
}

Result<CellGrid> scale_cells(const CellGrid& grid, int columns, int rows, Scaling scaling) {
    // The size tests matter beyond completeness: a 0 x 0 grid counts as complete, yet scaling
    // would read a first row that is not there.
    if (!grid_complete(grid) || grid.width < 1 || grid.height < 1) return Error{"There are no cells to scale."};
    auto made = blank_grid(columns, rows, {});
    if (!made) return made;
    CellGrid& out = made.value();
    if (scaling == Scaling::Nearest) {
        scale_nearest_view(grid_view(grid.cells.data(), grid.width, grid.height),
                           grid_view(out.cells.data(), columns, rows));
        return made;
    }
    try {
        // Cells are packed into pixels so that the smooth scaler serves both kinds. This needs
        // temporary room for the old and the new grid on top of the result.
        std::vector<Uint32> in(grid.cells.size()), scaled(out.cells.size());
        std::transform(grid.cells.begin(), grid.cells.end(), in.begin(), pack);
        scale_smooth(grid_view<const Uint32>(in.data(), grid.width, grid.height),
                     grid_view(scaled.data(), columns, rows));
        std::transform(scaled.begin(), scaled.end(), out.cells.begin(), unpack);
    } catch (const std::bad_alloc&) {
        return Error{"There is not enough memory to scale the cells."};
    }
    return made;
}

}  // namespace vorlapad
