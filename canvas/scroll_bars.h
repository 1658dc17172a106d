// The scroll bars along the drawing window's bottom and right edges: where
// they go and where their thumbs are, as arithmetic alone. A bar shows only
// along an axis where the zoomed picture is larger than what the window shows
// of it, and takes its strip from the view, so that it never hides a picture
// pixel and no stroke reaches it.
#pragma once

#include "raster/raster.h"

#include <SDL.h>

namespace vorlapad {

inline constexpr int kScrollBarWidth = 12;
// A thumb stays large enough to grab however large the picture.
inline constexpr int kMinThumb = 16;
inline constexpr Rgb kScrollTrack{208, 208, 208};
inline constexpr Rgb kScrollThumb{104, 104, 104};

struct ScrollLayout {
    SDL_Point view{0, 0};             // the window pixels left to the picture, from the top-left
    SDL_Rect horizontal{0, 0, 0, 0};  // the bars' tracks; empty when not shown
    SDL_Rect vertical{0, 0, 0, 0};
};

// The bars a window of `window` pixels needs to show a picture zoomed to
// `zoomed`; none in a window too small to hold them.
ScrollLayout scroll_layout(SDL_Point window, SDL_Point zoomed);

// One bar's thumb, along its track of `track` pixels, for a view `shown`
// pixels wide of a picture `zoomed` pixels wide scrolled by `scroll`.
struct Thumb {
    int start = 0, length = 0;
    friend bool operator==(const Thumb&, const Thumb&) = default;
};
Thumb thumb_of(int track, int zoomed, int shown, int scroll);
// The scroll that puts the thumb's start at `start` (clamped to the track).
int scroll_of_thumb(int track, int zoomed, int shown, int start);

}  // namespace vorlapad
