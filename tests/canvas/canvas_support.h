// Shared helpers for the canvas tests: a canvas on SDL's dummy video driver,
// pushed input events, and pixel reads.
#pragma once

#include "canvas/canvas.h"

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

// Found by argument-dependent lookup: SDL_Rect lives in the global namespace.
inline bool operator==(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
inline void PrintTo(const SDL_Rect& r, std::ostream* out) {
    *out << "{" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << "}";
}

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

inline void use_dummy_video() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

inline std::unique_ptr<Canvas> make_canvas(CanvasParams params = {}) {
    use_dummy_video();
    return std::make_unique<Canvas>(settings_of(params), params.hooks);
}

inline Rgb pixel_at(SDL_Surface* surface, int x, int y) {
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + std::size_t(y) * surface->pitch;
    Uint32 value = 0;
    std::memcpy(&value, row + std::size_t(x) * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    Rgb colour;
    SDL_GetRGB(value, surface->format, &colour.r, &colour.g, &colour.b);
    return colour;
}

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
    for (std::size_t dy = 0; dy < rows.size(); ++dy)
        for (std::size_t dx = 0; dx < rows[dy].size(); ++dx) {
            const int x = x0 + int(dx), y = y0 + int(dy);
            const Rgb want = legend.at(rows[dy][dx]);
            const Rgb got = pixel_at(surface, x, y);
            EXPECT_TRUE(got == want) << "pixel (" << x << ", " << y << ") is (" << int(got.r) << ", " << int(got.g)
                                     << ", " << int(got.b) << "), expected '" << rows[dy][dx] << "'";
        }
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

// The raw pixel bytes of a region, for exact comparisons.
inline std::vector<std::uint8_t> region_bytes(SDL_Surface* surface, SDL_Rect r) {
    std::vector<std::uint8_t> bytes;
    const int bpp = surface->format->BytesPerPixel;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    for (int y = r.y; y < r.y + r.h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + std::size_t(y) * surface->pitch +
                          std::size_t(r.x) * bpp;
        bytes.insert(bytes.end(), row, row + std::size_t(r.w) * bpp);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return bytes;
}

inline std::vector<std::uint8_t> all_bytes(SDL_Surface* surface) {
    return region_bytes(surface, SDL_Rect{0, 0, surface->w, surface->h});
}

// The lines a block printed on standard output.
template <typename F>
std::vector<std::string> printed_lines(F&& block) {
    ::testing::internal::CaptureStdout();
    block();
    const std::string text = ::testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() /
                ("vorlapad-canvas-" + std::to_string(seed()) + "-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace vorlapad::testing_support
