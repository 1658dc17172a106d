// Pixel reads and pictures written as rows of characters, for exact checks on
// SDL surfaces (the raster functions, the sheet, the window).
#pragma once

#include "raster/raster.h"
#include "raster/surface_lock.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// Found by argument-dependent lookup: SDL_Rect lives in the global namespace.
inline bool operator==(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
inline void PrintTo(const SDL_Rect& r, std::ostream* out) {
    *out << "{" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << "}";
}

namespace vorlapad::test {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

inline void PrintTo(const Rgba& c, std::ostream* out) {
    *out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

inline Rgba opaque(Rgb c) { return {c.r, c.g, c.b, 255}; }

inline Rgba pixel_at(SDL_Surface* s, int x, int y) {
    SurfaceLock lock(s);
    const int bytes = s->format->BytesPerPixel;
    const auto* p = static_cast<const std::uint8_t*>(s->pixels) + std::size_t(y) * s->pitch + std::size_t(x) * bytes;
    Uint32 raw = 0;
    // Little-endian hosts only, like the program's own 32-bit row writes.
    std::memcpy(&raw, p, std::size_t(bytes));
    Rgba c;
    SDL_GetRGBA(raw, s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

inline Rgb rgb_at(SDL_Surface* s, int x, int y) {
    const Rgba c = pixel_at(s, x, y);
    return {c.r, c.g, c.b};
}

inline void set_pixel(SDL_Surface* s, int x, int y, Rgba c) {
    SDL_Rect one{x, y, 1, 1};
    SDL_FillRect(s, &one, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
}

inline SurfacePtr make_surface(int w, int h, Uint32 format = SDL_PIXELFORMAT_ARGB8888, Rgba fill = {0, 0, 0, 0}) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, SDL_BITSPERPIXEL(format), format));
    if (s) SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, fill.r, fill.g, fill.b, fill.a));
    return s;
}

// The raw pixel bytes of a region, for exact comparisons.
inline std::vector<std::uint8_t> region_bytes(SDL_Surface* s, SDL_Rect r) {
    std::vector<std::uint8_t> bytes;
    const int bpp = s->format->BytesPerPixel;
    SurfaceLock lock(s);
    for (int y = r.y; y < r.y + r.h; ++y) {
        const auto* row =
            static_cast<const std::uint8_t*>(s->pixels) + std::size_t(y) * s->pitch + std::size_t(r.x) * bpp;
        bytes.insert(bytes.end(), row, row + std::size_t(r.w) * bpp);
    }
    return bytes;
}

inline std::vector<std::uint8_t> all_bytes(SDL_Surface* s) { return region_bytes(s, SDL_Rect{0, 0, s->w, s->h}); }

using Palette = std::map<char, Rgba>;
using Rows = std::vector<std::string>;

// The rectangle at `origin` drawn as characters of the palette, '?' for any other colour.
inline Rows render(SDL_Surface* s, const Palette& palette, SDL_Rect area) {
    Rows out;
    for (int y = area.y; y < area.y + area.h; ++y) {
        std::string row;
        for (int x = area.x; x < area.x + area.w; ++x) {
            char shown = '?';
            for (const auto& [ch, colour] : palette)
                if (pixel_at(s, x, y) == colour) {
                    shown = ch;
                    break;
                }
            row += shown;
        }
        out.push_back(row);
    }
    return out;
}

inline Rows render(SDL_Surface* s, const Palette& palette) { return render(s, palette, SDL_Rect{0, 0, s->w, s->h}); }

inline testing::AssertionResult same_rows(const Rows& expected, const Rows& actual) {
    if (actual == expected) return testing::AssertionSuccess();
    std::ostringstream out;
    out << "expected | actual\n";
    for (std::size_t y = 0; y < actual.size() && y < expected.size(); ++y)
        out << expected[y] << " | " << actual[y] << (expected[y] == actual[y] ? "" : "  <") << "\n";
    return testing::AssertionFailure() << out.str();
}

// The rows placed at `origin`; the rest of the surface is not looked at.
inline testing::AssertionResult shows_at(SDL_Surface* s, SDL_Point origin, const Rows& rows, const Palette& palette) {
    const int w = rows.empty() ? 0 : int(rows[0].size());
    const SDL_Rect area{origin.x, origin.y, w, int(rows.size())};
    if (area.x < 0 || area.y < 0 || area.x + area.w > s->w || area.y + area.h > s->h)
        return testing::AssertionFailure() << "rows reach outside the surface";
    return same_rows(rows, render(s, palette, area));
}

}  // namespace vorlapad::test
