#include "pixels.h"

#include <string>

namespace vorlapad {
namespace {

using test::Picture;
using test::Rgba;

// A colour as the surface's format stores it (lossy formats round it).
Rgba stored(SDL_Surface* surface, Rgba colour) {
    Rgba out;
    SDL_GetRGBA(SDL_MapRGBA(surface->format, colour.r, colour.g, colour.b, colour.a), surface->format, &out.r, &out.g,
                &out.b, &out.a);
    return out;
}

Rgb cell_colour(int row, int column) {
    return {std::uint8_t(row * 37 + 11), std::uint8_t(column * 53 + 5), std::uint8_t(row * 7 + column * 13)};
}

class CellFormats : public testing::TestWithParam<Uint32> {};

std::string format_suffix(const testing::TestParamInfo<Uint32>& info) {
    return std::string(test::format_name(info.param)).substr(16);
}

// 32-bit formats take the direct path (four channel orders, with and without
// alpha); 16 and 24 bits take the fallback.
const auto kFormats = testing::Values(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ABGR8888,
                                      SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_RGB24);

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
                const bool in_cell = x < c.painted_columns * c.pixel_size && y < c.painted_rows * c.pixel_size;
                const Rgba expected =
                    in_cell ? stored(surface.get(), test::opaque(cell_colour(y / c.pixel_size, x / c.pixel_size)))
                            : stored(surface.get(), untouched);
                const Rgba actual = test::pixel_at(surface.get(), x, y);
                if (actual != expected && wrong++ < 3) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << testing::PrintToString(actual)
                                  << ", expected " << testing::PrintToString(expected);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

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

INSTANTIATE_TEST_SUITE_P(Formats, CellFormats, kFormats, format_suffix);

TEST(PaintCells, IgnoresMissingSurfaceAndShortGrid) {
    CellGrid grid(2, 2, {9, 9, 9});
    paint_cells(nullptr, grid, 4);
    draw_grid_lines(nullptr, 4, {});

    grid.cells.resize(3);  // fewer entries than width x height
    auto surface = test::make_surface(8, 8);
    paint_cells(surface.get(), grid, 4);
    EXPECT_TRUE(test::shows(surface.get(), {}, {{'0', {0, 0, 0, 0}}}));
}

}  // namespace
}  // namespace vorlapad
