// A transparent picture in the model: it starts, clears and erases to
// transparent, fills one RGBA value, picks RGB only, and an opened picture
// keeps every value.
#include "model/sheet.h"

#include "raster/opened_picture.h"
#include "support/pixels.h"
#include "tools/toolbox.h"

namespace vorlapad {
namespace {

using test::Rgba;

// Draws, erases, fills and opens pictures on transparent sheets through a Toolbox, then compares
// RGBA values including alpha. The background is blue wherever a transparent sheet is made, so an
// eraser that used it instead of transparency would be seen at once. Opaque sheets serve as the
// counterpart, where the same actions give background pixels. In grid mode the cells hold the
// picture and the surface is drawn from them, so the tests call repaint_cells() before comparing
// whole tables of pixels.
const Rgba kClear{0, 0, 0, 0};
// The colour a new sheet's pen starts with. Several tests draw without setting a colour and depend
// on it.
const Rgba kPen{40, 40, 40, 255};

std::unique_ptr<Sheet> transparent_sheet(int width = 12, int height = 8) {
    CanvasSettings settings{"test", width, height};
    settings.background = Rgb{0, 0, 200};
    settings.transparent = true;
    auto sheet = Sheet::create(settings);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(sheet) << sheet.error();
    // The result is turned into an rvalue so that the unique_ptr can be moved out, which makes the
    // caller the owner.
    return std::move(sheet).value();
}

TEST(TransparentSheet, StartsClearsAndErasesToTransparent) {
    auto sheet = transparent_sheet();
    Toolbox tools{*sheet};
    EXPECT_EQ(test::pixel_at(sheet->surface(), 5, 5), kClear);
    sheet->set_pen_size(2);
    tools.press({1, 1}, Button::Left);
    tools.move({9, 1});
    tools.release(Button::Left);
    const test::Palette palette{{'.', kClear}, {'p', kPen}};
    // The run covers columns 1 to 9 in rows 0 to 3, and the pen's 2 x 2 square at the end point
    // (9, 1) adds column 10 in rows 1 and 2.
    EXPECT_TRUE(test::shows_at(sheet->surface(), {0, 0},
                               {".ppppppppp..", ".pppppppppp.", ".pppppppppp.", ".ppppppppp..", "............"},
                               palette));

    // The right button: the pen's square and its joins, transparent, not the background.
    tools.press({3, 1}, Button::Right);
    tools.move({5, 1});
    tools.release(Button::Right);
    // The same geometry as the drawn stroke: columns 3 to 5 are cleared in rows 0 to 3, and the
    // square at (5, 1) clears column 6 in rows 1 and 2.
    EXPECT_TRUE(test::shows_at(sheet->surface(), {0, 0},
                               {".pp...pppp..", ".pp....pppp.", ".pp....pppp.", ".pp...pppp..", "............"},
                               palette));

    // Undo gives the erased pixels back exactly.
    ASSERT_TRUE(sheet->undo());
    EXPECT_EQ(test::pixel_at(sheet->surface(), 4, 1), kPen);
    // Puts the erased gap back, so that clear() starts from a mix of opaque and transparent
    // pixels.
    ASSERT_TRUE(sheet->redo());

    sheet->clear();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(test::pixel_at(sheet->surface(), x, y), kClear) << x << ", " << y;
}

TEST(TransparentSheet, FillTakesOneRgbaValueAndTheEraserFillsTransparent) {
    auto sheet = transparent_sheet(6, 1);
    Toolbox tools{*sheet};
    SurfacePtr picture = test::make_surface(6, 1);
    // Four reds that differ only in alpha: 255, 128, 128, 255. A fill that compared RGB alone
    // would take all four as one region.
    test::set_pixel(picture.get(), 0, 0, Rgba{255, 0, 0, 255});
    test::set_pixel(picture.get(), 1, 0, Rgba{255, 0, 0, 128});
    test::set_pixel(picture.get(), 2, 0, Rgba{255, 0, 0, 128});
    test::set_pixel(picture.get(), 3, 0, Rgba{255, 0, 0, 255});
    sheet->start_from(picture.get());
    tools.choose(tool_named("fill"));
    sheet->set_pen_colour(Rgb{0, 255, 0});
    tools.press({1, 0}, Button::Left);
    tools.release(Button::Left);
    const test::Palette palette{{'.', kClear}, {'r', {255, 0, 0, 255}}, {'g', {0, 255, 0, 255}}};
    // Only the two half-transparent pixels match the clicked one, and the green that replaces them
    // is fully opaque.
    EXPECT_TRUE(test::shows_at(sheet->surface(), {0, 0}, {"rggr.."}, palette));
    tools.press({0, 0}, Button::Right);
    tools.release(Button::Right);
    // The red at x 3 has the same value as the clicked pixel, but the green between them cuts it
    // off, so one pixel alone becomes transparent.
    EXPECT_TRUE(test::shows_at(sheet->surface(), {0, 0}, {".ggr.."}, palette));

    // The picker takes the colour, never its alpha: the pen stays opaque.
    tools.choose(tool_named("pen"));
    // Set straight on the surface, since the pen paints opaque pixels and could not leave an alpha
    // of 7.
    test::set_pixel(sheet->surface(), 5, 0, Rgba{1, 2, 3, 7});
    tools.press({5, 0}, Button::Left, KMOD_CTRL);
    tools.release(Button::Left);
    EXPECT_EQ(tools.picked(), (Rgb{1, 2, 3}));
}

TEST(TransparentSheet, AnOpenedPictureKeepsEveryValueAndExportsRgba) {
    auto sheet = transparent_sheet(3, 1);
    SurfacePtr picture = test::make_surface(2, 1);
    // Fully transparent but with a colour of its own, which has to survive: nothing may reduce it
    // to zeros or multiply it by its alpha.
    test::set_pixel(picture.get(), 0, 0, Rgba{10, 20, 30, 0});
    test::set_pixel(picture.get(), 1, 0, Rgba{40, 50, 60, 129});
    // The picture is one pixel narrower than the sheet, so the third pixel stays transparent.
    sheet->start_from(picture.get());
    auto copy = sheet->copy();
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_TRUE(copy->alpha);
    // With alpha set, the copy's rgb field holds four bytes a pixel in the order red, green, blue,
    // alpha.
    const std::vector<std::uint8_t> expected{10, 20, 30, 0, 40, 50, 60, 129, 0, 0, 0, 0};
    EXPECT_EQ(copy->rgb, expected);

    // An opaque project composes as before and copies RGB.
    auto opaque = Sheet::create(CanvasSettings{"test", 1, 1});
    ASSERT_TRUE(opaque);
    (*opaque)->start_from(picture.get());
    auto rgb = (*opaque)->copy();
    ASSERT_TRUE(rgb);
    EXPECT_FALSE(rgb->alpha);
    // The sheet is one pixel in size, so only the first pixel of the picture fits. Its alpha is 0,
    // which leaves the white background, in three bytes.
    EXPECT_EQ(rgb->rgb, (std::vector<std::uint8_t>{255, 255, 255}));
}

// In grid mode an empty cell is transparent: cells start, clear and erase to
// empty, fill takes one RGBA value, undo gives cells back, grid lines stay
// opaque, and the cells copy (one pixel a cell) and open with their alpha.
TEST(TransparentSheet, GridCellsStartClearAndEraseToTransparent) {
    CanvasSettings settings{"test", 8, 4};
    settings.background = Rgb{0, 0, 200};
    settings.grid_mode = true;
    settings.cell_size = 2;
    settings.transparent = true;
    auto created = Sheet::create(settings);
    ASSERT_TRUE(created) << created.error();
    Sheet& sheet = **created;
    Toolbox tools{sheet};
    const Rgba kGreen{0, 255, 0, 255};
    const test::Palette palette{{'.', kClear}, {'p', kPen}, {'g', kGreen}};
    // Redraws the surface from the cells before comparing. The rows are in pixels, so each cell
    // shows as a 2 x 2 block.
    auto shows = [&](std::vector<std::string> rows) {
        sheet.repaint_cells();
        return test::shows_at(sheet.surface(), {0, 0}, rows, palette);
    };
    EXPECT_TRUE(shows({"........", "........", "........", "........"}));

    tools.press({0, 0}, Button::Left);
    // Pixels 0 to 7 at 2 a cell are the four cells of the top row. The right click at x 2 then
    // empties the second of them.
    tools.move({7, 0});
    tools.release(Button::Left);
    tools.press({2, 0}, Button::Right);
    tools.release(Button::Right);
    EXPECT_TRUE(shows({"pp..pppp", "pp..pppp", "........", "........"})) << "the right button empties a cell";

    tools.choose(tool_named("fill"));
    // The clicked region is the third and fourth cells. The first keeps its colour because the
    // emptied second cell separates them.
    tools.press({6, 0}, Button::Right);
    tools.release(Button::Right);
    EXPECT_TRUE(shows({"pp......", "pp......", "........", "........"})) << "a right-click fill empties a region";
    sheet.set_pen_colour(Rgb{0, 255, 0});
    // Starts in the bottom right cell and reaches the seven empty cells. Empty has to count as a
    // value that can be matched and filled like a colour.
    tools.press({6, 3}, Button::Left);
    tools.release(Button::Left);
    EXPECT_TRUE(shows({"ppgggggg", "ppgggggg", "gggggggg", "gggggggg"})) << "the empty region, not the pen's cell";
    ASSERT_TRUE(sheet.undo());
    EXPECT_TRUE(shows({"pp......", "pp......", "........", "........"}));

    auto copy = sheet.copy_cells();
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_TRUE(copy->alpha);
    // One RGBA pixel for each of the 4 x 2 cells, 32 bytes in all. They start at zero, which is
    // what an empty cell copies as, and only the first cell gets the pen's 40, 40, 40, 255.
    std::vector<std::uint8_t> cells(4 * 2 * 4, 0);
    for (int i = 0; i < 3; ++i) cells[std::size_t(i)] = 40;
    cells[3] = 255;
    EXPECT_EQ(copy->rgb, cells);

    sheet.toggle_grid();
    sheet.repaint_cells();
    // The cell at column 1 begins at x 2, so its left edge carries the line, while x 3 in the same
    // row shows the empty cell itself.
    EXPECT_EQ(test::pixel_at(sheet.surface(), 2, 1), (Rgba{0, 0, 0, 255})) << "an opaque grid line";
    EXPECT_EQ(test::pixel_at(sheet.surface(), 3, 1), kClear);
    sheet.clear();
    // This cell held the pen colour until now, and the check comes before any repaint, so clear()
    // must update both the surface and the cells.
    EXPECT_EQ(test::pixel_at(sheet.surface(), 1, 1), kClear);
    EXPECT_EQ(sheet.cells().at(0, 0), kEmptyCell);

    // Opened at one pixel a cell: every RGBA value kept.
    SurfacePtr picture = test::make_surface(4, 2);
    // Zeroes every pixel, alpha included, so the one set next is the only cell that isn't empty.
    SDL_FillRect(picture.get(), nullptr, 0);
    test::set_pixel(picture.get(), 1, 0, Rgba{40, 50, 60, 129});
    sheet.start_from(picture.get());
    // cells().at() takes the row first, so the picture's pixel at x 1, y 0 is the cell (0, 1).
    EXPECT_EQ(sheet.cells().at(0, 1), (Cell{40, 50, 60, 129}));
    EXPECT_EQ(sheet.cells().at(0, 0), kEmptyCell);
    sheet.repaint_cells();
    // That cell covers x 2 and 3. The pixel at (3, 1) is read because it lies clear of the grid
    // line along x 2.
    EXPECT_EQ(test::pixel_at(sheet.surface(), 3, 1), (Rgba{40, 50, 60, 129}));
}

// The right button's rectangle or ellipse in grid mode empties the cells of a
// transparent picture, as its other erasers do, and paints the background's
// cells in an opaque one; a larger canvas adds cells of the same kind. Both
// are one undo step. The tables are the picture's pixels (cells of 2).
TEST(TransparentSheet, GridShapesAndANewCanvasAreaEraseToEmptyCells) {
    const Rgba kBackground{0, 0, 200, 255};
    const test::Palette palette{{'.', kClear}, {'p', kPen}, {'b', kBackground}};
    // The case's transparent flag chooses between '.' and 'b' in its tables. An empty grown table
    // means that the case ends after the shape.
    const struct {
        const char* name;
        bool transparent;
        ToolId tool;
        bool filled;
        std::vector<std::string> shape;  // 8 x 6 cells after the right-button drag
        std::vector<std::string> grown;  // then 9 x 7 cells, anchored at the top-left
    } cases[] = {
        {"transparent_rectangle",
         true,
         tool_named("rectangle"),
         false,
         {"pppppppppppppppp", "pppppppppppppppp", "pp..........pppp", "pp..........pppp", "pp..pppppp..pppp",
          "pp..pppppp..pppp", "pp..........pppp", "pp..........pppp", "pppppppppppppppp", "pppppppppppppppp",
          "pppppppppppppppp", "pppppppppppppppp"},
         {"pppppppppppppppp..", "pppppppppppppppp..", "pp..........pppp..", "pp..........pppp..", "pp..pppppp..pppp..",
          "pp..pppppp..pppp..", "pp..........pppp..", "pp..........pppp..", "pppppppppppppppp..", "pppppppppppppppp..",
          "pppppppppppppppp..", "pppppppppppppppp..", "..................", ".................."}},
        {"transparent_filled_ellipse",
         true,
         tool_named("ellipse"),
         true,
         {"pppppppppppppppp", "pppppppppppppppp", "pppp......pppppp", "pppp......pppppp", "pp..........pppp",
          "pp..........pppp", "pppp......pppppp", "pppp......pppppp", "pppppppppppppppp", "pppppppppppppppp",
          "pppppppppppppppp", "pppppppppppppppp"},
         {}},
        {"opaque_rectangle",
         false,
         tool_named("rectangle"),
         false,
         {"pppppppppppppppp", "pppppppppppppppp", "ppbbbbbbbbbbpppp", "ppbbbbbbbbbbpppp", "ppbbppppppbbpppp",
          "ppbbppppppbbpppp", "ppbbbbbbbbbbpppp", "ppbbbbbbbbbbpppp", "pppppppppppppppp", "pppppppppppppppp",
          "pppppppppppppppp", "pppppppppppppppp"},
         {"ppppppppppppppppbb", "ppppppppppppppppbb", "ppbbbbbbbbbbppppbb", "ppbbbbbbbbbbppppbb", "ppbbppppppbbppppbb",
          "ppbbppppppbbppppbb", "ppbbbbbbbbbbppppbb", "ppbbbbbbbbbbppppbb", "ppppppppppppppppbb", "ppppppppppppppppbb",
          "ppppppppppppppppbb", "ppppppppppppppppbb", "bbbbbbbbbbbbbbbbbb", "bbbbbbbbbbbbbbbbbb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasSettings settings{"test", 16, 12, Rgb{0, 0, 200}};
        settings.grid_mode = true;
        settings.cell_size = 2;
        settings.transparent = c.transparent;
        auto sheet = Sheet::create(settings).value();
        sheet->set_pen_colour(Rgb{40, 40, 40});
        Toolbox tools{*sheet};
        tools.choose(c.tool);
        // The corners are cells, both included: 0 to 7 by 0 to 5 covers all 8 x 6. Starting from a
        // full sheet makes each erased cell visible.
        sheet->draw_shape(Shape::Rectangle, {0, 0}, {7, 5}, true, false);
        // Closes the starting fill as a step of its own. Otherwise the undo below could take it
        // back along with the shape.
        sheet->record_step();
        const auto shows = [&](const std::vector<std::string>& rows) {
            sheet->repaint_cells();
            return test::shows_at(sheet->surface(), {0, 0}, rows, palette);
        };
        const std::vector<std::string> all_pen(12, std::string(16, 'p'));
        ASSERT_TRUE(shows(all_pen));

        // From cell 1, 1 to cell 5, 3, the press and release pixels inside them.
        sheet->set_shapes_filled(c.filled);
        // Dividing by the cell size of 2 turns (3, 2) into cell (1, 1) and (10, 7) into cell (5,
        // 3). The outline takes the border of those 5 x 3 cells and leaves the three in the
        // middle.
        tools.press({3, 2}, Button::Right);
        tools.move({10, 7});
        tools.release(Button::Right);
        EXPECT_TRUE(shows(c.shape));
        ASSERT_TRUE(sheet->undo());
        EXPECT_TRUE(shows(all_pen)) << "one step";
        // Brings the shape back, because the larger canvas is built on it and the last undo must
        // return to it.
        ASSERT_TRUE(sheet->redo());
        if (c.grown.empty()) continue;

        // In grid mode the new size counts cells: 9 x 7 of them make 18 x 14 pixels, and the
        // top-left anchor puts the added column on the right and the added row at the bottom.
        ASSERT_TRUE(sheet->change({PictureChange::Kind::CanvasSize, {}, 9, 7, Anchor::TopLeft}));
        EXPECT_TRUE(shows(c.grown));
        // Row 6, column 8 is the new bottom right corner, which lies in both the added row and the
        // added column.
        EXPECT_EQ(sheet->cells().at(6, 8), (c.transparent ? kEmptyCell : Cell{Rgb{0, 0, 200}}));
        ASSERT_TRUE(sheet->undo());
        EXPECT_TRUE(shows(c.shape)) << "one step";
    }
}

}  // namespace
}  // namespace vorlapad
