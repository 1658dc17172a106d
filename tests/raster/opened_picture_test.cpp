#include "raster/opened_picture.h"

#include "pixels.h"

#include <string>

namespace vorlapad {
namespace {

using test::Palette;
using test::Picture;
using test::Rgba;

constexpr Rgb kBackground{100, 150, 200};

// Picture colours, two of them not opaque, and what each becomes over the background.
// Fully transparent 't' becomes the background 'b'.
const Palette kPicture{{'r', {255, 0, 0, 255}}, {'g', {0, 255, 0, 255}}, {'t', {0, 0, 0, 0}}, {'h', {200, 50, 0, 128}}};
const Palette kComposed{{'r', {255, 0, 0, 255}},
                        {'g', {0, 255, 0, 255}},
                        {'b', {100, 150, 200, 255}},   // the background, where 't' was
                        {'h', {150, 100, 100, 255}}};  // (200*128 + 100*127 + 127) / 255 = 150, ...

TEST(OverBackground, RoundsEachChannelToNearest) {
    const struct {
        Rgba pixel;
        Rgb background, expected;
    } cases[] = {
        {{10, 20, 30, 255}, {1, 2, 3}, {10, 20, 30}},
        {{10, 20, 30, 0}, {1, 2, 3}, {1, 2, 3}},
        {{200, 50, 0, 128}, kBackground, {150, 100, 100}},
        {{255, 255, 255, 1}, {0, 0, 0}, {1, 1, 1}},  // 255 / 255 exactly
        {{0, 0, 0, 254}, {255, 255, 255}, {1, 1, 1}},
        {{0, 0, 0, 128}, {255, 255, 255}, {127, 127, 127}},  // 127.5 - 0.5/255: down
    };
    for (const auto& c : cases) {
        const Rgb got = over_background(c.pixel.r, c.pixel.g, c.pixel.b, c.pixel.a, c.background);
        EXPECT_EQ(got, c.expected) << int(got.r) << " " << int(got.g) << " " << int(got.b);
    }
}

TEST(ComposeOver, FillsTheTargetWithThePictureTopLeftCutOrExtendedWithTheBackground) {
    const Picture picture{"rgt", "hrg"};
    const struct {
        const char* name;
        int width, height;
        Picture expected;
    } cases[] = {
        {"same size", 3, 2, {"rgb", "hrg"}},
        {"larger target", 5, 3, {"rgbbb", "hrgbb", "bbbbb"}},
        {"smaller target", 2, 1, {"rg"}},
        {"wider, shorter", 4, 1, {"rgbb"}},
    };
    auto source = test::from_picture(picture, kPicture);
    for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR24}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " in " << test::format_name(format));
            // Whatever was on the target before is replaced.
            auto target = test::make_surface(c.width, c.height, format, {9, 9, 9, 255});
            compose_over(target.get(), source.get(), kBackground);
            EXPECT_EQ(test::render(target.get(), kComposed), c.expected);
        }
    }
}

TEST(ComposeOver, WithoutAPictureTheTargetIsTheBackground) {
    auto target = test::make_surface(3, 2, SDL_PIXELFORMAT_RGB888);
    compose_over(target.get(), nullptr, kBackground);
    EXPECT_EQ(test::render(target.get(), {{'b', test::opaque(kBackground)}}), (Picture{"bbb", "bbb"}));
}

// 0 = background; a cell takes the pixel at (size / 2, size / 2) inside it.
TEST(SampleCells, TakesEachCellsCentrePixelOrTheBackgroundOutsideThePicture) {
    // 7 x 5; with cells of 2 the centres are columns 1, 3, 5 (7 is outside) and rows 1, 3 (5 is outside).
    const Picture picture{
        "ttttttt", "trtgtht", "ttttttt", "tgthtrt", "ttttttt",
    };
    auto source = test::from_picture(picture, kPicture);
    const CellGrid cells = sample_cells(source.get(), 4, 3, 2, kBackground);
    const Rgb r{255, 0, 0}, g{0, 255, 0}, h{150, 100, 100}, o = kBackground;
    const std::vector<Cell> expected{r, g, h, o,  //
                                     g, h, r, o,  //
                                     o, o, o, o};
    EXPECT_EQ(cells.width, 4);
    EXPECT_EQ(cells.height, 3);
    EXPECT_EQ(cells.cells, expected);

    const CellGrid odd = sample_cells(source.get(), 2, 1, 3, kBackground);  // centres at 1 and 4
    EXPECT_EQ(odd.cells, (std::vector<Cell>{r, o}));

    // A transparent project's cells keep the pixels' RGBA exactly; outside the picture they are empty.
    const CellGrid exact = sample_cells_exact(source.get(), 4, 3, 2);
    const Cell half{200, 50, 0, 128};
    EXPECT_EQ(exact.cells, (std::vector<Cell>{r, g, half, kEmptyCell,  //
                                              g, half, r, kEmptyCell,  //
                                              kEmptyCell, kEmptyCell, kEmptyCell, kEmptyCell}));
    EXPECT_EQ(sample_cells_exact(source.get(), 1, 1, 1).cells, (std::vector<Cell>{kEmptyCell}));  // a 't' pixel
}

TEST(SampleCells, GivesBackTheCellsOfAnExportedGridWithItsLines) {
    for (int size : {1, 2, 3, 16}) {
        SCOPED_TRACE(testing::Message() << "cells of " << size);
        CellGrid grid(5, 4, {});
        for (int i = 0; i < 20; ++i) grid.cells[std::size_t(i)] = Rgb{std::uint8_t(i * 12), std::uint8_t(255 - i), 7};
        // An exported picture is a little larger than its whole cells.
        auto painted = test::make_surface(5 * size + 1, 4 * size + 1, SDL_PIXELFORMAT_ARGB8888, {1, 2, 3, 255});
        paint_cells(painted.get(), grid, size);
        if (size > 1) draw_grid_lines(painted.get(), size, {128, 128, 128});
        EXPECT_EQ(sample_cells(painted.get(), 5, 4, size, kBackground).cells, grid.cells);
    }
}

}  // namespace
}  // namespace vorlapad
