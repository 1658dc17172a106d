// Raster-test helpers beyond tests/support: pictures painted from rows, whole-surface
// matches and bounding boxes of one colour.
#pragma once

#include "support/pixels.h"

#include <algorithm>
#include <string>

namespace vorlapad::test {

using Picture = Rows;

// A surface painted from a picture, one palette colour per character.
inline SurfacePtr from_picture(const Picture& picture, const Palette& palette,
                               Uint32 format = SDL_PIXELFORMAT_ARGB8888) {
    SurfacePtr s = make_surface(picture.empty() ? 0 : int(picture[0].size()), int(picture.size()), format);
    for (int y = 0; s && y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) set_pixel(s.get(), x, y, palette.at(picture[std::size_t(y)][std::size_t(x)]));
    return s;
}

// The picture placed at `origin`; every pixel of the surface outside it must be
// the palette's '0'.
inline testing::AssertionResult shows(SDL_Surface* s, const Picture& picture, const Palette& palette,
                                      SDL_Point origin = {0, 0}) {
    Picture expected(std::size_t(s->h), std::string(std::size_t(s->w), '0'));
    for (std::size_t row = 0; row < picture.size(); ++row) {
        for (std::size_t col = 0; col < picture[row].size(); ++col) {
            const long long x = origin.x + static_cast<long long>(col), y = origin.y + static_cast<long long>(row);
            if (x < 0 || y < 0 || x >= s->w || y >= s->h)
                return testing::AssertionFailure() << "picture reaches outside the surface";
            expected[std::size_t(y)][std::size_t(x)] = picture[row][col];
        }
    }
    return same_rows(expected, render(s, palette));
}

// Smallest rectangle holding every pixel of `colour`; empty when there is none.
inline SDL_Rect bounding_box(SDL_Surface* s, Rgba colour) {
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
    if (x1 < 0) return {0, 0, 0, 0};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

inline Picture transpose(const Picture& picture) {
    Picture out(picture.empty() ? 0 : picture[0].size(), std::string(picture.size(), ' '));
    for (std::size_t y = 0; y < picture.size(); ++y)
        for (std::size_t x = 0; x < picture[y].size(); ++x) out[x][y] = picture[y][x];
    return out;
}

inline const char* format_name(Uint32 format) { return SDL_GetPixelFormatName(format); }

}  // namespace vorlapad::test
