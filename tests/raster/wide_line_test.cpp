#include "pixels.h"

#include <limits>

namespace vorlapad {
namespace {

using test::Picture;

constexpr int kMin = std::numeric_limits<int>::min();
constexpr int kMax = std::numeric_limits<int>::max();

// (0, 0) to (20, 5), width 8: every line pixel becomes a vertical run from 3
// above to 4 below it, clipped at the top edge.
const Picture kShallowWidth8 = {
    "111111111111110000000", "111111111111111111000", "111111111111111111111", "111111111111111111111",
    "111111111111111111111", "001111111111111111111", "000000111111111111111", "000000000011111111111",
    "000000000000001111111", "000000000000000000111",
};

// A diagonal seen through a 10 x 10 surface, width 3 (horizontal runs).
const Picture kDiagonalWidth3 = {
    "1100000000", "1110000000", "0111000000", "0011100000", "0001110000",
    "0000111000", "0000011100", "0000001110", "0000000111", "0000000011",
};

struct LineCase {
    const char* name;
    int w, h;
    SDL_Point a, b;
    int width;
    SDL_Point origin;
    Picture picture;  // empty: nothing painted
};

const LineCase kLines[] = {
    // A zero-length line has |dx| <= |dy|: one horizontal run, 3 left and 4 right.
    {"click", 20, 20, {10, 10}, {10, 10}, 8, {7, 10}, {"11111111"}},
    {"click width 1", 5, 5, {2, 3}, {2, 3}, 1, {2, 3}, {"1"}},
    {"shallow even", 22, 11, {0, 0}, {20, 5}, 8, {0, 0}, kShallowWidth8},
    {"steep even", 11, 22, {0, 0}, {5, 20}, 8, {0, 0}, test::transpose(kShallowWidth8)},
    {"odd centred", 11, 7, {2, 2}, {8, 4}, 3, {2, 1}, {"1100000", "1111100", "1111111", "0011111", "0000011"}},
    {"odd centred reversed", 11, 7, {8, 4}, {2, 2}, 3, {2, 1}, {"1100000", "1111100", "1111111", "0011111", "0000011"}},
    {"width 1 steep", 5, 8, {1, 1}, {3, 6}, 1, {1, 1}, {"100", "100", "010", "010", "001", "001"}},
    {"width 2 horizontal", 8, 4, {1, 1}, {5, 1}, 2, {1, 1}, {"11111", "11111"}},
    {"width 5 vertical", 8, 6, {3, 1}, {3, 4}, 5, {1, 1}, {"11111", "11111", "11111", "11111"}},
    {"width 0", 10, 5, {1, 1}, {8, 3}, 0, {0, 0}, {}},
    {"negative width", 10, 5, {1, 1}, {8, 3}, -3, {0, 0}, {}},
    {"past the right edge", 10, 5, {6, 2}, {14, 2}, 3, {6, 1}, {"1111", "1111", "1111"}},
    {"past the bottom edge", 10, 5, {2, 4}, {2, 9}, 3, {1, 4}, {"111"}},
    {"past the left edge", 10, 5, {-4, 1}, {3, 1}, 2, {0, 1}, {"1111", "1111"}},
    {"past the top edge", 10, 5, {5, -6}, {5, 1}, 4, {4, 0}, {"1111", "1111"}},
    {"outside, runs reach in", 10, 5, {2, -3}, {7, -3}, 6, {2, 0}, {"111111"}},
    {"wholly outside", 10, 5, {-10, -10}, {-2, -3}, 6, {0, 0}, {}},
    {"beyond the right edge", 10, 5, {12, 0}, {20, 4}, 5, {0, 0}, {}},
    {"far end points", 10, 10, {-1000000, -1000000}, {1000000, 1000000}, 3, {0, 0}, kDiagonalWidth3},
    {"int limits diagonal", 10, 10, {kMin, kMin}, {kMax, kMax}, 3, {0, 0}, kDiagonalWidth3},
    // The first visible step is 2^31 of 2^32 - 1 and the rise 2^32 - 2: the
    // largest products the stepping meets. Just under one half below the diagonal.
    {"int limits near diagonal",
     10,
     10,
     {kMin, kMin},
     {kMax, kMax - 1},
     1,
     {1, 0},
     {"100000000", "010000000", "001000000", "000100000", "000010000", "000001000", "000000100", "000000010",
      "000000001"}},
    // Halfway along 2^32 - 1 steps the offset is just past one half: row 1.
    {"int limits shallow", 10, 3, {kMin, 0}, {kMax, 1}, 1, {0, 1}, {"1111111111"}},
    {"huge width",
     10,
     5,
     {0, 2},
     {9, 2},
     kMax,
     {0, 0},
     {"1111111111", "1111111111", "1111111111", "1111111111", "1111111111"}},
};

class WideLine : public testing::TestWithParam<Uint32> {};

TEST_P(WideLine, PaintsExactlyTheExpectedPixels) {
    // Colours that survive every tested format exactly.
    const Rgb pen{255, 0, 0};
    const test::Rgba background{0, 0, 255, 255};
    const test::Palette palette{{'0', background}, {'1', test::opaque(pen)}};
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.name);
        auto surface = test::make_surface(c.w, c.h, GetParam(), background);
        const SDL_Rect changed = wide_line(surface.get(), c.a, c.b, c.width, pen);
        EXPECT_TRUE(test::shows(surface.get(), c.picture, palette, c.origin));
        EXPECT_EQ(changed, test::bounding_box(surface.get(), test::opaque(pen)));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WideLine,
                         testing::Values(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGB565),
                         [](const auto& info) { return std::string(test::format_name(info.param)).substr(16); });

TEST(WideLineDegenerate, NullSurfaceIsIgnored) {
    EXPECT_TRUE(rect_empty(wide_line(nullptr, {0, 0}, {5, 5}, 4, {1, 2, 3})));
}

}  // namespace
}  // namespace vorlapad
