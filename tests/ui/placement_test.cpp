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

// Frames of 8 px each side, 40 above and 8 below (the default allowance); the
// drawing window may grow into all the work area but the panel's column.
class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, PanelBesideThePictureThePairCentredOrNoneWithoutRoom) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(side_by_side(c.work_area, c.picture_width, c.picture_height, c.panel_width, c.panel_height), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    testing::Values(
        // 816 + 266 = 1082 wide, 648 high: centred in 1280 x 1024
        PlacementCase{
            "Freehand", {0, 0, 1280, 1024}, 800, 600, 250, 400, SideBySide{{99, 188}, {915, 188}, {0, 0, 1014, 1024}}},
        // the work area's origin counts (a panel bar on the left and at the top)
        PlacementCase{"ShiftedWorkArea",
                      {40, 30, 1240, 994},
                      800,
                      600,
                      250,
                      400,
                      SideBySide{{119, 203}, {935, 203}, {40, 30, 974, 994}}},
        // the taller of the two sets the height
        PlacementCase{
            "Dot", {0, 0, 1280, 1024}, 1, 1, 250, 400, SideBySide{{498, 288}, {515, 288}, {0, 0, 1014, 1024}}},
        PlacementCase{
            "ExactFit", {0, 0, 1082, 648}, 800, 600, 250, 400, SideBySide{{0, 0}, {816, 0}, {0, 0, 816, 648}}},
        PlacementCase{"OnePixelTooWide", {0, 0, 1081, 648}, 800, 600, 250, 400, std::nullopt},
        PlacementCase{"OnePixelTooHigh", {0, 0, 1082, 647}, 800, 600, 250, 400, std::nullopt},
        PlacementCase{"Huge", {0, 0, 1280, 1024}, 16384, 16384, 250, 400, std::nullopt},
        PlacementCase{"NoPanelSize", {0, 0, 1280, 1024}, 800, 600, 0, 0, std::nullopt}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

struct BesideCase {
    const char* name;
    GdkRectangle drawing, panel;
    std::optional<Point> expected;
};

// A 1920 x 1080 work area with a bar of 30 at the top; a 300 x 500 panel frame.
class PanelBeside : public testing::TestWithParam<BesideCase> {};

TEST_P(PanelBeside, MovesRightOfTheGrownDrawingWindowWithinTheWorkArea) {
    const BesideCase& c = GetParam();
    EXPECT_EQ(panel_beside(GdkRectangle{0, 30, 1920, 1050}, c.drawing, c.panel), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PanelBeside,
                         testing::Values(
                             // just touching: nothing to do
                             BesideCase{"Apart", {100, 40, 800, 600}, {900, 40, 300, 500}, std::nullopt},
                             BesideCase{"GrownOver", {100, 40, 1000, 600}, {900, 40, 300, 500}, Point{1100, 40}},
                             // the panel's own height stays; only its left moves
                             BesideCase{"PanelLower", {100, 40, 1000, 600}, {900, 300, 300, 500}, Point{1100, 300}},
                             // never past the right edge, even when the drawing window reaches into its column
                             BesideCase{"AtTheEdge", {0, 40, 1700, 900}, {900, 40, 300, 500}, Point{1620, 40}},
                             // a panel the person put below the drawing window is left alone
                             BesideCase{"Below", {100, 40, 1000, 600}, {200, 640, 300, 400}, std::nullopt}),
                         [](const testing::TestParamInfo<BesideCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vorlapad
