// A canvas on SDL's dummy video driver, and pointer events queued for it, for
// the benchmarks that go through the window's event loop.
#pragma once

#include "canvas/canvas.h"

#include <SDL.h>

#include <cstdlib>
#include <memory>

namespace vorlapad {

inline std::unique_ptr<Canvas> open_canvas(int width, int height, bool grid, int cell) {
    // Before the canvas initialises SDL, so that no real display is needed.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    return Canvas::open(CanvasSettings{"bench", width, height, {255, 255, 255}, grid, cell, {90, 90, 90}},
                        CanvasHooks{})
        .value();
}

inline void push_mouse(Uint32 type, SDL_Point at) {
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
        event.motion.x = at.x;
        event.motion.y = at.y;
    } else {
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = at.x;
        event.button.y = at.y;
    }
    SDL_PushEvent(&event);
}

}  // namespace vorlapad
