// The scroll bars' arithmetic: which bars a window needs, and the thumb that
// shows the visible part, both ways.
#include "canvas/scroll_bars.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorlapad {
namespace {

bool operator==(SDL_Rect a, SDL_Rect b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

struct LayoutCase {
    const char* name;
    SDL_Point window, zoomed;
    SDL_Point view;
    bool across, down;
};

TEST(ScrollBars, ShowOnlyAlongAnAxisThePictureOverflows) {
    const int t = kScrollBarWidth;
    const std::vector<LayoutCase> cases = {
        {"Fits", {400, 300}, {400, 300}, {400, 300}, false, false},
        {"Wider", {400, 300}, {401, 200}, {400, 300 - t}, true, false},
        {"Taller", {400, 300}, {100, 900}, {400 - t, 300}, false, true},
        {"Both", {400, 300}, {800, 600}, {400 - t, 300 - t}, true, true},
        // the horizontal bar leaves too little height, so the vertical one comes too
        {"Wider then taller", {400, 300}, {500, 300 - t + 1}, {400 - t, 300 - t}, true, true},
        {"Wider, height to spare", {400, 300}, {500, 300 - t}, {400, 300 - t}, true, false},
        {"Too small a window for bars", {40, 300}, {800, 600}, {40, 300}, false, false},
    };
    for (const LayoutCase& c : cases) {
        const ScrollLayout layout = scroll_layout(c.window, c.zoomed);
        EXPECT_EQ(layout.view.x, c.view.x) << c.name;
        EXPECT_EQ(layout.view.y, c.view.y) << c.name;
        const SDL_Rect none{0, 0, 0, 0};
        EXPECT_TRUE(layout.horizontal == (c.across ? SDL_Rect{0, c.view.y, c.view.x, t} : none)) << c.name;
        EXPECT_TRUE(layout.vertical == (c.down ? SDL_Rect{c.view.x, 0, t, c.view.y} : none)) << c.name;
    }
}

struct ThumbCase {
    int track, zoomed, shown, scroll;
    Thumb expected;
};

TEST(ScrollBars, TheThumbShowsTheVisiblePart) {
    const std::vector<ThumbCase> cases = {
        {400, 800, 400, 0, {0, 200}},      // half the picture: half the track
        {400, 800, 400, 400, {200, 200}},  // at the far end
        {400, 800, 400, 100, {50, 200}},
        {400, 800, 400, 999, {200, 200}},  // past the end: clamped
        {300, 900, 300, 1, {0, 100}},      // 2/3 of a pixel rounds down
        {300, 900, 300, 2, {1, 100}},      // 4/3 rounds to 1
        {400, 16384 * 64, 400, 0, {0, kMinThumb}},
        {400, 16384 * 64, 400, 16384 * 64 - 400, {400 - kMinThumb, kMinThumb}},
        {400, 400, 400, 0, {0, 400}},  // nothing to scroll: the whole track
    };
    for (const ThumbCase& c : cases)
        EXPECT_EQ(thumb_of(c.track, c.zoomed, c.shown, c.scroll), c.expected)
            << c.track << " " << c.zoomed << " " << c.shown << " " << c.scroll;
}

TEST(ScrollBars, DraggingTheThumbScrollsSoThatItLandsWhereDragged) {
    struct Bar {
        int track, zoomed, shown;
    };
    // a short picture (more track than scroll), a long one, and one with the smallest thumb
    for (const Bar b : {Bar{388, 500, 388}, Bar{388, 4000, 388}, Bar{1000, 16384 * 64, 1000}}) {
        const Thumb first = thumb_of(b.track, b.zoomed, b.shown, 0);
        const int travel = b.track - first.length;
        EXPECT_EQ(scroll_of_thumb(b.track, b.zoomed, b.shown, 0), 0);
        EXPECT_EQ(scroll_of_thumb(b.track, b.zoomed, b.shown, travel), b.zoomed - b.shown) << "the far end";
        EXPECT_EQ(scroll_of_thumb(b.track, b.zoomed, b.shown, -50), 0) << "dragged past the start";
        EXPECT_EQ(scroll_of_thumb(b.track, b.zoomed, b.shown, travel + 50), b.zoomed - b.shown);
        for (int start = 0; start <= travel; ++start) {
            const int scroll = scroll_of_thumb(b.track, b.zoomed, b.shown, start);
            // Where the drag puts the thumb is where the view's thumb shows.
            ASSERT_EQ(thumb_of(b.track, b.zoomed, b.shown, scroll).start, start) << b.zoomed << " at " << start;
        }
    }
}

}  // namespace
}  // namespace vorlapad
