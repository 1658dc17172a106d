// Operations on the picture as a whole: turns and mirrors, a new canvas size
// around an anchor, and scaling. Those that make a picture of another size
// return it (or why not); those that work in place return the rectangle they
// changed. Surfaces keep their pixel format; cell grids are handled alike, a
// cell standing for a pixel. A new picture must be at least 1 x 1, at most
// kMaxPictureSide a side and kMaxPicturePixels in all; the error of a refusal
// is for the user.
#pragma once

#include "platform/result.h"
#include "raster/raster.h"

#include <SDL.h>

#include <cstdint>

namespace vorlapad {

enum class Turn { Left90, Right90, Half, FlipHorizontal, FlipVertical };

// The turns that keep the size, and so can work in place.
enum class Mirror { Horizontal, Vertical, Both };

// A copy of `area` of the surface (the whole of it by default) turned or
// mirrored; the quarter turns swap width and height. 32-bit surfaces only.
Result<SurfacePtr> turned(SDL_Surface* source, Turn turn);
Result<SurfacePtr> turned(SDL_Surface* source, SDL_Rect area, Turn turn);
Result<CellGrid> turned(const CellGrid& grid, Turn turn);

// Mirrors `area` where it lies (clipped to the surface or grid; x and w count
// columns, y and h rows for cells). Both is the half turn.
SDL_Rect mirror(SDL_Surface* surface, SDL_Rect area, Mirror how);
SDL_Rect mirror(CellGrid& grid, SDL_Rect area, Mirror how);

// Where `area` lies once turned about its centre: a quarter turn swaps its
// width and height and moves it by half their difference, in whole `unit`s
// and toward zero, so that the reverse turn gives the place back exactly.
SDL_Rect turned_place(SDL_Rect area, Turn turn, int unit = 1);

// Turns or mirrors `area` (clipped to the surface or grid) about its centre
// where it lies. A quarter turn of an oblong leaves what it no longer covers
// filled with `colour` and `alpha` (or `fill`), and is clipped to the surface
// or grid. Answers the rectangle changed, or why nothing was (no memory).
Result<SDL_Rect> turn_in_place(SDL_Surface* surface, SDL_Rect area, Turn turn, Rgb colour, std::uint8_t alpha = 255);
Result<SDL_Rect> turn_in_place(CellGrid& grid, SDL_Rect area, Turn turn, Cell fill);

// Where the old picture sits on a canvas of a new size.
enum class Anchor { TopLeft, Top, TopRight, Left, Centre, Right, BottomLeft, Bottom, BottomRight };

// Top-left corner of the old picture on the new canvas; negative where the
// new canvas cuts it. Where the middle falls between two pixels the old
// picture leans up and to the left, whether the canvas grows or shrinks, so
// that shrinking back by the same anchor gives the old picture again.
SDL_Point anchor_offset(int old_width, int old_height, int new_width, int new_height, Anchor anchor);

// The picture on a canvas of width x height placed by `anchor`; the new area
// takes `colour` with `alpha` (ignored by formats without alpha), or the
// cell `colour` (kEmptyCell for empty cells).
Result<SurfacePtr> resize_canvas(SDL_Surface* source, int width, int height, Anchor anchor, Rgb colour,
                                 std::uint8_t alpha = 255);
Result<CellGrid> resize_canvas(const CellGrid& grid, int columns, int rows, Anchor anchor, Cell colour);

enum class Scaling {
    // Each new pixel takes the old pixel under its centre: pixel art stays crisp.
    Nearest,
    // Each axis on its own: shrinking averages the old pixels a new one covers
    // (weighted by how much of each it covers), enlarging blends the two
    // nearest (bilinear).
    Smooth,
};

// The picture scaled to exactly width x height. Smooth needs 8-bit channels
// (every format the program makes); each 8-bit channel, alpha included, is
// filtered on its own.
Result<SurfacePtr> scale_picture(SDL_Surface* source, int width, int height, Scaling scaling);
Result<CellGrid> scale_cells(const CellGrid& grid, int columns, int rows, Scaling scaling);

}  // namespace vorlapad
