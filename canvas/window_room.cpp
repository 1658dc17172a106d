/*
 * Places a client area in a room or on a screen, treating the two axes alike. grown_window() runs
 * grow() once per axis, while within_screen() first cuts the size to largest_client() and then
 * clamps each position using the cut size. Positions and sizes are those of the client area, so
 * the frame's borders come off the room before anything is compared.
 */
#include "canvas/window_room.h"

#include <algorithm>

namespace vorlapad {

namespace {

struct Axis {
    int position, size;
};

// One axis of grown_window: the room from `start`, `length` long.
Axis grow(int start, int length, int before, int after, Axis now, int wanted) {
    const int most = std::max(1, length - before - after);
    const int size = std::max(now.size, std::min(wanted, most));
    // A window already at or past the limit stays put, even one hanging over an edge.
    if (size == now.size) return now;
    const int last = start + length - after - size;  // the furthest top-left that keeps the frame in the room
    // Room from 0, 1000 long, borders of 8: growing to 600 gives last = 392, so a window at 700
    // moves to 392 and one at 300 stays.
    const int position = now.position <= last ? now.position : std::max(last, start + before);
    return Axis{position, size};
}

}  // namespace

SDL_Point largest_client(SDL_Rect room, FrameBorders frame) {
    return SDL_Point{std::max(1, room.w - frame.left - frame.right), std::max(1, room.h - frame.top - frame.bottom)};
}

WindowPlace grown_window(SDL_Rect room, FrameBorders frame, WindowPlace now, SDL_Point wanted) {
    const Axis x = grow(room.x, room.w, frame.left, frame.right, Axis{now.position.x, now.size.x}, wanted.x);
    const Axis y = grow(room.y, room.h, frame.top, frame.bottom, Axis{now.position.y, now.size.y}, wanted.y);
    return WindowPlace{SDL_Point{x.position, y.position}, SDL_Point{x.size, y.size}};
}

std::optional<WindowPlace> within_screen(SDL_Rect screen, FrameBorders frame, WindowPlace now) {
    const SDL_Point most = largest_client(screen, frame);
    if (now.size.x <= most.x && now.size.y <= most.y) return std::nullopt;
    const auto axis = [](int position, int size, int start, int length, int before, int after) {
        // std::clamp needs an upper bound not below the lower one, so the near edge wins where the
        // borders leave too little room.
        return std::clamp(position, start + before, std::max(start + before, start + length - after - size));
    };
    WindowPlace place{now.position, SDL_Point{std::min(now.size.x, most.x), std::min(now.size.y, most.y)}};
    place.position.x = axis(now.position.x, place.size.x, screen.x, screen.w, frame.left, frame.right);
    place.position.y = axis(now.position.y, place.size.y, screen.y, screen.h, frame.top, frame.bottom);
    return place;
}

SDL_Rect frame_of(WindowPlace place, FrameBorders frame) {
    return SDL_Rect{place.position.x - frame.left, place.position.y - frame.top,
                    place.size.x + frame.left + frame.right, place.size.y + frame.top + frame.bottom};
}

}  // namespace vorlapad
