/*
 * Table tests for turning two points into a clipped rectangle, widening it to whole cells, copying
 * pixels between surfaces and sampling a piece into a grid of cells. The copying and sampling
 * calls return the area they wrote, so the tests check both that rectangle and the resulting
 * content, including what must stay untouched. Where nothing is selected or written, any empty
 * rectangle is accepted, whatever its position.
 */
#include "raster/selection.h"

#include "pixels.h"

namespace vorlapad {
namespace {

using test::from_picture;
using test::Palette;
using test::Rgba;

TEST(SelectionBetween, TakesBothCornersWhicheverWayAndClipsAtEveryEdge) {
    const SDL_Point size{10, 8};
    // Both corners belong to the selection, so a side is the difference plus one: 1 to 4 is 4
    // pixels. Clipping comes on top: from -5 to 2 leaves columns 0 to 2, a width of 3. In the last
    // row the corners lie 4294967294 apart, more than an int holds, so a width computed in int
    // before clipping would overflow.
    const struct {
        const char* name;
        SDL_Point from, to;
        SDL_Rect expected;
    } cases[] = {
        {"one pixel", {3, 4}, {3, 4}, {3, 4, 1, 1}},
        {"down right", {1, 2}, {4, 5}, {1, 2, 4, 4}},
        {"up left", {4, 5}, {1, 2}, {1, 2, 4, 4}},
        {"up right", {1, 5}, {4, 2}, {1, 2, 4, 4}},
        {"the whole picture", {0, 0}, {9, 7}, {0, 0, 10, 8}},
        {"past the left", {-5, 2}, {2, 3}, {0, 2, 3, 2}},
        {"past the top", {2, -3}, {3, 1}, {2, 0, 2, 2}},
        {"past the right", {8, 2}, {40, 3}, {8, 2, 2, 2}},
        {"past the bottom", {2, 6}, {3, 100}, {2, 6, 2, 2}},
        {"past every edge", {-7, -7}, {20, 20}, {0, 0, 10, 8}},
        {"left of the picture", {-9, 2}, {-1, 5}, kNoRect},
        {"below the picture", {2, 8}, {5, 12}, kNoRect},
        {"far off, no overflow", {-2147483647, -2147483647}, {2147483647, 2147483647}, {0, 0, 10, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SDL_Rect got = selection_between(c.from, c.to, size);
        if (rect_empty(c.expected))
            EXPECT_TRUE(rect_empty(got));
        else
            EXPECT_EQ(got, c.expected);
    }
}

TEST(SnapToCells, CoversEveryCellTouchedWithinTheGrid) {
    // Cells of 4 pixels, 3 × 2 of them: pixels 12 and beyond across, 8 and
    // beyond down, are the strips past the last cell.
    const struct {
        const char* name;
        // Both are in pixels. {3, 3, 2, 2} holds pixels 3 and 4, which lie in cells 0 and 1, so it
        // grows to 8 x 8. {10, 1, 5, 1} reaches pixel 14, but the grid ends at 12, so just the
        // cell from 8 to 11 remains.
        SDL_Rect pixels, expected;
    } cases[] = {
        {"inside one cell", {1, 1, 2, 2}, {0, 0, 4, 4}},
        {"a cell exactly", {4, 4, 4, 4}, {4, 4, 4, 4}},
        {"across a border", {3, 3, 2, 2}, {0, 0, 8, 8}},
        {"last pixel of a cell", {7, 0, 1, 1}, {4, 0, 4, 4}},
        {"first pixel of the next", {8, 0, 1, 1}, {8, 0, 4, 4}},
        {"into the strip past the last column", {10, 1, 5, 1}, {8, 0, 4, 4}},
        {"only the strip", {12, 0, 2, 2}, kNoRect},
        {"below the last row", {0, 8, 3, 3}, kNoRect},
        {"from left of the grid", {-6, 5, 8, 1}, {0, 4, 4, 4}},
        {"empty", {5, 5, 0, 3}, kNoRect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cell size, then columns, then rows.
        const SDL_Rect got = snap_to_cells(c.pixels, 4, 3, 2);
        if (rect_empty(c.expected))
            EXPECT_TRUE(rect_empty(got));
        else
            EXPECT_EQ(got, c.expected);
    }
}

// The same palette paints the surfaces and reads them back, so its colours must stay distinct. 't'
// is the one entry that is not opaque.
const Palette kColours{{'.', Rgba{255, 255, 255, 255}}, {'a', Rgba{200, 0, 0, 255}}, {'b', Rgba{0, 0, 200, 255}},
                       {'c', Rgba{0, 150, 0, 255}},     {'d', Rgba{0, 0, 0, 255}},   {'t', Rgba{9, 9, 9, 0}}};

TEST(CopyArea, WritesOnlyWhatBothSurfacesHoldAndSaysWhere) {
    const test::Picture piece{"ab",  //
                              "cd"};
    const struct {
        const char* name;
        SDL_Point at;
        // In the target's coordinates, after clipping. At (-1, 0) the column with 'a' and 'c'
        // falls off, so 'b' and 'd' land in column 0 and the area is 1 x 2.
        SDL_Rect written;
        test::Picture expected;
    } cases[] = {
        {"inside", {1, 1}, {1, 1, 2, 2}, {"....", ".ab.", ".cd.", "...."}},
        {"over the left edge", {-1, 0}, {0, 0, 1, 2}, {"b...", "d...", "....", "...."}},
        {"over the top edge", {2, -1}, {2, 0, 2, 1}, {"..cd", "....", "....", "...."}},
        {"over the right edge", {3, 2}, {3, 2, 1, 2}, {"....", "....", "...a", "...c"}},
        {"over the bottom corner", {3, 3}, {3, 3, 1, 1}, {"....", "....", "....", "...a"}},
        {"off the surface", {4, 0}, kNoRect, {"....", "....", "....", "...."}},
    };
    // Source and target share one format, since copy_area writes nothing between different ones.
    const SurfacePtr from = from_picture(piece, kColours, SDL_PIXELFORMAT_RGB888);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh target for each case, so pixels from an earlier copy cannot hide a missing one.
        const SurfacePtr to = from_picture({"....", "....", "....", "...."}, kColours, SDL_PIXELFORMAT_RGB888);
        const SDL_Rect got = copy_area(from.get(), SDL_Rect{0, 0, 2, 2}, to.get(), c.at);
        if (rect_empty(c.written))
            EXPECT_TRUE(rect_empty(got));
        else
            EXPECT_EQ(got, c.written);
        EXPECT_TRUE(test::shows(to.get(), c.expected, kColours));
    }
}

TEST(CopyArea, AnAreaPastTheSourceMovesItsTargetAlongAndKeepsAlpha) {
    const SurfacePtr from = from_picture({"ab", "ct"}, kColours);
    const SurfacePtr to = from_picture({"...", "...", "..."}, kColours);
    // Of the area from (-1, -1), only the source's pixels come, each where the area puts it.
    EXPECT_EQ(copy_area(from.get(), SDL_Rect{-1, -1, 3, 3}, to.get(), SDL_Point{0, 0}), (SDL_Rect{1, 1, 2, 2}));
    // Source pixel (0, 0) lies one right and one down from the area's corner, so it lands on (1,
    // 1) and is not pulled to (0, 0). The 't' arrives with alpha 0, where a blend would have left
    // the white ground.
    EXPECT_TRUE(test::shows(to.get(), {"...", ".ab", ".ct"}, kColours));
    // Different formats are no plain copy: nothing is written.
    const SurfacePtr other = from_picture({".."}, kColours, SDL_PIXELFORMAT_RGB888);
    EXPECT_TRUE(rect_empty(copy_area(from.get(), SDL_Rect{0, 0, 2, 2}, other.get(), SDL_Point{0, 0})));
}

TEST(CutOut, HoldsTheClippedAreaOrNothing) {
    const SurfacePtr from = from_picture({"abc", "dcb"}, kColours);
    // Spans columns 1 to 9 and rows -4 to 4, of which the 3 x 2 source holds columns 1 and 2 and
    // both rows.
    const SurfacePtr piece = cut_out(from.get(), SDL_Rect{1, -4, 9, 9});
    ASSERT_TRUE(piece);
    EXPECT_TRUE(test::shows(piece.get(), {"bc", "cb"}, kColours));
    // Column 3 is the first one past the source, so there is no surface at all, not one of zero
    // size.
    EXPECT_EQ(cut_out(from.get(), SDL_Rect{3, 0, 2, 2}), nullptr);
}

TEST(SampleIntoCells, EachCellWhoseCentreIsOnThePieceTakesThatPixel) {
    // Cells of 3 pixels, centres at 1, 4, 7 ...; a piece of 5 × 4 pixels.
    const SurfacePtr piece = from_picture({"abcda",  //
                                           "bcdab", "cdabc", "dabcd"},
                                          kColours, SDL_PIXELFORMAT_RGB888);
    const struct {
        const char* name;
        SDL_Point at;
        // Counted in cells, not pixels. At (-3, -2) the centre (1, 1) falls on the piece's pixel
        // (4, 3), its last one, so cell (0, 0) becomes 'd'. At (8, 0) the piece starts just after
        // centre 7, and the next centre, 10, is outside the grid.
        SDL_Rect cells;
        std::vector<std::string> expected;  // the 3 × 3 cells, '.' untouched
    } cases[] = {
        // Centres (1, 1) and (4, 1) fall on the piece; row 4 is past its bottom.
        {"at the origin", {0, 0}, {0, 0, 2, 1}, {"cb.", "...", "..."}},
        // From (2, 2): centre 4 lies on its pixel 2, centre 7 past it.
        {"a cell in", {2, 2}, {1, 1, 1, 1}, {"...", ".a.", "..."}},
        {"left of the grid", {-3, -2}, {0, 0, 1, 1}, {"d..", "...", "..."}},
        {"past the grid", {7, 7}, {2, 2, 1, 1}, {"...", "...", "..a"}},
        {"between two centres, off", {8, 0}, kNoRect, {"...", "...", "..."}},
    };
    // Must repeat the RGB values of kColours, because the piece is painted from that palette.
    const std::map<char, Rgb> colours{{'a', {200, 0, 0}}, {'b', {0, 0, 200}}, {'c', {0, 150, 0}}, {'d', {0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CellGrid grid(3, 3, Rgb{255, 255, 255});
        const SDL_Rect got = sample_into_cells(grid, 3, piece.get(), c.at);
        if (rect_empty(c.cells))
            EXPECT_TRUE(rect_empty(got));
        else
            EXPECT_EQ(got, c.cells);
        // All nine cells are checked, so a write outside the returned rectangle is noticed too.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                const char want = c.expected[std::size_t(row)][std::size_t(column)];
                const Rgb expected = want == '.' ? Rgb{255, 255, 255} : colours.at(want);
                EXPECT_EQ(grid.at(row, column), expected) << "cell " << column << ", " << row;
            }
    }
}

}  // namespace
}  // namespace vorlapad
