// Rectangles and ellipses dragged from one corner to the opposite one, as runs
// of pixels (or cells) row by row, so that the picture, the cell grid and a
// preview all take the same pixels.
#pragma once

#include "raster/raster.h"

#include <SDL.h>

#include <vector>

namespace vorlapad {

enum class Shape { Rectangle, Ellipse };

// Pixels x0 to x1 (both included) of row y.
struct Span {
    int y = 0, x0 = 0, x1 = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

// Ellipses wider or taller than this draw nothing: no drag on a picture of
// the largest size goes so far, and the shape is worked out whole.
inline constexpr long long kMaxEllipseSide = 4LL * kMaxPictureSide;

// The pixels of `shape` in the box whose corners are `a` and `b` (in either
// order, both part of it), the parts inside `clip` only: rows top down, runs
// left to right, no pixel twice. Filled covers the whole shape; otherwise the
// outline is `pen` pixels thick inside the box, so that its outer edge runs
// through both corners (a pen below 1 draws nothing). At pen 1 the outline is
// the shape's pixels with a side outside it: one pixel wide and 8-connected.
// A box 1 or 2 wide or high is a line or two.
std::vector<Span> shape_spans(Shape shape, SDL_Point a, SDL_Point b, int pen, bool filled, SDL_Rect clip);

// Pixels x0 to x1 of rows y0 to y1 (all included): runs alike on successive rows.
struct Band {
    int y0 = 0, y1 = 0, x0 = 0, x1 = 0;
    friend bool operator==(const Band&, const Band&) = default;
};

// The pixels of shape_spans(), with successive rows that have the same runs
// as one band each (a rectangle's sides are two bands, whatever their
// height), into `out` (cleared; its storage kept for the next call).
void shape_bands(Shape shape, SDL_Point a, SDL_Point b, int pen, bool filled, SDL_Rect clip, std::vector<Band>& out);

// Paints the runs (clipped) and returns the rectangle they touched; for
// cells, x counts columns and y rows.
SDL_Rect paint_spans(SDL_Surface* surface, const std::vector<Span>& spans, Rgb colour);
SDL_Rect paint_spans(CellGrid& grid, const std::vector<Span>& spans, Cell colour);

SDL_Rect draw_shape(SDL_Surface* surface, Shape shape, SDL_Point a, SDL_Point b, int pen, bool filled, Rgb colour);
SDL_Rect draw_shape(CellGrid& grid, Shape shape, SDL_Point a, SDL_Point b, int pen, bool filled, Cell colour);

// A few rectangles that together hold every run, for a preview that redraws
// only where an outline was and is: neighbouring rows share a rectangle
// while it stays at most twice the pixels it holds plus `waste`. The
// rectangles of a filled shape's runs make one box.
std::vector<SDL_Rect> cover_rects(const std::vector<Span>& spans, long long waste = 1024);

}  // namespace vorlapad
