#include "raster/raster.h"

#include "raster/surface_lock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <numbers>
#include <vector>

namespace vorlapad {

namespace {

Uint32* row32(SDL_Surface* surface, long long y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
}

bool is_32bit_with_alpha(const SDL_Surface* surface) {
    return surface->format->BytesPerPixel == 4 && surface->format->Amask != 0;
}

// A 32-bit format whose red, green and blue are 8-bit channels, so that a
// colour maps with shifts alone.
bool is_8bit_channels_32(const SDL_PixelFormat* format) {
    return format->BytesPerPixel == 4 && format->Rloss == 0 && format->Gloss == 0 && format->Bloss == 0;
}

// What SDL_MapRGB gives for formats accepted by is_8bit_channels_32.
Uint32 map_by_shifts(const SDL_PixelFormat* format, Rgb colour) {
    return Uint32(colour.r) << format->Rshift | Uint32(colour.g) << format->Gshift |
           Uint32(colour.b) << format->Bshift | format->Amask;
}

// Intersection of [lo, hi] (inclusive, 64-bit) with [0, extent).
bool clip_span(long long& lo, long long& hi, int extent) {
    lo = std::max(lo, 0LL);
    hi = std::min(hi, static_cast<long long>(extent) - 1);
    return lo <= hi;
}

// Bounding box that grows by spans, for the rectangle an operation changed.
class Extent {
public:
    void add(long long x0, long long y0, long long x1, long long y1) {
        x0_ = std::min(x0_, x0);
        y0_ = std::min(y0_, y0);
        x1_ = std::max(x1_, x1);
        y1_ = std::max(y1_, y1);
    }
    SDL_Rect rect() const {
        if (x0_ > x1_) {
            return {0, 0, 0, 0};
        }
        return {int(x0_), int(y0_), int(x1_ - x0_ + 1), int(y1_ - y0_ + 1)};
    }

private:
    long long x0_ = std::numeric_limits<long long>::max(), y0_ = x0_;
    long long x1_ = std::numeric_limits<long long>::min(), y1_ = x1_;
};

// `source` itself when it has 32-bit pixels with alpha, else a converted copy in `keep`.
SDL_Surface* with_alpha32(SDL_Surface* source, SurfacePtr& keep) {
    if (is_32bit_with_alpha(source)) {
        return source;
    }
    keep = convert_with_alpha(source);
    return keep.get();
}

SurfacePtr blank_like(const SDL_Surface* source, int width, int height) {
    SurfacePtr result(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, source->format->format));
    if (result) {
        SDL_SetSurfaceBlendMode(result.get(), SDL_BLENDMODE_BLEND);
    }
    return result;
}

}  // namespace

std::string colour_text(Rgb colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
    return text;
}

std::uint8_t channel_from_real(double value) {
    if (!(value > 0.0)) {  // also NaN
        return 0;
    }
    if (value >= 1.0) {
        return 255;
    }
    return static_cast<std::uint8_t>(value * 255.0);
}

bool rect_empty(const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; }

SDL_Rect rect_intersection(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out = kNoRect;
    return SDL_IntersectRect(&a, &b, &out) ? out : kNoRect;
}

SDL_Rect rect_union(const SDL_Rect& a, const SDL_Rect& b) {
    if (rect_empty(a)) {
        return rect_empty(b) ? kNoRect : b;
    }
    if (rect_empty(b)) {
        return a;
    }
    Extent extent;
    extent.add(a.x, a.y, static_cast<long long>(a.x) + a.w - 1, static_cast<long long>(a.y) + a.h - 1);
    extent.add(b.x, b.y, static_cast<long long>(b.x) + b.w - 1, static_cast<long long>(b.y) + b.h - 1);
    return extent.rect();
}

namespace {

SDL_Rect fill_rect_pixel(SDL_Surface* surface, SDL_Rect rect, Uint32 pixel) {
    if (!surface || rect_empty(rect)) {
        return {0, 0, 0, 0};
    }
    long long x0 = rect.x, x1 = x0 + rect.w - 1;
    long long y0 = rect.y, y1 = y0 + rect.h - 1;
    if (!clip_span(x0, x1, surface->w) || !clip_span(y0, y1, surface->h)) {
        return {0, 0, 0, 0};
    }
    SDL_Rect clipped{int(x0), int(y0), int(x1 - x0 + 1), int(y1 - y0 + 1)};
    SDL_FillRect(surface, &clipped, pixel);
    return clipped;
}

SDL_Rect wide_line_pixel(SDL_Surface* surface, SDL_Point a, SDL_Point b, int width, Uint32 pixel) {
    if (!surface || width < 1) {
        return {0, 0, 0, 0};
    }
    // In (major, minor) terms the line advances one pixel along `major` per step
    // and each step paints a run across it, along `minor`.
    const long long dx = static_cast<long long>(b.x) - a.x;
    const long long dy = static_cast<long long>(b.y) - a.y;
    const bool vertical_runs = std::llabs(dx) > std::llabs(dy);
    const long long major0 = vertical_runs ? a.x : a.y;
    const long long minor0 = vertical_runs ? a.y : a.x;
    const long long major_delta = vertical_runs ? dx : dy;
    const long long minor_delta = vertical_runs ? dy : dx;
    const int major_extent = vertical_runs ? surface->w : surface->h;
    const int minor_extent = vertical_runs ? surface->h : surface->w;
    const long long major_step = major_delta < 0 ? -1 : 1;
    const long long minor_step = minor_delta < 0 ? -1 : 1;
    const std::uint64_t steps = std::uint64_t(std::llabs(major_delta));
    const std::uint64_t rise = std::uint64_t(std::llabs(minor_delta));

    // Steps i in [0, steps] whose major coordinate major0 + major_step * i is on the surface.
    long long first, last;
    if (major_step > 0) {
        first = std::max(0LL, -major0);
        last = std::min(static_cast<long long>(steps), major_extent - 1 - major0);
    } else {
        first = std::max(0LL, major0 - (major_extent - 1));
        last = std::min(static_cast<long long>(steps), major0);
    }
    if (first > last) {
        return {0, 0, 0, 0};
    }

    const long long run_before = (width - 1) / 2;  // even widths put the extra pixel after
    const long long run_after = width / 2;

    // The minor offset at step i is i * rise / steps rounded half up, that is
    // floor((2 * i * rise + steps) / (2 * steps)). Track 2 * i * rise = q * 2 * steps + r.
    // With int end points, first <= 2^31 and rise < 2^32, so 2 * first * rise fits.
    const std::uint64_t denominator = 2 * steps;
    std::uint64_t q = 0, r = 0;
    if (steps > 0) {
        const std::uint64_t start = 2 * std::uint64_t(first) * rise;
        q = start / denominator;
        r = start % denominator;
    }
    Extent changed;
    for (long long i = first; i <= last; ++i) {
        const std::uint64_t offset = steps == 0 ? 0 : q + (r + steps >= denominator ? 1 : 0);
        const long long minor = minor0 + minor_step * static_cast<long long>(offset);
        long long lo = minor - run_before, hi = minor + run_after;
        if (clip_span(lo, hi, minor_extent)) {
            const long long major = major0 + major_step * i;
            SDL_Rect run = vertical_runs ? SDL_Rect{int(major), int(lo), 1, int(hi - lo + 1)}
                                         : SDL_Rect{int(lo), int(major), int(hi - lo + 1), 1};
            SDL_FillRect(surface, &run, pixel);
            if (vertical_runs) {
                changed.add(major, lo, major, hi);
            } else {
                changed.add(lo, major, hi, major);
            }
        }
        r += 2 * rise;
        if (r >= denominator) {
            r -= denominator;
            ++q;
        }
    }
    return changed.rect();
}

// Transparent where the surface has alpha; else nothing to erase to.
bool has_alpha(const SDL_Surface* surface) { return surface && surface->format->Amask != 0; }

}  // namespace

SDL_Rect fill_rect(SDL_Surface* surface, SDL_Rect rect, Rgb colour) {
    if (!surface) return kNoRect;
    return fill_rect_pixel(surface, rect, SDL_MapRGB(surface->format, colour.r, colour.g, colour.b));
}

SDL_Rect wide_line(SDL_Surface* surface, SDL_Point a, SDL_Point b, int width, Rgb colour) {
    if (!surface) return kNoRect;
    return wide_line_pixel(surface, a, b, width, SDL_MapRGB(surface->format, colour.r, colour.g, colour.b));
}

SDL_Rect erase_rect(SDL_Surface* surface, SDL_Rect rect) {
    if (!has_alpha(surface)) return kNoRect;
    return fill_rect_pixel(surface, rect, 0);
}

SDL_Rect erase_line(SDL_Surface* surface, SDL_Point a, SDL_Point b, int width) {
    if (!has_alpha(surface)) return kNoRect;
    return wide_line_pixel(surface, a, b, width, 0);
}

void paint_cells(SDL_Surface* surface, const CellGrid& grid, int pixel_size) {
    paint_cells(surface, grid, pixel_size, SDL_Rect{0, 0, grid.width, grid.height});
}

void paint_cells(SDL_Surface* surface, const CellGrid& grid, int pixel_size, SDL_Rect cells) {
    if (!surface || pixel_size < 1 || grid.width < 1 || grid.height < 1 ||
        grid.cells.size() < std::size_t(grid.width) * std::size_t(grid.height) || rect_empty(cells)) {
        return;
    }
    long long first_column = cells.x, last_column = first_column + cells.w - 1;
    long long first_row = cells.y, last_row = first_row + cells.h - 1;
    if (!clip_span(first_column, last_column, std::min(grid.width, surface->w / pixel_size)) ||
        !clip_span(first_row, last_row, std::min(grid.height, surface->h / pixel_size))) {
        return;
    }

    if (surface->format->BytesPerPixel != 4) {
        for (long long row = first_row; row <= last_row; ++row) {
            for (long long column = first_column; column <= last_column; ++column) {
                const Cell colour = grid.at(int(row), int(column));
                SDL_Rect cell{int(column * pixel_size), int(row * pixel_size), pixel_size, pixel_size};
                SDL_FillRect(surface, &cell, SDL_MapRGBA(surface->format, colour.r, colour.g, colour.b, colour.a));
            }
        }
        return;
    }

    SurfaceLock lock(surface);
    if (!lock.ok()) {
        return;
    }
    const SDL_PixelFormat* format = surface->format;
    const bool by_shifts = is_8bit_channels_32(format);
    const bool with_alpha = by_shifts && format->Amask != 0;
    const std::size_t left = std::size_t(first_column) * std::size_t(pixel_size);
    const std::size_t row_bytes = std::size_t(last_column - first_column + 1) * std::size_t(pixel_size) * 4;
    // Paint the first pixel row of each cell row, then copy it down the cell.
    for (long long row = first_row; row <= last_row; ++row) {
        const long long top = row * pixel_size;
        Uint32* out = row32(surface, top) + left;
        const Cell* cell = &grid.cells[std::size_t(row) * std::size_t(grid.width) + std::size_t(first_column)];
        for (long long k = 0; k <= last_column - first_column; ++k) {
            // A surface with alpha takes the cell's; an empty cell is 0 in every byte.
            Uint32 value =
                by_shifts ? map_by_shifts(format, cell[k].rgb()) : SDL_MapRGB(format, cell[k].r, cell[k].g, cell[k].b);
            if (with_alpha) value = cell[k].a ? (value & ~format->Amask) | Uint32(cell[k].a) << format->Ashift : 0;
            if (pixel_size == 1) {
                out[k] = value;
            } else {
                std::fill_n(out + std::size_t(k) * std::size_t(pixel_size), pixel_size, value);
            }
        }
        for (int k = 1; k < pixel_size; ++k) {
            std::memcpy(row32(surface, top + k) + left, out, row_bytes);
        }
    }
}

void draw_grid_lines(SDL_Surface* surface, int pixel_size, Rgb colour) {
    if (!surface) {
        return;
    }
    draw_grid_lines(surface, pixel_size, colour, SDL_Rect{0, 0, surface->w, surface->h});
}

void draw_grid_lines(SDL_Surface* surface, int pixel_size, Rgb colour, SDL_Rect clip) {
    if (!surface || pixel_size < 1 || rect_empty(clip)) {
        return;
    }
    long long x0 = clip.x, x1 = x0 + clip.w - 1;
    long long y0 = clip.y, y1 = y0 + clip.h - 1;
    if (!clip_span(x0, x1, surface->w) || !clip_span(y0, y1, surface->h)) {
        return;
    }
    // The first line at or right of x0, and the first at or below y0.
    const long long first_x = (x0 + pixel_size - 1) / pixel_size * pixel_size;
    const long long first_y = (y0 + pixel_size - 1) / pixel_size * pixel_size;
    const Uint32 pixel = SDL_MapRGB(surface->format, colour.r, colour.g, colour.b);
    if (surface->format->BytesPerPixel != 4) {
        for (long long x = first_x; x <= x1; x += pixel_size) {
            SDL_Rect line{int(x), int(y0), 1, int(y1 - y0 + 1)};
            SDL_FillRect(surface, &line, pixel);
        }
        for (long long y = first_y; y <= y1; y += pixel_size) {
            SDL_Rect line{int(x0), int(y), int(x1 - x0 + 1), 1};
            SDL_FillRect(surface, &line, pixel);
        }
        return;
    }

    SurfaceLock lock(surface);
    if (!lock.ok()) {
        return;
    }
    for (long long y = y0; y <= y1; ++y) {
        Uint32* row = row32(surface, y);
        if (y % pixel_size == 0) {
            std::fill(row + x0, row + x1 + 1, pixel);
        } else {
            for (long long x = first_x; x <= x1; x += pixel_size) {
                row[x] = pixel;
            }
        }
    }
}

namespace {

// Heckbert's seed fill ("A Seed Fill Algorithm", Graphics Gems, 1990). A
// segment is a run [left, right] of row `y - dy` already filled, whose
// neighbours in row `y` are still to be looked at. `same(x, y)` tells whether
// a pixel still has the region's colour; `set(y, left, right)` paints a run.
// Painting as it goes is what ends the fill, so the new colour must differ.
// Each segment is looked at on its own, so any order fills the same region;
// oldest first keeps the waiting ones to the fill's front, about a row's runs,
// where newest first left a row's runs behind for every row it went down.
template <typename Same, typename Set>
SDL_Rect span_fill(int width, int height, SDL_Point seed, Same same, Set set, std::size_t* most_waiting) {
    struct Segment {
        int y, left, right, dy;
    };
    std::deque<Segment> waiting;
    std::size_t most = 0;
    const auto push = [&](int y, int left, int right, int dy) {
        if (y + dy < 0 || y + dy >= height) return;
        waiting.push_back({y, left, right, dy});
        most = std::max(most, waiting.size());
    };
    push(seed.y, seed.x, seed.x, 1);
    push(seed.y + 1, seed.x, seed.x, -1);
    Extent filled;
    while (!waiting.empty()) {
        const Segment segment = waiting.front();
        waiting.pop_front();
        const int dy = segment.dy, y = segment.y + dy;
        const int x1 = segment.left, x2 = segment.right;
        int x = x1;
        while (x >= 0 && same(x, y)) --x;
        int left;
        if (x < x1) {
            left = x + 1;
            // Left of the parent run the region may turn back.
            if (left < x1) push(y, left, x1 - 1, -dy);
            x = x1 + 1;
        } else {
            for (x = x1 + 1; x <= x2 && !same(x, y); ++x) {}
            if (x > x2) continue;
            left = x;
        }
        for (;;) {
            while (x < width && same(x, y)) ++x;
            set(y, left, x - 1);
            filled.add(left, y, x - 1, y);
            push(y, left, x - 1, dy);
            // Right of the parent run the region may turn back.
            if (x > x2 + 1) push(y, x2 + 1, x - 1, -dy);
            for (++x; x <= x2 && !same(x, y); ++x) {}
            if (x > x2) break;
            left = x;
        }
    }
    if (most_waiting) *most_waiting = most;
    return filled.rect();
}

}  // namespace

namespace {

// `paint` is a whole pixel of the surface's format.
SDL_Rect flood_fill_pixel(SDL_Surface* surface, SDL_Point seed, Uint32 paint, std::size_t* most_waiting) {
    if (!surface || surface->format->BytesPerPixel != 4 || seed.x < 0 || seed.y < 0 || seed.x >= surface->w ||
        seed.y >= surface->h) {
        return kNoRect;
    }
    SurfaceLock lock(surface);
    if (!lock.ok()) {
        return kNoRect;
    }
    const SDL_PixelFormat* format = surface->format;
    // With alpha, a region is one RGBA value: half-transparent red is not red.
    const Uint32 mask = format->Rmask | format->Gmask | format->Bmask | format->Amask;
    const Uint32 target = row32(surface, seed.y)[seed.x] & mask;
    paint &= mask;
    if (target == paint) {
        return kNoRect;
    }
    return span_fill(
        surface->w, surface->h, seed, [&](int x, int y) { return (row32(surface, y)[x] & mask) == target; },
        [&](int y, int left, int right) {
            Uint32* row = row32(surface, y);
            for (int x = left; x <= right; ++x) {
                row[x] = (row[x] & ~mask) | paint;
            }
        },
        most_waiting);
}

}  // namespace

SDL_Rect flood_fill(SDL_Surface* surface, SDL_Point seed, Rgb colour, std::size_t* most_waiting) {
    if (!surface) return kNoRect;
    return flood_fill_pixel(surface, seed, SDL_MapRGB(surface->format, colour.r, colour.g, colour.b), most_waiting);
}

SDL_Rect flood_erase(SDL_Surface* surface, SDL_Point seed) {
    if (!has_alpha(surface)) return kNoRect;
    return flood_fill_pixel(surface, seed, 0, nullptr);
}

SDL_Rect flood_fill(CellGrid& grid, SDL_Point seed, Cell colour, std::size_t* most_waiting) {
    if (seed.x < 0 || seed.y < 0 || seed.x >= grid.width || seed.y >= grid.height ||
        grid.cells.size() < std::size_t(grid.width) * std::size_t(grid.height)) {
        return kNoRect;
    }
    const Cell target = grid.at(seed.y, seed.x);
    if (target == colour) {
        return kNoRect;
    }
    return span_fill(
        grid.width, grid.height, seed, [&](int x, int y) { return grid.at(y, x) == target; },
        [&](int y, int left, int right) { std::fill(&grid.at(y, left), &grid.at(y, right) + 1, colour); },
        most_waiting);
}

SurfacePtr convert_with_alpha(SDL_Surface* source, Uint32 format) {
    if (!source) {
        return nullptr;
    }
    if (!SDL_ISPIXELFORMAT_ALPHA(format)) {
        int bpp = 0;
        Uint32 r = 0, g = 0, b = 0, a = 0;
        Uint32 widened = SDL_PIXELFORMAT_UNKNOWN;
        if (SDL_PixelFormatEnumToMasks(format, &bpp, &r, &g, &b, &a) && bpp <= 32 && SDL_BITSPERPIXEL(format) >= 24 &&
            (r | g | b) != 0) {
            widened = SDL_MasksToPixelFormatEnum(32, r, g, b, ~(r | g | b));
        }
        format = SDL_ISPIXELFORMAT_ALPHA(widened) ? widened : Uint32(SDL_PIXELFORMAT_ARGB8888);
    }
    SurfacePtr result(SDL_ConvertSurfaceFormat(source, format, 0));
    if (result) {
        SDL_SetSurfaceBlendMode(result.get(), SDL_BLENDMODE_BLEND);
    }
    return result;
}

SurfacePtr scale_nearest(SDL_Surface* source, int width, int height) {
    if (!source || source->w < 1 || source->h < 1 || width < 1 || height < 1) {
        return nullptr;
    }
    SurfacePtr converted;
    SDL_Surface* from = with_alpha32(source, converted);
    if (!from) {
        return nullptr;
    }
    SurfacePtr result = blank_like(from, width, height);
    if (!result) {
        return nullptr;
    }
    SurfaceLock lock_from(from);
    SurfaceLock lock_to(result.get());
    if (!lock_from.ok() || !lock_to.ok()) {
        return nullptr;
    }
    // Target pixel centre (t + 0.5) lands on source pixel floor((t + 0.5) * source / target).
    const auto sample = [](long long t, long long source_size, long long target_size) {
        return (2 * t + 1) * source_size / (2 * target_size);
    };
    std::vector<int> columns(std::size_t(width), 0);
    for (int x = 0; x < width; ++x) {
        columns[std::size_t(x)] = int(sample(x, from->w, width));
    }
    for (int y = 0; y < height; ++y) {
        const Uint32* in = row32(from, sample(y, from->h, height));
        Uint32* out = row32(result.get(), y);
        for (int x = 0; x < width; ++x) {
            out[x] = in[columns[std::size_t(x)]];
        }
    }
    return result;
}

void tint(SDL_Surface* surface, Rgb colour) {
    if (!surface || surface->w < 1 || surface->h < 1) {
        return;
    }
    if (surface->format->BytesPerPixel != 4) {
        // Textures are always 32-bit; other depths go through a 32-bit copy.
        SurfacePtr copy = convert_with_alpha(surface);
        if (!copy) {
            return;
        }
        tint(copy.get(), colour);
        SDL_SetSurfaceBlendMode(copy.get(), SDL_BLENDMODE_NONE);
        SDL_BlitSurface(copy.get(), nullptr, surface, nullptr);
        return;
    }
    SurfaceLock lock(surface);
    if (!lock.ok()) {
        return;
    }
    const SDL_PixelFormat* format = surface->format;
    for (int y = 0; y < surface->h; ++y) {
        Uint32* row = row32(surface, y);
        for (int x = 0; x < surface->w; ++x) {
            Uint8 r, g, b, a;
            SDL_GetRGBA(row[x], format, &r, &g, &b, &a);
            row[x] =
                SDL_MapRGBA(format, Uint8(r * colour.r / 255), Uint8(g * colour.g / 255), Uint8(b * colour.b / 255), a);
        }
    }
}

SurfacePtr rotate_degrees(SDL_Surface* source, int degrees) {
    if (!source || source->w < 1 || source->h < 1) {
        return nullptr;
    }
    SurfacePtr converted;
    SDL_Surface* from = with_alpha32(source, converted);
    if (!from) {
        return nullptr;
    }
    const int turn = ((degrees % 360) + 360) % 360;
    // Exact sine and cosine at the quarter turns, so that they permute pixels.
    double sine, cosine;
    switch (turn) {
        case 0:
            sine = 0;
            cosine = 1;
            break;
        case 90:
            sine = 1;
            cosine = 0;
            break;
        case 180:
            sine = 0;
            cosine = -1;
            break;
        case 270:
            sine = -1;
            cosine = 0;
            break;
        default: {
            const double radians = turn * std::numbers::pi / 180.0;
            sine = std::sin(radians);
            cosine = std::cos(radians);
        }
    }
    const double w = from->w, h = from->h;
    // The tolerance keeps rounding noise from adding a row or column.
    const int width = int(std::ceil(std::abs(w * cosine) + std::abs(h * sine) - 1e-9));
    const int height = int(std::ceil(std::abs(w * sine) + std::abs(h * cosine) - 1e-9));
    SurfacePtr result = blank_like(from, width, height);  // zeroed: fully transparent
    if (!result) {
        return nullptr;
    }
    SurfaceLock lock_from(from);
    SurfaceLock lock_to(result.get());
    if (!lock_from.ok() || !lock_to.ok()) {
        return nullptr;
    }
    // Map each target pixel centre back by the inverse rotation. With y down,
    // turning counter-clockwise on screen by t takes (x, y) from the centre to
    // (x cos t + y sin t, -x sin t + y cos t); the inverse is used here.
    for (int ty = 0; ty < height; ++ty) {
        Uint32* out = row32(result.get(), ty);
        const double v = ty + 0.5 - height / 2.0;
        for (int tx = 0; tx < width; ++tx) {
            const double u = tx + 0.5 - width / 2.0;
            const double sx = std::floor(u * cosine - v * sine + w / 2.0);
            const double sy = std::floor(u * sine + v * cosine + h / 2.0);
            if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
                out[tx] = row32(from, static_cast<long long>(sy))[static_cast<long long>(sx)];
            }
        }
    }
    return result;
}

void fill_opaque(SDL_Surface* surface, Rgb colour) {
    if (!surface) {
        return;
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, colour.r, colour.g, colour.b, 255));
}

namespace {

// Porter and Duff's "over" onto a target with alpha. SDL's blend weighs the
// target's colour as if it were opaque, so a stamp on a transparent pixel
// came out darkened by its own alpha.
SDL_Rect blend_over(SDL_Surface* stamp, SDL_Surface* target, long long left, long long top) {
    const int x0 = int(std::max(0LL, left)), y0 = int(std::max(0LL, top));
    const int x1 = int(std::min<long long>(target->w, left + stamp->w));
    const int y1 = int(std::min<long long>(target->h, top + stamp->h));
    SurfaceLock stamp_lock(stamp);
    SurfaceLock target_lock(target);
    if (!stamp_lock.ok() || !target_lock.ok()) return kNoRect;
    for (int y = y0; y < y1; ++y) {
        const Uint32* from = row32(stamp, int(y - top));
        Uint32* to = row32(target, y);
        for (int x = x0; x < x1; ++x) {
            Uint8 sr, sg, sb, sa, dr, dg, db, da;
            SDL_GetRGBA(from[x - left], stamp->format, &sr, &sg, &sb, &sa);
            if (sa == 0) continue;
            SDL_GetRGBA(to[x], target->format, &dr, &dg, &db, &da);
            // Scaled by 255: the result's alpha, and each channel weighted by its alpha.
            const unsigned out = sa * 255u + da * (255u - sa);
            const auto channel = [&](unsigned s, unsigned d) {
                return Uint8((s * sa * 255u + d * da * (255u - sa) + out / 2) / out);
            };
            to[x] = SDL_MapRGBA(target->format, channel(sr, dr), channel(sg, dg), channel(sb, db),
                                Uint8((out + 127) / 255));
        }
    }
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

SDL_Rect blit_centred(SDL_Surface* stamp, SDL_Surface* target, SDL_Point centre) {
    if (!stamp || !target || stamp->w < 1 || stamp->h < 1) {
        return {0, 0, 0, 0};
    }
    const long long left = static_cast<long long>(centre.x) - stamp->w / 2;
    const long long top = static_cast<long long>(centre.y) - stamp->h / 2;
    // Checked here in 64 bits: SDL's own clipping would overflow near the int limits.
    if (left >= target->w || top >= target->h || left + stamp->w <= 0 || top + stamp->h <= 0) {
        return {0, 0, 0, 0};
    }
    SDL_SetSurfaceBlendMode(stamp, SDL_BLENDMODE_BLEND);
    if (has_alpha(target) && target->format->BytesPerPixel == 4 && stamp->format->BytesPerPixel == 4)
        return blend_over(stamp, target, left, top);
    SDL_Rect where{int(left), int(top), stamp->w, stamp->h};
    if (SDL_BlitSurface(stamp, nullptr, target, &where) != 0 || rect_empty(where)) {
        return {0, 0, 0, 0};
    }
    return where;
}

}  // namespace vorlapad
