// Starting a project from an opened picture: the picture is composed over the
// background colour, so a project always starts opaque.
#pragma once

#include "raster/raster.h"

namespace vorlapad {

// One picture pixel over an opaque background, each channel rounded to nearest:
// (p * a + b * (255 - a) + 127) / 255.
Rgb over_background(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a, Rgb background);

// Fills the whole of `target` with `picture` (ARGB8888) composed over
// `background`, its top-left at (0, 0): where the picture is larger it is cut,
// where it is smaller the background shows. Any target format; one row of
// scratch memory.
void compose_over(SDL_Surface* target, SDL_Surface* picture, Rgb background);

// Cells of pixel_size squares from (0, 0), each taking the composed colour of
// the picture's pixel at its centre (x * size + size / 2, y * size + size / 2),
// or the background where that is outside the picture. A grid painted with
// paint_cells and sampled again gives the same cells.
CellGrid sample_cells(SDL_Surface* picture, int columns, int rows, int pixel_size, Rgb background);

}  // namespace vorlapad
