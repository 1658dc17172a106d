#include "ui/placement.h"

#include <gtest/gtest.h>

namespace vorlapad {
namespace {

struct PlacementCase {
    const char* name;
    GdkRectangle work_area;
    int picture_width, picture_height, panel_width, panel_height;
    std::optional<SideBySide> expected;
};

// Frames of 8 px each side, 40 above and 8 below (the default allowance).
class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, PanelBesideThePictureThePairCentredOrNoneWithoutRoom) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(side_by_side(c.work_area, c.picture_width, c.picture_height, c.panel_width, c.panel_height), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    testing::Values(
        // 816 + 266 = 1082 wide, 648 high: centred in 1280 x 1024
        PlacementCase{"Freehand", {0, 0, 1280, 1024}, 800, 600, 250, 400, SideBySide{{99, 188}, {915, 188}}},
        // the work area's origin counts (a panel bar on the left and at the top)
        PlacementCase{"ShiftedWorkArea", {40, 30, 1240, 994}, 800, 600, 250, 400, SideBySide{{119, 203}, {935, 203}}},
        // the taller of the two sets the height
        PlacementCase{"Dot", {0, 0, 1280, 1024}, 1, 1, 250, 400, SideBySide{{498, 288}, {515, 288}}},
        PlacementCase{"ExactFit", {0, 0, 1082, 648}, 800, 600, 250, 400, SideBySide{{0, 0}, {816, 0}}},
        PlacementCase{"OnePixelTooWide", {0, 0, 1081, 648}, 800, 600, 250, 400, std::nullopt},
        PlacementCase{"OnePixelTooHigh", {0, 0, 1082, 647}, 800, 600, 250, 400, std::nullopt},
        PlacementCase{"Huge", {0, 0, 1280, 1024}, 16384, 16384, 250, 400, std::nullopt},
        PlacementCase{"NoPanelSize", {0, 0, 1280, 1024}, 800, 600, 0, 0, std::nullopt}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vorlapad
