/*
 * Decides which scroll bars a window needs, then converts between a scroll offset and a thumb
 * position. thumb_of and scroll_of_thumb are inverses up to rounding, and the second takes its
 * thumb length from the first so that both work with the same travel.
 */
#include "canvas/scroll_bars.h"

#include <algorithm>

namespace vorlapad {

namespace {

// a * b / c rounded to the nearest, for c > 0 and a, b >= 0.
int scaled(long long a, long long b, long long c) { return int((2 * a * b + c) / (2 * c)); }

}  // namespace

ScrollLayout scroll_layout(SDL_Point window, SDL_Point zoomed) {
    ScrollLayout layout;
    layout.view = window;
    if (window.x < 4 * kScrollBarWidth || window.y < 4 * kScrollBarWidth) return layout;
    bool across = zoomed.x > window.x, down = zoomed.y > window.y;
    // Each bar narrows the other axis's view, which may then need its own.
    for (int i = 0; i < 2; ++i) {
        // A 100 × 100 window on a 95 × 120 picture needs the vertical bar, which leaves 88
        // columns, so the 95 columns need a horizontal bar too.
        across = across || (down && zoomed.x > window.x - kScrollBarWidth);
        down = down || (across && zoomed.y > window.y - kScrollBarWidth);
    }
    layout.view = SDL_Point{window.x - (down ? kScrollBarWidth : 0), window.y - (across ? kScrollBarWidth : 0)};
    if (across) layout.horizontal = SDL_Rect{0, layout.view.y, layout.view.x, kScrollBarWidth};
    if (down) layout.vertical = SDL_Rect{layout.view.x, 0, kScrollBarWidth, layout.view.y};
    return layout;
}

Thumb thumb_of(int track, int zoomed, int shown, int scroll) {
    if (zoomed <= shown || track <= 0) return Thumb{0, std::max(track, 0)};
    const int length = std::min(track, std::max(kMinThumb, scaled(track, shown, zoomed)));
    const int travel = track - length, range = zoomed - shown;
    // With track 100, zoomed 400, shown 100 and scroll 150, the length is 25, the travel 75 and
    // the range 300, so the start is 37.5 rounded to 38.
    return Thumb{scaled(travel, std::clamp(scroll, 0, range), range), length};
}

int scroll_of_thumb(int track, int zoomed, int shown, int start) {
    const Thumb thumb = thumb_of(track, zoomed, shown, 0);
    const int travel = track - thumb.length, range = zoomed - shown;
    if (travel <= 0 || range <= 0) return 0;
    return scaled(std::clamp(start, 0, travel), range, travel);
}

}  // namespace vorlapad
