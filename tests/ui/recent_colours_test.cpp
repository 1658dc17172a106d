/*
 * Checks the order, uniqueness and limit of the recently used colours, with greys standing for
 * colours so that a whole list reads as plain numbers.
 */
#include "ui/recent_colours.h"

#include <gtest/gtest.h>

namespace vorlapad {
namespace {

Rgb grey(int level) { return Rgb{std::uint8_t(level), std::uint8_t(level), std::uint8_t(level)}; }

// Red alone identifies a colour here, since grey() gives the three channels the same level.
std::vector<int> levels(const RecentColours& recent) {
    std::vector<int> out;
    for (const Rgb& colour : recent.colours()) out.push_back(colour.r);
    return out;
}

TEST(RecentColours, MostRecentFirstEachOnceAtMostTwelve) {
    RecentColours recent;
    for (int level = 1; level <= 3; ++level) EXPECT_TRUE(recent.use(grey(level)));
    EXPECT_EQ(levels(recent), (std::vector<int>{3, 2, 1}));
    EXPECT_FALSE(recent.use(grey(3))) << "already first: nothing to redraw";
    EXPECT_TRUE(recent.use(grey(1)));
    EXPECT_EQ(levels(recent), (std::vector<int>{1, 3, 2})) << "moved to the front, not repeated";

    // From {1, 3, 2}, levels 4 to 12 fill the twelve places, then 13 pushes out 2 and 14 pushes
    // out 3.
    for (int level = 4; level <= 14; ++level) recent.use(grey(level));
    EXPECT_EQ(levels(recent), (std::vector<int>{14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 1}))
        << "the oldest went past twelve";
    recent.use(grey(4));
    EXPECT_EQ(levels(recent), (std::vector<int>{4, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 1})) << "the last one moves up";
}

}  // namespace
}  // namespace vorlapad
