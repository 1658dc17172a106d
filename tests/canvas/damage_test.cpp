// The changed region the window presents: merged where cheap, kept apart where
// not, clipped to the picture, and never missing a changed pixel.
#include "model/damage.h"
#include "support/pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace vorlapad {
namespace {

// Feeds rectangles to a Damage over a fixed picture and checks what it reports back. The table
// cases compare exact rectangles, put in y-then-x order here so that the order Damage keeps them
// in does not matter. The random case instead marks each pixel in a bitmap and checks the reported
// rectangles against it, because their exact shape is not predictable there. Comparing and
// printing SDL_Rect relies on the helpers in support/pixels.h.
std::vector<SDL_Rect> sorted(std::vector<SDL_Rect> rects) {
    std::sort(rects.begin(), rects.end(),
              [](const SDL_Rect& a, const SDL_Rect& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return rects;
}

struct DamageCase {
    const char* what;
    std::vector<SDL_Rect> added;
    std::vector<SDL_Rect> rects;  // sorted by y, then x
    bool whole;
};

// GoogleTest finds this by argument lookup, so a failing case is reported by its description.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.what; }

class DamageMerges : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamageMerges, IntoTheExpectedRectangles) {
    const auto& c = GetParam();
    Damage damage(SDL_Rect{0, 0, 400, 300});
    for (const SDL_Rect& r : c.added) damage.add(r);
    EXPECT_EQ(damage.whole(), c.whole);
    EXPECT_EQ(sorted(damage.rects()), c.rects);
    EXPECT_EQ(damage.empty(), c.rects.empty());
}

// Worked through: the three stamps span x 10 to 18 and y 10 to 16, hence {10, 10, 8, 6}. In the
// last case the bridge spans x 50 to 210, overlapping the first (up to 60) and the second (from
// 200), so all three join as 0 to 260.
INSTANTIATE_TEST_SUITE_P(
    Table, DamageMerges,
    ::testing::Values(
        DamageCase{"stamps along a stroke become one",
                   {{10, 10, 4, 4}, {12, 11, 4, 4}, {14, 12, 4, 4}},
                   {{10, 10, 8, 6}},
                   false},
        DamageCase{
            "far-apart changes stay apart", {{0, 0, 4, 4}, {390, 290, 4, 4}}, {{0, 0, 4, 4}, {390, 290, 4, 4}}, false},
        DamageCase{"a rectangle inside another adds nothing",
                   {{10, 10, 100, 100}, {20, 20, 5, 5}},
                   {{10, 10, 100, 100}},
                   false},
        DamageCase{
            "clipped to the picture", {{-5, -5, 10, 10}, {395, 10, 50, 3}}, {{0, 0, 5, 5}, {395, 10, 5, 3}}, false},
        DamageCase{"empty rectangles add nothing", {{3, 3, 0, 5}, {3, 3, 5, -1}, {500, 500, 5, 5}}, {}, false},
        DamageCase{
            "one covering the picture is the whole", {{1, 1, 2, 2}, {-10, -10, 500, 500}}, {{0, 0, 400, 300}}, true},
        DamageCase{"a merge that grows into a third takes it in",
                   {{0, 0, 60, 100}, {200, 0, 60, 100}, {50, 0, 160, 100}},
                   {{0, 0, 260, 100}},
                   false}));

TEST(Damage, WholeStaysWholeUntilCleared) {
    Damage damage(SDL_Rect{0, 0, 40, 30});
    damage.add_whole();
    damage.add(SDL_Rect{1, 1, 1, 1});
    EXPECT_TRUE(damage.whole());
    EXPECT_EQ(damage.bounding_box(), (SDL_Rect{0, 0, 40, 30}));
    damage.clear();
    EXPECT_TRUE(damage.empty());
    EXPECT_EQ(damage.rects(), std::vector<SDL_Rect>{});
}

// Many scattered changes: a bounded number of rectangles that still hold every changed pixel.
TEST(Damage, ScatteredChangesStayBoundedAndCovered) {
    constexpr int kWidth = 500, kHeight = 300;
    // A fixed seed repeats the same rounds on every run, so a reported round number can be
    // reproduced.
    std::mt19937 random(16);
    for (int round = 0; round < 20; ++round) {
        Damage damage(SDL_Rect{0, 0, kWidth, kHeight});
        std::vector<bool> changed(std::size_t(kWidth) * kHeight, false);
        const int count = 1 + int(random() % 60);
        for (int i = 0; i < count; ++i) {
            // Corners run from -10 to 509 across and -10 to 309 down, so some rectangles hang over
            // an edge or miss the picture entirely.
            const SDL_Rect r{int(random() % (kWidth + 20)) - 10, int(random() % (kHeight + 20)) - 10,
                             1 + int(random() % 30), 1 + int(random() % 30)};
            damage.add(r);
            for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, kHeight); ++y)
                for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, kWidth); ++x)
                    changed[std::size_t(y) * kWidth + x] = true;
        }
        const auto rects = damage.rects();
        ASSERT_LE(rects.size(), Damage::kMaxRects) << "round " << round;
        std::vector<bool> covered(changed.size(), false);
        for (const SDL_Rect& r : rects) {
            // Must hold before the loop below, which indexes the bitmap unchecked: a rectangle too
            // wide would mark pixels of the next row.
            ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= kWidth && r.y + r.h <= kHeight) << "round " << round;
            for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x) covered[std::size_t(y) * kWidth + x] = true;
        }
        // Checked one way only: merging may cover pixels that never changed, but none that changed
        // may be left out.
        for (std::size_t i = 0; i < changed.size(); ++i)
            ASSERT_TRUE(!changed[i] || covered[i])
                << "round " << round << ": pixel (" << i % kWidth << ", " << i / kWidth << ") changed but not shown";
    }
}

}  // namespace
}  // namespace vorlapad
