// Starting a project from an opened picture: composed over the background
// colour for an opaque project, kept exactly for a transparent one; and the
// picture's bytes as export writes them.
#pragma once

#include "raster/raster.h"

#include <cstdint>
#include <span>
#include <vector>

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

// The same for a transparent picture: each cell takes the RGBA of the pixel at
// its centre exactly; cells outside the picture are empty.
CellGrid sample_cells_exact(SDL_Surface* picture, int columns, int rows, int pixel_size);

// Any pixel of `picture` (ARGB8888) that is not fully opaque.
bool has_transparency(SDL_Surface* picture);

// Puts `picture` (ARGB8888) into `target` (ARGB8888) from the top-left, every
// RGBA value kept exactly; where the picture is smaller, `target` becomes
// fully transparent, where larger the picture is cut.
void copy_exact(SDL_Surface* target, SDL_Surface* picture);

// The pixels of a 32-bit surface as packed rows of RGBA bytes (alpha 255 for
// a format without alpha).
std::vector<std::uint8_t> rgba_bytes(SDL_Surface* surface);

// RGBA bytes composed over an opaque background, as RGB bytes: for the file
// formats that keep no alpha.
std::vector<std::uint8_t> compose_rgba(std::span<const std::uint8_t> rgba, Rgb background);

}  // namespace vorlapad
