// Where the drawing window goes when zooming in grows it: the arithmetic alone,
// in screen pixels, so that it can be checked without a window manager.
#pragma once

#include <SDL.h>

#include <optional>

namespace vorlapad {

// What the window manager's frame adds round the window's client area.
struct FrameBorders {
    int top = 0, left = 0, bottom = 0, right = 0;
};

// What a window manager's frame may add, at most: the real frame is known only
// once the window is mapped, so the windows are laid out with this much room.
inline constexpr FrameBorders kFrameAllowance{40, 8, 8, 8};

// A window's client area on the screen.
struct WindowPlace {
    SDL_Point position{0, 0};  // its top-left
    SDL_Point size{0, 0};
    friend bool operator==(const WindowPlace& a, const WindowPlace& b) {
        return a.position.x == b.position.x && a.position.y == b.position.y && a.size.x == b.size.x &&
               a.size.y == b.size.y;
    }
};

// The largest client area whose frame fits in `room`; at least 1 × 1.
SDL_Point largest_client(SDL_Rect room, FrameBorders frame);

// The window grown toward `wanted` (a client size), each side only up to what
// `room` holds with the frame and never below its present size. The top-left
// stays unless the grown window would cross the room's right or bottom edge,
// and then moves back only as far as it must.
WindowPlace grown_window(SDL_Rect room, FrameBorders frame, WindowPlace now, SDL_Point wanted);

// A window larger than `screen` (its frame counted) cut to what the screen
// holds and moved onto it, as little as it must; absent when it fits.
std::optional<WindowPlace> within_screen(SDL_Rect screen, FrameBorders frame, WindowPlace now);

// The frame round a client area.
SDL_Rect frame_of(WindowPlace place, FrameBorders frame);

}  // namespace vorlapad
