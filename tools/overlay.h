// What a tool draws over the picture without changing it (a rubber band, a
// selection outline): shapes in picture coordinates, which the window maps
// onto its own pixels at any zoom. Export, undo, the picker and the reduced
// copies never see them.
#pragma once

#include "raster/raster.h"

#include <SDL.h>

namespace vorlapad {

class OverlayPainter {
public:
    virtual ~OverlayPainter() = default;
    // A one-pixel line between the centres of two picture pixels.
    virtual void line(SDL_Point from, SDL_Point to, Rgb colour) = 0;
    // The outline of picture pixels `rect`.
    virtual void outline(SDL_Rect rect, Rgb colour) = 0;
};

}  // namespace vorlapad
