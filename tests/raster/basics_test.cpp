/*
 * Checks the small building blocks of drawing: turning a real number into a colour channel,
 * joining rectangles, and filling a rectangle clipped to its surface, with tables that lean on the
 * extremes of their input.
 */
#include "pixels.h"

#include <cmath>
#include <limits>

namespace vorlapad {
namespace {

using test::make_surface;
using test::opaque;
using test::Palette;
using test::shows;

// The value is scaled by 255 and cut, not rounded: 0.999 gives 254.745 and so 254, and 0.5 gives
// 127. Not-a-number must become 0, since converting it straight to an integer is undefined.
TEST(ChannelFromReal, TruncatesTowardZeroAndClamps) {
    const struct {
        double value;
        int expected;
    } cases[] = {
        {1.0, 255},
        {0.999, 254},
        {0.5, 127},
        {0.0, 0},
        {1.0 / 255, 1},
        {0.003, 0},
        {-0.5, 0},
        {1.5, 255},
        {-0.0, 0},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(channel_from_real(c.value), c.expected) << "value " << c.value;
    }
}

TEST(Rects, UnionIgnoresEmptyRectsAndCoversBoth) {
    const struct {
        SDL_Rect a, b, expected;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},   {{5, 5, 0, 3}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {{1, 2, 3, 4}, {50, 50, 2, 0}, {1, 2, 3, 4}}, {{0, 0, 2, 2}, {5, 6, 1, 1}, {0, 0, 6, 7}},
        {{-3, 4, 2, 2}, {0, 0, 1, 1}, {-3, 0, 4, 6}}, {{2, 2, 10, 10}, {4, 4, 2, 2}, {2, 2, 10, 10}},
    };
    // Joining {-3,4,2,2} and {0,0,1,1} spans x from -3 to 1 and y from 0 to 6, hence {-3,0,4,6}.
    // Both orders are tried because the empty rectangle may be on either side.
    for (const auto& c : cases) {
        EXPECT_EQ(rect_union(c.a, c.b), c.expected);
        EXPECT_EQ(rect_union(c.b, c.a), c.expected);
    }
    EXPECT_TRUE(rect_empty({3, 3, 0, 5}));
    EXPECT_TRUE(rect_empty({3, 3, 5, -1}));
    EXPECT_FALSE(rect_empty({-3, -3, 1, 1}));
}

TEST(FillRect, ClipsToTheSurfaceAndReturnsWhatItChanged) {
    const Rgb pen{200, 10, 30};
    const Palette palette{{'0', {0, 0, 0, 0}}, {'1', opaque(pen)}};
    // Adding this width to x = 2 would overflow int, so the right edge cannot be computed as a
    // plain sum.
    const int big = std::numeric_limits<int>::max();
    const struct {
        SDL_Rect rect;
        SDL_Rect changed;
        test::Picture picture;
    } cases[] = {
        {{1, 1, 2, 2}, {1, 1, 2, 2}, {"0000", "0110", "0110"}},
        {{-2, -2, 3, 4}, {0, 0, 1, 2}, {"1000", "1000", "0000"}},
        {{3, 2, 9, 9}, {3, 2, 1, 1}, {"0000", "0000", "0001"}},
        {{4, 0, 1, 1}, {0, 0, 0, 0}, {"0000", "0000", "0000"}},
        {{1, 1, 0, 2}, {0, 0, 0, 0}, {"0000", "0000", "0000"}},
        {{2, 1, big, big}, {2, 1, 2, 2}, {"0000", "0011", "0011"}},
        {{-big, -big, big, big}, {0, 0, 0, 0}, {"0000", "0000", "0000"}},
    };
    for (const auto& c : cases) {
        auto surface = make_surface(4, 3);
        // {-2,-2,3,4} ends before x = 1 and y = 2, which leaves {0,0,1,2}. A rectangle wholly
        // outside gives zeros, not its clipped position.
        EXPECT_EQ(fill_rect(surface.get(), c.rect, pen), c.changed);
        EXPECT_TRUE(shows(surface.get(), c.picture, palette));
    }
    EXPECT_TRUE(rect_empty(fill_rect(nullptr, {0, 0, 2, 2}, pen)));
}

}  // namespace
}  // namespace vorlapad
