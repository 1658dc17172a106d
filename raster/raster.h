// Pixel operations on SDL surfaces. Every function clips to the surface and
// returns the rectangle it may have changed (clipped, possibly empty), so that
// callers can track what a stroke touched.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorlapad {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// "#rrggbb", lower case.
std::string colour_text(Rgb colour);

// A GTK channel (0.0 to 1.0) as a whole number, truncated toward zero.
std::uint8_t channel_from_real(double value);

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Largest side of a picture, made or opened: X11 cannot make larger windows
// anyway, and a bigger picture with its undo copy would not fit in memory.
inline constexpr int kMaxPictureSide = 16384;
// Most pixels of a picture, made or opened (256 MiB as 32-bit pixels): one
// limit for both, so that whatever the program makes it can open again.
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t(1) << 26;

// Rectangles with w or h of 0 are empty.
inline constexpr SDL_Rect kNoRect{0, 0, 0, 0};
SDL_Rect rect_union(const SDL_Rect& a, const SDL_Rect& b);
SDL_Rect rect_intersection(const SDL_Rect& a, const SDL_Rect& b);  // kNoRect when they do not meet
bool rect_empty(const SDL_Rect& r);

SDL_Rect fill_rect(SDL_Surface* surface, SDL_Rect rect, Rgb colour);

// One-pixel line from a to b widened into runs of `width` pixels: vertical runs
// when |dx| > |dy|, else horizontal; odd widths centred, even widths with the
// extra pixel below or to the right. Width below 1 draws nothing.
// The one-pixel line takes, at each step along the longer axis, the offset
// along the shorter one rounded half up (both end points included). A line of
// zero length has |dx| <= |dy|, so it is one horizontal run at the point.
// Only the steps that fall on the surface are visited, so far-away end points
// cost nothing.
SDL_Rect wide_line(SDL_Surface* surface, SDL_Point a, SDL_Point b, int width, Rgb colour);

// A transparent picture's eraser: the pixels fill_rect and wide_line would
// paint become fully transparent (every byte 0). Only on a surface with alpha;
// elsewhere nothing changes.
SDL_Rect erase_rect(SDL_Surface* surface, SDL_Rect rect);
SDL_Rect erase_line(SDL_Surface* surface, SDL_Point a, SDL_Point b, int width);

// One cell: its colour and alpha, R G B A in memory. A colour alone makes an
// opaque cell; in a transparent picture an empty cell is kEmptyCell.
struct Cell {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    Cell() = default;
    constexpr Cell(Rgb colour, std::uint8_t alpha = 255) : r(colour.r), g(colour.g), b(colour.b), a(alpha) {}
    constexpr Cell(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) : r(r), g(g), b(b), a(a) {}
    constexpr Rgb rgb() const { return {r, g, b}; }
    friend bool operator==(const Cell&, const Cell&) = default;
};
// Transparent, and 0 in every byte as a transparent pixel is.
inline constexpr Cell kEmptyCell{Rgb{0, 0, 0}, 0};

// Cells of one colour each, row first; `at(row, column)`.
struct CellGrid {
    int width = 0;   // cells across
    int height = 0;  // cells down
    std::vector<Cell> cells;

    CellGrid() = default;
    CellGrid(int width, int height, Cell fill)
        : width(width), height(height), cells(std::size_t(width) * height, fill) {}
    Cell& at(int row, int column) { return cells[std::size_t(row) * width + column]; }
    const Cell& at(int row, int column) const { return cells[std::size_t(row) * width + column]; }
};

// Paints every cell as a pixel_size square from (0, 0); the strips beyond the
// last whole cell are left untouched, and so are cells that do not fit the
// surface. Writes rows directly on 32-bit surfaces.
void paint_cells(SDL_Surface* surface, const CellGrid& grid, int pixel_size);
// The same for the cells in `cells` only (x and w count columns, y and h rows).
void paint_cells(SDL_Surface* surface, const CellGrid& grid, int pixel_size, SDL_Rect cells);

// One-pixel grid lines at x = 0, pixel_size, ... and y = 0, pixel_size, ...
// across the whole surface.
void draw_grid_lines(SDL_Surface* surface, int pixel_size, Rgb colour);
// The same lines, only where they cross `clip` (pixels).
void draw_grid_lines(SDL_Surface* surface, int pixel_size, Rgb colour, SDL_Rect clip);

// Fills the 4-connected region of exactly the colour at `seed` with `colour`
// and returns its bounding box. Iterative span fill: the runs of a row wait
// in a queue, never single pixels, and no recursion; taken oldest first, so
// that the queue holds about a row's runs even on a dotted pattern, where a
// stack grew to a run for every few pixels of the picture. Nothing changes
// (empty result) when the seed is off the surface or already has the colour.
// 32-bit surfaces only; padding bits are neither compared nor changed. On a
// surface with alpha the region is of exactly one RGBA value and becomes the
// opaque colour. `most_waiting`, when given, receives the most runs that
// waited at once.
SDL_Rect flood_fill(SDL_Surface* surface, SDL_Point seed, Rgb colour, std::size_t* most_waiting = nullptr);
// The same region made fully transparent; only on a surface with alpha.
SDL_Rect flood_erase(SDL_Surface* surface, SDL_Point seed);
// The same on cells: `seed` and the result count columns and rows.
SDL_Rect flood_fill(CellGrid& grid, SDL_Point seed, Cell colour, std::size_t* most_waiting = nullptr);

// A copy of `source` in `format` with per-pixel alpha kept (ARGB8888 by default).
// A format without alpha is widened to its 32-bit variant with alpha in the
// spare byte (RGB888 -> ARGB8888, BGR888 -> ABGR8888), else ARGB8888.
// Sources without alpha come out opaque. The copy blends when blitted.
//
// The functions below that return a SurfacePtr return null for a null source
// and for sizes below 1; callers treat null as nothing to paint. Their results
// have 32-bit pixels with alpha: the source's format when it already is such a
// format, else ARGB8888.
SurfacePtr convert_with_alpha(SDL_Surface* source, Uint32 format = SDL_PIXELFORMAT_ARGB8888);

// Nearest-neighbour scale to exactly width x height, aspect ratio not kept:
// each target pixel centre samples the source pixel under it. Alpha is kept.
SurfacePtr scale_nearest(SDL_Surface* source, int width, int height);

// Multiplies each colour channel by colour / 255, truncated (c * k / 255);
// alpha unchanged. White tinted by a colour is that colour.
void tint(SDL_Surface* surface, Rgb colour);

// Rotates counter-clockwise by whole degrees into a surface enlarged to the
// rotated bounding box; added corners are fully transparent. No smoothing:
// each target pixel centre samples the source pixel under it. Multiples of 90
// are exact permutations (0 and 360 give an identical copy).
SurfacePtr rotate_degrees(SDL_Surface* source, int degrees);

// Fills the whole surface (its alpha included) with an opaque colour.
void fill_opaque(SDL_Surface* surface, Rgb colour);

// Alpha-blends `stamp` onto `target` with its top-left at (x - w/2, y - h/2),
// halves rounded down. Sets the stamp's blend mode to blending.
SDL_Rect blit_centred(SDL_Surface* stamp, SDL_Surface* target, SDL_Point centre);

}  // namespace vorlapad
