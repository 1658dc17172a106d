// What a tool draws over the picture without changing it (a rubber band, a
// selection outline, a shape not yet drawn): shapes in picture coordinates,
// which the window maps onto its own pixels at any zoom. Export, undo, the
// picker and the reduced copies never see them.
#pragma once

#include "raster/raster.h"
#include "raster/shapes.h"

#include <SDL.h>

#include <algorithm>

#include <span>
#include <vector>

namespace vorlapad {

class OverlayPainter {
public:
    virtual ~OverlayPainter() = default;
    // A one-pixel line between the centres of two picture pixels.
    virtual void line(SDL_Point from, SDL_Point to, Rgb colour) = 0;
    // The outline of picture pixels `rect`.
    virtual void outline(SDL_Rect rect, Rgb colour) = 0;
    // Picture pixels in runs, as they would be painted (a shape's preview).
    virtual void runs(std::span<const Span> runs, Rgb colour) = 0;
    // The same as bands; by default their rows as runs.
    virtual void bands(std::span<const Band> bands, Rgb colour) {
        std::vector<Span> rows;
        for (const Band& band : bands)
            for (int y = band.y0; y <= band.y1; ++y) rows.push_back({y, band.x0, band.x1});
        std::stable_sort(rows.begin(), rows.end(), [](const Span& a, const Span& b) { return a.y < b.y; });
        runs(rows, colour);
    }
    // Bands that the release will make transparent, shown as the window
    // shows a transparent picture's empty pixels; by default in the
    // checkerboard's light grey.
    virtual void cleared_bands(std::span<const Band> bands) { this->bands(bands, Rgb{255, 255, 255}); }
    // The picture pixels that show: what lies outside need not be drawn.
    virtual SDL_Rect in_sight() const { return SDL_Rect{-(1 << 29), -(1 << 29), 1 << 30, 1 << 30}; }
};

}  // namespace vorlapad
