/*
 * Turns a dragged selection into clipped rectangles and moves the pixels inside them. Two pointer
 * positions become a pixel rectangle, which can be widened to whole cells. Its pixels can then be
 * lifted into a new surface and put back, either pixel for pixel or as one sampled colour per cell
 * of a grid. An empty result means nothing was selected or written.
 */
#include "raster/selection.h"

#include "raster/surface_lock.h"

#include <algorithm>
#include <cstring>

namespace vorlapad {

// Both end points belong to the selection, so a drag from (5, 3) to (2, 3) gives x 2, width 4,
// height 1, and a click without movement selects one pixel.
SDL_Rect selection_between(SDL_Point from, SDL_Point to, SDL_Point size) {
    const int left = std::min(from.x, to.x), right = std::max(from.x, to.x);
    const int top = std::min(from.y, to.y), bottom = std::max(from.y, to.y);
    // In 64 bits: a pointer far off the window must not wrap the width.
    const long long w = (long long)right - left + 1, h = (long long)bottom - top + 1;
    const int x0 = std::max(left, 0), y0 = std::max(top, 0);
    const long long x1 = std::min<long long>((long long)left + w, size.x);
    const long long y1 = std::min<long long>((long long)top + h, size.y);
    if (x1 <= x0 || y1 <= y0) return kNoRect;
    return SDL_Rect{x0, y0, int(x1 - x0), int(y1 - y0)};
}

// Grows the rectangle outward to every cell it touches, then limits it to the grid. With cells of
// 10, x 12 and width 9 end at pixel 20, so columns 1 and 2 are taken: x 10, width 20.
SDL_Rect snap_to_cells(SDL_Rect pixels, int cell, int columns, int rows) {
    if (cell < 1 || rect_empty(pixels)) return kNoRect;
    // Plain division rounds -3 / 10 to 0, which would make a rectangle wholly left of the grid
    // select column 0; rounding down gives -1 and the result is empty.
    const auto floor_div = [](long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    const long long first_column = std::max<long long>(floor_div(pixels.x, cell), 0);
    const long long first_row = std::max<long long>(floor_div(pixels.y, cell), 0);
    const long long last_column = std::min<long long>(floor_div((long long)pixels.x + pixels.w - 1, cell), columns - 1);
    const long long last_row = std::min<long long>(floor_div((long long)pixels.y + pixels.h - 1, cell), rows - 1);
    if (last_column < first_column || last_row < first_row) return kNoRect;
    return SDL_Rect{int(first_column * cell), int(first_row * cell), int((last_column - first_column + 1) * cell),
                    int((last_row - first_row + 1) * cell)};
}

// Copies raw 4-byte pixels without blending, so alpha replaces what was there. Both surfaces must
// share one format, as nothing is converted. The result is in the coordinates of `to`.
SDL_Rect copy_area(SDL_Surface* from, SDL_Rect area, SDL_Surface* to, SDL_Point at) {
    if (!from || !to || from->format->BytesPerPixel != 4 || from->format->format != to->format->format) return kNoRect;
    // Clipped to the source first, the destination moving with it, then to the destination.
    SDL_Rect source = rect_intersection(area, SDL_Rect{0, 0, from->w, from->h});
    if (rect_empty(source)) return kNoRect;
    SDL_Rect target{at.x + (source.x - area.x), at.y + (source.y - area.y), source.w, source.h};
    const SDL_Rect written = rect_intersection(target, SDL_Rect{0, 0, to->w, to->h});
    if (rect_empty(written)) return kNoRect;
    // What the destination cut off at its left or top is skipped in the source too: a target x of
    // -4 starts reading 4 pixels further right.
    source.x += written.x - target.x;
    source.y += written.y - target.y;
    SurfaceLock from_lock(from);
    SurfaceLock to_lock(to);
    const std::size_t row_bytes = std::size_t(written.w) * 4;
    for (int row = 0; row < written.h; ++row) {
        const auto* in = static_cast<const Uint8*>(from->pixels) + std::size_t(source.y + row) * from->pitch +
                         std::size_t(source.x) * 4;
        auto* out =
            static_cast<Uint8*>(to->pixels) + std::size_t(written.y + row) * to->pitch + std::size_t(written.x) * 4;
        std::memmove(out, in, row_bytes);
    }
    return written;
}

// The caller owns the piece, which is smaller than `area` where that overhangs the surface. Taking
// the source's format lets copy_area accept the pair.
SurfacePtr cut_out(SDL_Surface* from, SDL_Rect area) {
    if (!from) return nullptr;
    const SDL_Rect clipped = rect_intersection(area, SDL_Rect{0, 0, from->w, from->h});
    if (rect_empty(clipped)) return nullptr;
    SurfacePtr piece(SDL_CreateRGBSurfaceWithFormat(0, clipped.w, clipped.h, 32, from->format->format));
    if (!piece) return nullptr;
    copy_area(from, clipped, piece.get(), SDL_Point{0, 0});
    return piece;
}

SDL_Rect sample_into_cells(CellGrid& grid, int cell, SDL_Surface* piece, SDL_Point at) {
    if (!piece || cell < 1 || piece->format->BytesPerPixel != 4) return kNoRect;
    // The cells whose centres fall on the piece: c * cell + cell / 2 in [at.x, at.x + w).
    const auto first = [cell](long long start) {
        const long long shifted = start - cell / 2;
        return shifted <= 0 ? 0 : (shifted + cell - 1) / cell;
    };
    const long long c0 = first(at.x), r0 = first(at.y);
    const long long c1 = std::min<long long>(first((long long)at.x + piece->w), grid.width);
    const long long r1 = std::min<long long>(first((long long)at.y + piece->h), grid.height);
    if (c1 <= c0 || r1 <= r0) return kNoRect;
    SurfaceLock lock(piece);
    for (long long r = r0; r < r1; ++r) {
        const long long y = r * cell + cell / 2 - at.y;
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(piece->pixels) + std::size_t(y) * piece->pitch);
        for (long long c = c0; c < c1; ++c) {
            Cell& target = grid.at(int(r), int(c));
            // Transparent pixels overwrite the cell as well, alpha included.
            SDL_GetRGBA(row[c * cell + cell / 2 - at.x], piece->format, &target.r, &target.g, &target.b, &target.a);
        }
    }
    return SDL_Rect{int(c0), int(r0), int(c1 - c0), int(r1 - r0)};
}

}  // namespace vorlapad
