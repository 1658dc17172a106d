/*
 * Checks painting a grid of colours as square cells, and the lines between them, on surfaces of
 * several pixel formats. The parameterised tests paint a fresh surface, work out from the
 * coordinates what a pixel should be, and compare. Expected colours are first passed through the
 * surface's own format, so rounding does not count as an error. A last test covers a missing
 * surface and a grid with too few entries.
 */
#include "pixels.h"

#include <string>

namespace vorlapad {
namespace {

using test::Picture;
using test::Rgba;

// A colour as the surface's format stores it (lossy formats round it).
Rgba stored(SDL_Surface* surface, Rgba colour) {
    Rgba out;
    // Maps the colour to a pixel and back. RGB565 turns {1,2,3} into black, and a format without
    // alpha reads back as 255, so comparing with the raw colour would fail there.
    SDL_GetRGBA(SDL_MapRGBA(surface->format, colour.r, colour.g, colour.b, colour.a), surface->format, &out.r, &out.g,
                &out.b, &out.a);
    return out;
}

// Neighbouring cells differ in every channel, so a swapped row and column or a shift by one cell
// shows. Row 1, column 2 gives {48, 111, 33}; larger sums wrap at 256, which is harmless here.
Rgb cell_colour(int row, int column) {
    return {std::uint8_t(row * 37 + 11), std::uint8_t(column * 53 + 5), std::uint8_t(row * 7 + column * 13)};
}

class CellFormats : public testing::TestWithParam<Uint32> {};

std::string format_suffix(const testing::TestParamInfo<Uint32>& info) {
    // Drops the 16 characters of "SDL_PIXELFORMAT_", leaving a short name such as RGB24 for the
    // test.
    return std::string(test::format_name(info.param)).substr(16);
}

// 32-bit formats take the direct path (four channel orders, with and without
// alpha); 16 and 24 bits take the fallback.
const auto kFormats = testing::Values(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ABGR8888,
                                      SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_RGB24);

// The painted counts are the smaller of the grid's size and the whole cells that fit: 100 / 16
// gives 6 across, and a 10 x 10 grid on 8 pixels in cells of 4 is cut to 2 x 2. Sizes of 0 and
// below paint nothing.
TEST_P(CellFormats, PaintCellsCoversWholeCellsOnly) {
    const struct {
        int w, h, pixel_size, columns, rows;
        int painted_columns, painted_rows;
    } cases[] = {
        {100, 50, 16, 6, 3, 6, 3},  // strips x >= 96 and y >= 48 stay
        {40, 80, 40, 1, 2, 1, 2},   // one cell across
        {7, 5, 1, 7, 5, 7, 5},      // a cell per pixel
        {8, 8, 4, 10, 10, 2, 2},    // a grid larger than the surface is cut
        {10, 10, 11, 1, 1, 0, 0},   // a cell larger than the surface
        {10, 10, 0, 3, 3, 0, 0},   {10, 10, -2, 3, 3, 0, 0},
    };
    // Alpha 0, so that a painted pixel left transparent shows.
    const Rgba untouched{1, 2, 3, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " cells of " << c.pixel_size);
        auto surface = test::make_surface(c.w, c.h, GetParam(), untouched);
        CellGrid grid(c.columns, c.rows, {});
        for (int row = 0; row < c.rows; ++row) {
            for (int column = 0; column < c.columns; ++column) {
                grid.at(row, column) = cell_colour(row, column);
            }
        }
        paint_cells(surface.get(), grid, c.pixel_size);

        int wrong = 0;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                // For sizes of 0 and below the painted counts are 0, so this is false and the
                // divisions below are not reached.
                const bool in_cell = x < c.painted_columns * c.pixel_size && y < c.painted_rows * c.pixel_size;
                const Rgba expected =
                    in_cell ? stored(surface.get(), test::opaque(cell_colour(y / c.pixel_size, x / c.pixel_size)))
                            : stored(surface.get(), untouched);
                const Rgba actual = test::pixel_at(surface.get(), x, y);
                // The counter moves only on a mismatch: the first three are reported in detail and
                // the rest just counted, which keeps a broken format from flooding the log.
                if (actual != expected && wrong++ < 3) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << testing::PrintToString(actual)
                                  << ", expected " << testing::PrintToString(expected);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A line lies wherever x or y is a multiple of the cell size, starting at the top and left edges.
// With width 10 and size 4 that is x = 0, 4 and 8, although the last cell is cut off; no line
// closes the right edge.
TEST_P(CellFormats, GridLinesEveryPixelSizeFromZero) {
    const struct {
        int w, h, pixel_size;
        Picture picture;
    } cases[] = {
        {10, 7, 4, {"1111111111", "1000100010", "1000100010", "1000100010", "1111111111", "1000100010", "1000100010"}},
        // A cell as wide as the surface: one vertical line, at x = 0.
        {10, 7, 10, {"1111111111", "1000000000", "1000000000", "1000000000", "1000000000", "1000000000", "1000000000"}},
        {3, 2, 1, {"111", "111"}},
        {3, 2, 0, {}},
        {3, 2, -1, {}},
    };
    const Rgba background{0, 0, 255, 255};
    const Rgb line{255, 255, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel size " << c.pixel_size);
        auto surface = test::make_surface(c.w, c.h, GetParam(), background);
        draw_grid_lines(surface.get(), c.pixel_size, line);
        EXPECT_TRUE(
            test::shows(surface.get(), c.picture,
                        {{'0', stored(surface.get(), background)}, {'1', stored(surface.get(), test::opaque(line))}}));
    }
}

// Painting part of the grid paints the cells, or the lines, inside that part
// only; the strips beyond the last whole cell get lines but never a cell.
TEST_P(CellFormats, APartPaintsWhatTheWholeDoesThereAndNothingElse) {
    constexpr int kWidth = 23, kHeight = 17, kCell = 5;  // 4 x 3 whole cells, strips x >= 20 and y >= 15
    CellGrid grid(kWidth / kCell, kHeight / kCell, {});
    for (int row = 0; row < grid.height; ++row)
        for (int column = 0; column < grid.width; ++column) grid.at(row, column) = cell_colour(row, column);
    const Rgba untouched{1, 2, 3, 0};
    const Rgb line{255, 255, 0};

    // Rectangles in cells for paint_cells, in pixels for draw_grid_lines.
    const struct {
        // In "past the last whole cell" the cells asked for run to column 7 and row 6, but just
        // the cell at column 3, row 2 exists. Its pixel rectangle crosses the lines x = 20 and y =
        // 15. "A strip only" asks for column 4, which the grid lacks, so no cell is painted while
        // the lines there are.
        const char* what;
        SDL_Rect cells;
        SDL_Rect pixels;
    } cases[] = {
        {"one inner cell", {1, 1, 1, 1}, {5, 5, 5, 5}},
        {"everything", {0, 0, 4, 3}, {0, 0, 23, 17}},
        {"past the last whole cell", {3, 2, 5, 5}, {18, 12, 10, 10}},
        {"from left of and above the grid", {-2, -1, 3, 2}, {-3, -3, 8, 8}},
        {"a strip only", {4, 0, 1, 3}, {20, 0, 3, 17}},
        {"empty", {1, 1, 0, 2}, {5, 5, 0, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cells and lines get a surface each, so neither can cover a mistake of the other.
        auto cells_only = test::make_surface(kWidth, kHeight, GetParam(), untouched);
        paint_cells(cells_only.get(), grid, kCell, c.cells);
        auto lines_only = test::make_surface(kWidth, kHeight, GetParam(), untouched);
        draw_grid_lines(lines_only.get(), kCell, line, c.pixels);

        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // The first four tests are the requested part in cells; the last two keep out the
                // strips, where x / kCell gives 4, a column the grid does not have.
                const bool in_cells = x / kCell >= c.cells.x && x / kCell < c.cells.x + c.cells.w &&
                                      y / kCell >= c.cells.y && y / kCell < c.cells.y + c.cells.h &&
                                      x < grid.width * kCell && y < grid.height * kCell;
                const bool in_clip =
                    x >= c.pixels.x && x < c.pixels.x + c.pixels.w && y >= c.pixels.y && y < c.pixels.y + c.pixels.h;
                // Lines are counted from the surface's corner, not from the part's: a part
                // starting at x = 18 has its first vertical line at 20.
                const bool on_line = x % kCell == 0 || y % kCell == 0;
                const Rgba expected_cells =
                    in_cells ? stored(cells_only.get(), test::opaque(cell_colour(y / kCell, x / kCell)))
                             : stored(cells_only.get(), untouched);
                const Rgba expected_lines = in_clip && on_line ? stored(lines_only.get(), test::opaque(line))
                                                               : stored(lines_only.get(), untouched);
                // Both comparisons share one counter, so a case reports at most three pixels in
                // detail between them.
                if (test::pixel_at(cells_only.get(), x, y) != expected_cells && wrong++ < 3)
                    ADD_FAILURE() << "cells: pixel (" << x << ", " << y << ")";
                if (test::pixel_at(lines_only.get(), x, y) != expected_lines && wrong++ < 3)
                    ADD_FAILURE() << "lines: pixel (" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Runs the three parameterised tests once per format. A new format added to the list is covered
// without further changes.
INSTANTIATE_TEST_SUITE_P(Formats, CellFormats, kFormats, format_suffix);

TEST(PaintCells, IgnoresMissingSurfaceAndShortGrid) {
    // Calls without a surface have nothing to compare; returning without a crash is the whole
    // check.
    CellGrid grid(2, 2, {9, 9, 9});
    paint_cells(nullptr, grid, 4);
    draw_grid_lines(nullptr, 4, {});

    // The size still says 2 x 2, so painting the last cell would read past the end of the three
    // entries. The surface is expected to stay transparent, without even the cells that do have a
    // colour.
    grid.cells.resize(3);  // fewer entries than width x height
    auto surface = test::make_surface(8, 8);
    paint_cells(surface.get(), grid, 4);
    EXPECT_TRUE(test::shows(surface.get(), {}, {{'0', {0, 0, 0, 0}}}));
}

}  // namespace
}  // namespace vorlapad
