/*
 * Checks that brush stamps fall evenly along a path however the pointer's motions cut it into
 * segments. walk() feeds a path's segments to space_stamps in order, hands the distance carried
 * out of one call to the next, and gathers the stamps over the whole path. The results are
 * compared with places worked out from the total length alone, so the segmentation must leave no
 * trace. Other tests make single calls to pin down the edge cases and the cap on stamps in one
 * segment.
 */
#include "brushes/stamp_spacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace vorlapad::brushes {
namespace {

struct Point {
    int x, y;
};

// Pointer positions as a display reports them: whole pixels.
struct Path {
    const char* name;
    std::vector<Point> points;
};

std::vector<Path> paths() {
    std::vector<Path> rows;
    rows.push_back({"one fast motion", {{10, 50}, {410, 50}}});
    Path slow{"a pixel a motion", {}};
    // The same 400-pixel line as the first row, cut into 400 segments, so most spacings are
    // reached only by carrying distance over many calls.
    for (int x = 10; x <= 410; ++x) slow.points.push_back({x, 50});
    rows.push_back(slow);
    // Repeated points are pauses and make segments of length zero, which must keep the carried
    // distance.
    rows.push_back({"uneven motions with pauses", {{0, 0}, {0, 0}, {3, 1}, {3, 1}, {40, 9}, {41, 9}, {200, 60}}});
    Path circle{"a circle in short motions", {}};
    // Runs to 90 inclusive so that the circle closes on its first point.
    for (int i = 0; i <= 90; ++i) {
        const double angle = 2 * std::numbers::pi * i / 90;
        circle.points.push_back(
            {int(std::lround(200 + 120 * std::cos(angle))), int(std::lround(200 + 120 * std::sin(angle)))});
    }
    rows.push_back(circle);
    Path zigzag{"a zigzag of fast motions", {}};
    for (int i = 0; i < 12; ++i) zigzag.points.push_back({i * 37, (i % 2) * 90});
    rows.push_back(zigzag);
    return rows;
}

// Walks `path` as the stamper does, segment by segment with the carried
// distance; answers each stamp's place along the whole path and in pixels.
struct Walked {
    std::vector<double> along;
    std::vector<Point> pixels;
    double length = 0;
};

// Starts with nothing carried, so the first stamp falls one spacing into the path, not on its
// first point.
Walked walk(const Path& path, double spacing) {
    Walked walked;
    double carried = 0;
    for (std::size_t i = 1; i < path.points.size(); ++i) {
        const Point from = path.points[i - 1], to = path.points[i];
        const double dx = to.x - from.x, dy = to.y - from.y, length = std::hypot(dx, dy);
        const SpacedStamps stamps = space_stamps(length, spacing, carried);
        for (const double offset : stamps.offsets) {
            // Offsets count from the start of the segment, so the length of the earlier segments
            // is added; `walked.length` may grow only after this loop.
            walked.along.push_back(walked.length + offset);
            // A zero-length segment yields no offsets here, so the division by `length` is not
            // reached for it.
            walked.pixels.push_back(
                {int(std::lround(from.x + dx * offset / length)), int(std::lround(from.y + dy * offset / length))});
        }
        carried = stamps.carried;
        walked.length += length;
    }
    return walked;
}

// The argument is the stamp's width, 4 more than the pen: pen 20 gives 24, and 24 / 4 = 6. A width
// of 2 would give 0.5 and is raised to 1.
TEST(StampSpacing, IsAQuarterOfTheStampAtLeastAPixel) {
    EXPECT_EQ(stamp_spacing(24), 6.0) << "a 20-pixel pen";
    EXPECT_EQ(stamp_spacing(5), 1.25) << "pen 1";
    EXPECT_EQ(stamp_spacing(204), 51.0) << "the panel's largest pen";
    EXPECT_EQ(stamp_spacing(2), 1.0);
    EXPECT_EQ(stamp_spacing(0), 1.0);
}

// Every pen size the panel offers, along straight and curved paths, fast and slow.
TEST(StampSpacing, StampsFallEverySpacingAlongThePathWhateverTheMotions) {
    for (const Path& path : paths()) {
        for (int pen = 1; pen <= 200; ++pen) {
            const double spacing = stamp_spacing(pen + 4);
            const Walked walked = walk(path, spacing);
            const std::string where = std::string(path.name) + ", pen " + std::to_string(pen);
            // The small addition keeps a quotient that should be whole from rounding down. For 400
            // pixels at spacing 6 the count is 66, the last stamp at 396.
            ASSERT_EQ(walked.along.size(), std::size_t(std::floor(walked.length / spacing + 1e-9))) << where;
            for (std::size_t k = 0; k < walked.along.size(); ++k)
                ASSERT_NEAR(walked.along[k], double(k + 1) * spacing, 1e-6) << where << ", stamp " << k;
            // In pixels no two successive stamps are farther apart than the
            // spacing and the rounding of both to whole pixels.
            for (std::size_t k = 1; k < walked.pixels.size(); ++k) {
                // Rounding moves a point by at most half a pixel each way, √2 / 2 in all, so two
                // points add up to √2. This is only an upper bound, since a straight line across a
                // bend is shorter than the path.
                const Point a = walked.pixels[k - 1], b = walked.pixels[k];
                ASSERT_LE(std::hypot(b.x - a.x, b.y - a.y), spacing + std::sqrt(2.0) + 1e-9)
                    << where << ", stamp " << k;
            }
        }
    }
}

TEST(StampSpacing, SegmentsCarryWhatIsLeft) {
    struct Row {
        const char* name;
        double length, spacing, carried;
        std::vector<double> offsets;
        double left;
    };
    // With 4 of 6 already carried, the next stamp falls 2 into the segment and leaves 3 - 2 = 1. A
    // carry of 40 is cut to one spacing, giving a single stamp at 0 instead of a burst. A length
    // that is not a number leaves the carry untouched.
    const Row rows[] = {
        {"none fits", 3, 6, 0, {}, 3},
        {"the carried part counts", 3, 6, 4, {2}, 1},
        {"lands on the end", 12, 6, 0, {6, 12}, 0},
        {"nothing walked", 0, 6, 2.5, {}, 2.5},
        {"carried a whole spacing: at the start", 5, 6, 6, {0}, 5},
        {"more than a spacing carried counts as one", 5, 6, 40, {0}, 5},
        {"a spacing under a pixel is a pixel", 3, 0.25, 0, {1, 2, 3}, 0},
        {"not a number walks nothing", std::nan(""), 6, 1, {}, 1},
    };
    for (const Row& row : rows) {
        const SpacedStamps stamps = space_stamps(row.length, row.spacing, row.carried);
        // Fatal, because the loop below indexes both lists by the expected size.
        ASSERT_EQ(stamps.offsets.size(), row.offsets.size()) << row.name;
        for (std::size_t i = 0; i < row.offsets.size(); ++i)
            EXPECT_DOUBLE_EQ(stamps.offsets[i], row.offsets[i]) << row.name;
        EXPECT_DOUBLE_EQ(stamps.carried, row.left) << row.name;
    }
}

// A million pixels at 1.25 would take 800000 stamps. At the cap the spacing is widened to length /
// cap, so the stamps still reach the end of the jump instead of stopping partway.
TEST(StampSpacing, AJumpAcrossAHugePictureStaysBoundedAndEven) {
    const double length = 1e6;
    const SpacedStamps stamps = space_stamps(length, 1.25, 0);
    ASSERT_EQ(stamps.offsets.size(), kMaxSegmentStamps);
    const double wider = length / double(kMaxSegmentStamps);
    for (std::size_t i = 0; i < stamps.offsets.size(); ++i)
        ASSERT_NEAR(stamps.offsets[i], double(i + 1) * wider, 1e-6) << i;
}

}  // namespace
}  // namespace vorlapad::brushes
