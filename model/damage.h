// The parts of a picture changed since the window last showed them: a few
// rectangles, or the whole picture. Nearby rectangles are merged where that
// copies few extra pixels, so a stroke's stamps become one rectangle while
// two far-apart changes stay two.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <vector>

namespace vorlapad {

class Damage {
public:
    // Beyond this many rectangles the two that merge most cheaply are merged:
    // every rectangle is one request to the display.
    static constexpr std::size_t kMaxRects = 16;
    // Extra pixels a merge may copy without being worth a rectangle of its own.
    static constexpr long long kMergeSlack = 64 * 64;

    Damage() = default;
    explicit Damage(SDL_Rect bounds) : bounds_(bounds) {}

    // Clipped to the bounds; empty rectangles add nothing.
    void add(SDL_Rect rect);
    void add_whole();

    bool empty() const { return !whole_ && rects_.empty(); }
    // Everything changed: show the whole window.
    bool whole() const { return whole_; }
    // The rectangles to show (they may overlap); the bounds alone when whole.
    std::vector<SDL_Rect> rects() const;
    // The smallest rectangle holding every change; empty when none.
    SDL_Rect bounding_box() const;
    void clear();

private:
    void merge_cheapest_pair();

    SDL_Rect bounds_{0, 0, 0, 0};
    std::vector<SDL_Rect> rects_;
    bool whole_ = false;
};

}  // namespace vorlapad
