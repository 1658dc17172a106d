// Shared helpers for the canvas tests: a canvas on SDL's dummy video driver,
// pushed input events, and pixel reads.
#pragma once

#include "canvas/canvas.h"
#include "support/files.h"
#include "support/output.h"
#include "support/pixels.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vorlapad::testing_support {

struct CanvasParams {
    std::string name = "test";
    int width = 64;
    int height = 48;
    Rgb bg{255, 255, 255};
    bool grid = false;
    int cell = 1;
    Rgb grid_colour{0, 0, 0};
    CanvasHooks hooks;
};

inline constexpr Rgb kPen{40, 40, 40};

inline CanvasSettings settings_of(const CanvasParams& params) {
    return CanvasSettings{params.name, params.width, params.height,     params.bg,
                          params.grid, params.cell,  params.grid_colour};
}

// A sheet's settings in grid mode, grid lines in blue.
inline CanvasSettings grid_settings(int width, int height, int cell) {
    CanvasSettings settings{"test", width, height};
    settings.grid_mode = true;
    settings.cell_size = cell;
    settings.grid_colour = {0, 0, 200};
    return settings;
}

inline void use_dummy_video() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// A canvas on the dummy video driver; null, with the test failed, when none can be opened.
inline std::unique_ptr<Canvas> make_canvas(CanvasParams params = {}) {
    use_dummy_video();
    auto opened = Canvas::open(settings_of(params), params.hooks);
    if (!opened) {
        ADD_FAILURE() << opened.error();
        return nullptr;
    }
    return std::move(opened).value();
}

// A brush's properties.json holding the five keys a stamp reads.
inline std::string brush_properties(bool drawLine, int lineSize, bool useColour, bool rotate, int textureAmount) {
    auto flag = [](bool b) { return b ? "true" : "false"; };
    return std::string("{\"name\": \"Test\", \"drawLine\": ") + flag(drawLine) +
           ", \"lineSize\": " + std::to_string(lineSize) + ", \"useColour\": " + flag(useColour) +
           ", \"rotate\": " + flag(rotate) + ", \"textureAmount\": " + std::to_string(textureAmount) + "}";
}

inline Rgb pixel_at(SDL_Surface* surface, int x, int y) { return test::rgb_at(surface, x, y); }

inline void fill_surface(SDL_Surface* surface, Rgb colour) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, colour.r, colour.g, colour.b));
}

// The smallest rectangle holding every pixel that is not `background`; empty when none.
inline SDL_Rect changed_bounds(SDL_Surface* surface, Rgb background) {
    int left = surface->w, top = surface->h, right = -1, bottom = -1;
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x)
            if (!(pixel_at(surface, x, y) == background)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{left, top, right - left + 1, bottom - top + 1};
}

// Compares the pixels from (x0, y0) with a picture written as rows of
// characters, each character standing for the colour `legend` gives it.
inline void expect_pixels(SDL_Surface* surface, int x0, int y0, const std::vector<std::string>& rows,
                          const std::map<char, Rgb>& legend) {
    test::Palette palette;
    for (const auto& [ch, colour] : legend) palette[ch] = test::opaque(colour);
    EXPECT_TRUE(test::shows_at(surface, SDL_Point{x0, y0}, rows, palette));
}

inline void push_button(bool down, Uint8 button, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

inline void push_motion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

inline void push_key(SDL_Keycode sym, Uint16 mod, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
}

inline void push_ctrl_z() { push_key(SDLK_z, KMOD_LCTRL); }

// A whole stroke: press, motion through `points`, release.
inline void push_stroke(Uint8 button, SDL_Point from, const std::vector<SDL_Point>& points) {
    push_button(true, button, from.x, from.y);
    for (auto p : points) push_motion(p.x, p.y);
    push_button(false, button, points.empty() ? from.x : points.back().x, points.empty() ? from.y : points.back().y);
}

using test::all_bytes;
using test::printed_lines;
using test::region_bytes;
using test::TempDir;

}  // namespace vorlapad::testing_support
