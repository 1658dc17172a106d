// What a tool draws over the picture without changing it (a rubber band, a
// selection outline, a shape not yet drawn): shapes in picture coordinates,
// which the window maps onto its own pixels at any zoom. Export, undo, the
// picker and the reduced copies never see them.
#pragma once

#include "raster/raster.h"
#include "raster/shapes.h"

#include <SDL.h>

#include <span>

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
};

}  // namespace vorlapad
