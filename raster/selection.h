// Rectangles a person selects and the pieces of picture moved with them: the
// geometry of a selection (corners both included, clipped, whole cells in
// grid mode) and the plain row copies that lift a piece, show it and put it
// down. Pieces and pictures share one 32-bit format, so a copy is a memcpy a row.
#pragma once

#include "raster/raster.h"

#include <SDL.h>

namespace vorlapad {

// The pixels from `from` to `to`, both corners included whichever way the
// drag went, clipped to a picture of `size`; empty when none of it is on the picture.
SDL_Rect selection_between(SDL_Point from, SDL_Point to, SDL_Point size);

// The whole cells (squares of `cell` pixels from (0, 0)) that `pixels` touches,
// as pixels, within the grid of `columns` × `rows` cells; empty when it touches none.
SDL_Rect snap_to_cells(SDL_Rect pixels, int cell, int columns, int rows);

// Copies the pixels of `area` in `from` to `to` with the area's top-left at
// `at`, clipped to both surfaces; they must have the same 32-bit format.
// Answers the rectangle of `to` written.
SDL_Rect copy_area(SDL_Surface* from, SDL_Rect area, SDL_Surface* to, SDL_Point at);

// A new surface of `from`'s format holding `area` (clipped to it); null when
// the area is off the surface or no memory is had.
SurfacePtr cut_out(SDL_Surface* from, SDL_Rect area);

// Grid mode: every cell whose centre (column * cell + cell / 2, likewise down)
// falls on `piece` placed with its top-left at `at` takes the piece's pixel
// there, as an opened picture is sampled. Answers the cells set (columns and rows).
SDL_Rect sample_into_cells(CellGrid& grid, int cell, SDL_Surface* piece, SDL_Point at);

}  // namespace vorlapad
