// Pixel operations on SDL surfaces. Every function clips to the surface and
// returns the rectangle it may have changed (clipped, possibly empty), so that
// callers can track what a stroke touched.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vorlapad {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A GTK channel (0.0 to 1.0) as a whole number, truncated toward zero.
std::uint8_t channel_from_real(double value);

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Rectangles with w or h of 0 are empty.
SDL_Rect rect_union(const SDL_Rect& a, const SDL_Rect& b);
bool rect_empty(const SDL_Rect& r);

SDL_Rect fill_rect(SDL_Surface* surface, SDL_Rect rect, Rgb colour);

// One-pixel line from a to b widened into runs of `width` pixels: vertical runs
// when |dx| > |dy|, else horizontal; odd widths centred, even widths with the
// extra pixel below or to the right. Width below 1 draws nothing.
SDL_Rect wide_line(SDL_Surface* surface, SDL_Point a, SDL_Point b, int width, Rgb colour);

// Cells of one colour each, row first; `at(row, column)`.
struct CellGrid {
    int width = 0;   // cells across
    int height = 0;  // cells down
    std::vector<Rgb> cells;

    CellGrid() = default;
    CellGrid(int width, int height, Rgb fill) : width(width), height(height), cells(std::size_t(width) * height, fill) {}
    Rgb& at(int row, int column) { return cells[std::size_t(row) * width + column]; }
    const Rgb& at(int row, int column) const { return cells[std::size_t(row) * width + column]; }
};

// Paints every cell as a pixel_size square from (0, 0); the strips beyond the
// last whole cell are left untouched.
void paint_cells(SDL_Surface* surface, const CellGrid& grid, int pixel_size);

// One-pixel grid lines at x = 0, pixel_size, ... and y = 0, pixel_size, ...
// across the whole surface.
void draw_grid_lines(SDL_Surface* surface, int pixel_size, Rgb colour);

// A copy of `source` in `format` with per-pixel alpha kept (ARGB8888 by default).
SurfacePtr convert_with_alpha(SDL_Surface* source, Uint32 format = SDL_PIXELFORMAT_ARGB8888);

// Nearest-neighbour scale to exactly width x height, aspect ratio not kept.
SurfacePtr scale_nearest(SDL_Surface* source, int width, int height);

// Multiplies each colour channel by colour / 255; alpha unchanged.
void tint(SDL_Surface* surface, Rgb colour);

// Rotates counter-clockwise by whole degrees into a surface enlarged to the
// rotated bounding box; added corners are fully transparent.
SurfacePtr rotate_degrees(SDL_Surface* source, int degrees);

// Fills the whole surface (its alpha included) with an opaque colour.
void fill_opaque(SDL_Surface* surface, Rgb colour);

// Alpha-blends `stamp` onto `target` with its top-left at (x - w/2, y - h/2),
// halves rounded down.
SDL_Rect blit_centred(SDL_Surface* stamp, SDL_Surface* target, SDL_Point centre);

}  // namespace vorlapad
