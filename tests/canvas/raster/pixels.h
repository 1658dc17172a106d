// Off-screen surfaces and pictures written as strings, for exact pixel checks.
#pragma once

#include "canvas/raster/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// Lets tests compare surfaces pixel by pixel and write what they expect as rows of characters.
// Surfaces are made and filled here, read back through the colour conversion of their own format,
// and turned into strings by looking each colour up in a palette; the comparison then works on
// those strings. This operator and the printer after it sit outside the namespace because SDL_Rect
// is a global type, and argument lookup from the standard library and GoogleTest searches only
// there.
inline bool operator==(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

inline void PrintTo(const SDL_Rect& r, std::ostream* out) {
    *out << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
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

// The pitch counts bytes and may include padding, so rows are stepped by it and not by width.
// Nothing is bounds-checked: x and y must lie inside the surface.
inline Uint8* address(SDL_Surface* s, int x, int y) {
    return static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
}

// Reads the raw value at the format's own width, then lets SDL expand it to 8 bits a channel.
// Formats without alpha read back as 255.
inline Rgba pixel_at(SDL_Surface* s, int x, int y) {
    const Uint8* p = address(s, x, y);
    Uint32 raw = 0;
    switch (s->format->BytesPerPixel) {
        case 1:
            raw = *p;
            break;
        case 2:
            raw = *reinterpret_cast<const Uint16*>(p);
            break;
        case 3:
            // No 3-byte integer type exists, so the value is put together with the first byte
            // lowest: bytes 1, 2, 3 give 0x030201.
            raw = Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16;
            break;
        default:
            raw = *reinterpret_cast<const Uint32*>(p);
            break;
    }
    Rgba c;
    SDL_GetRGBA(raw, s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

// Filling a 1 by 1 rectangle leaves the pixel width to SDL, and a position outside the surface's
// clip rectangle changes nothing.
inline void set_pixel(SDL_Surface* s, int x, int y, Rgba c) {
    const Uint32 raw = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
    SDL_Rect one{x, y, 1, 1};
    SDL_FillRect(s, &one, raw);
}

// Returns null when SDL cannot create the surface, so the fill is skipped then.
inline SurfacePtr make_surface(int w, int h, Uint32 format = SDL_PIXELFORMAT_ARGB8888, Rgba fill = {0, 0, 0, 0}) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, SDL_BITSPERPIXEL(format), format));
    if (s) {
        SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, fill.r, fill.g, fill.b, fill.a));
    }
    return s;
}

using Palette = std::map<char, Rgba>;
using Picture = std::vector<std::string>;

// The surface drawn as characters of the palette, '?' for any other colour.
inline Picture render(SDL_Surface* s, const Palette& palette) {
    Picture out;
    for (int y = 0; y < s->h; ++y) {
        std::string row;
        for (int x = 0; x < s->w; ++x) {
            char shown = '?';
            // The map is walked in character order, so if two characters share a colour the lower
            // one is shown.
            for (const auto& [ch, colour] : palette) {
                if (pixel_at(s, x, y) == colour) {
                    shown = ch;
                    break;
                }
            }
            row += shown;
        }
        out.push_back(row);
    }
    return out;
}

// A surface painted from a picture, one palette colour per character.
inline SurfacePtr from_picture(const Picture& picture, const Palette& palette,
                               Uint32 format = SDL_PIXELFORMAT_ARGB8888) {
    // The first row sets the width, so no later row may be shorter; an empty picture asks for a 0
    // by 0 surface.
    SurfacePtr s = make_surface(picture.empty() ? 0 : int(picture[0].size()), int(picture.size()), format);
    for (int y = 0; s && y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            // A character not in the palette throws from at().
            set_pixel(s.get(), x, y, palette.at(picture[std::size_t(y)][std::size_t(x)]));
        }
    }
    return s;
}

// The picture placed at `origin`; every pixel of the surface outside it must be
// the palette's '0'.
inline testing::AssertionResult shows(SDL_Surface* s, const Picture& picture, const Palette& palette,
                                      SDL_Point origin = {0, 0}) {
    // Starting from all '0' makes an empty picture mean that the whole surface must be background.
    Picture expected(std::size_t(s->h), std::string(std::size_t(s->w), '0'));
    for (std::size_t row = 0; row < picture.size(); ++row) {
        for (std::size_t col = 0; col < picture[row].size(); ++col) {
            // Widened before adding, so a large origin cannot overflow int ahead of the bounds
            // check.
            const long long x = origin.x + static_cast<long long>(col), y = origin.y + static_cast<long long>(row);
            if (x < 0 || y < 0 || x >= s->w || y >= s->h) {
                return testing::AssertionFailure() << "picture reaches outside the surface";
            }
            expected[std::size_t(y)][std::size_t(x)] = picture[row][col];
        }
    }
    const Picture actual = render(s, palette);
    if (actual == expected) {
        return testing::AssertionSuccess();
    }
    std::ostringstream out;
    out << "expected | actual\n";
    for (std::size_t y = 0; y < actual.size(); ++y) {
        // Rows that differ are marked with '<' at the end.
        out << expected[y] << " | " << actual[y] << (expected[y] == actual[y] ? "" : "  <") << "\n";
    }
    return testing::AssertionFailure() << out.str();
}

// Smallest rectangle holding every pixel of `colour`; empty when there is none.
inline SDL_Rect bounding_box(SDL_Surface* s, Rgba colour) {
    // Starts inside out, so the first match sets all four edges and x1 stays -1 when nothing
    // matches.
    int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            if (pixel_at(s, x, y) == colour) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) {
        return {0, 0, 0, 0};
    }
    // The edges are inclusive, hence the + 1: matches at (2, 3) and (5, 4) give {2, 3, 4, 2}.
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Swaps rows and columns: "abc", "def" becomes "ad", "be", "cf". No row may be longer than the
// first, which sets the number of rows in the result.
inline Picture transpose(const Picture& picture) {
    Picture out(picture.empty() ? 0 : picture[0].size(), std::string(picture.size(), ' '));
    for (std::size_t y = 0; y < picture.size(); ++y) {
        for (std::size_t x = 0; x < picture[y].size(); ++x) {
            out[x][y] = picture[y][x];
        }
    }
    return out;
}

// SDL's names begin with the 16 characters "SDL_PIXELFORMAT_", which a caller can cut off to get a
// short test name.
inline const char* format_name(Uint32 format) { return SDL_GetPixelFormatName(format); }

}  // namespace vorlapad::test
