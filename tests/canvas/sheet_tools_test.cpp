// The tools beside the pen: fill, Shift+click lines and the colour picker, on
// the picture model with no window.
#include "canvas_support.h"

#include "model/sheet.h"
#include "tools/toolbox.h"

namespace vorlapad {
namespace {

using namespace testing_support;

// Plays presses, moves and releases into a Toolbox, which changes the Sheet it was built on, and
// compares the result with pixels, cells and rectangles worked out by hand. A press reports the
// rectangle it painted, while the sheet gives up its damage, its undo states and its surface. In
// grid mode the cells are compared too, as text rows. Each test makes its own sheet, so nothing
// carries over, and the toolbox is declared after its sheet so that it is destroyed first.
const Rgb kWhite{255, 255, 255};
const Rgb kRed{200, 0, 0};
// The rectangle a press or move returns when it paints nothing.
constexpr SDL_Rect kNone{0, 0, 0, 0};

void click(Toolbox& tools, SDL_Point at, Button button = Button::Left) {
    tools.press(at, button);
    tools.release(button);
}

// The cells as rows: '.' background, 'x' pen, 'r' red, '?' anything else.
std::vector<std::string> cell_rows(const Sheet& sheet) {
    std::vector<std::string> rows;
    for (int row = 0; row < sheet.cells().height; ++row) {
        std::string line;
        for (int column = 0; column < sheet.cells().width; ++column) {
            const Rgb cell = sheet.cells().at(row, column).rgb();
            // An unexpected colour becomes '?', which no expected row contains, so it shows up as
            // a mismatch in the row where it lies.
            line += cell == kWhite ? '.' : cell == kPen ? 'x' : cell == kRed ? 'r' : '?';
        }
        rows.push_back(line);
    }
    return rows;
}

// A closed square outline, 20 x 20 at (10, 10), in the pen colour with pen size 1.
void draw_box(Sheet& sheet, Toolbox& tools) {
    // Relies on the pen still being the chosen tool, and leaves the pen size at 1 for the caller.
    sheet.set_pen_size(1);
    tools.press({10, 10}, Button::Left);
    // The last point is the starting one. Without it the left side would stay open and a fill from
    // inside would run out over the picture.
    for (SDL_Point p : {SDL_Point{29, 10}, SDL_Point{29, 29}, SDL_Point{10, 29}, SDL_Point{10, 10}}) tools.move(p);
    tools.release(Button::Left);
}

TEST(SheetFill, FillsTheClosedShapeAsOneUndoStepOfItsBoundingBox) {
    const auto owned = Sheet::create(CanvasSettings{"test", 64, 48}).value();
    Sheet& sheet = *owned;
    Toolbox tools(sheet);
    draw_box(sheet, tools);
    const auto drawn = all_bytes(sheet.surface());
    const std::size_t states = sheet.history().states(), bytes = sheet.history().bytes_used();
    // Discards the damage of drawing the box, so that the next take_damage() reports the fill
    // alone.
    sheet.take_damage();

    tools.choose(tool_named("fill"));
    sheet.set_pen_colour(kRed);
    const SDL_Rect inside = tools.press({20, 20}, Button::Left);
    EXPECT_EQ(tools.move({50, 40}), kNone) << "a drag with the fill paints nothing more";
    tools.release(Button::Left);
    // The run along the top covers rows 10 and 11 and the one along the bottom rows 29 and 30,
    // likewise for the columns. Free pixels are 12 to 28, which makes 17 each way.
    EXPECT_EQ(inside, (SDL_Rect{12, 12, 17, 17})) << "the pen-size-1 outline is 2 pixels wide";
    EXPECT_EQ(sheet.take_damage().bounding_box(), inside);
    EXPECT_EQ(pixel_at(sheet.surface(), 20, 20), kRed);
    EXPECT_EQ(pixel_at(sheet.surface(), 5, 5), kWhite) << "outside stays";
    EXPECT_EQ(sheet.history().states(), states + 1);
    // At four bytes a pixel the 289 filled pixels take 1156 bytes, while the whole 64 x 48 picture
    // would take 12288, so the limit tells the two apart.
    EXPECT_LT(sheet.history().bytes_used() - bytes, 2000u) << "17 x 17 pixels kept, not the picture";

    // The right button fills with the background.
    tools.press({20, 20}, Button::Right);
    tools.release(Button::Right);
    // The inside was background before the red fill, so filling it with the background must
    // restore the outline picture byte for byte.
    EXPECT_EQ(all_bytes(sheet.surface()), drawn);
    EXPECT_FALSE(tools.is_erasing()) << "a fill is no stroke";

    // The first undo takes back the background fill and shows red again, the second takes back the
    // red fill.
    sheet.undo();
    EXPECT_EQ(pixel_at(sheet.surface(), 20, 20), kRed);
    sheet.undo();
    EXPECT_EQ(all_bytes(sheet.surface()), drawn);

    // Clicking a region that already has the colour changes nothing.
    sheet.set_pen_colour(kWhite);
    EXPECT_EQ(tools.press({20, 20}, Button::Left), kNone);
}

TEST(SheetFill, GridModeFillsCells) {
    const auto owned = Sheet::create(grid_settings(48, 32, 4)).value();  // 12 x 8 cells
    Sheet& sheet = *owned;
    Toolbox tools(sheet);
    sheet.toggle_grid();
    // Two full-height strokes, one downwards and one upwards, wall off the middle: x 17 is in
    // column 4 and x 33 in column 8, with 4-pixel cells.
    for (SDL_Point from : {SDL_Point{17, 0}, SDL_Point{33, 31}}) {
        tools.press(from, Button::Left);
        tools.move({from.x, from.y == 0 ? 31 : 0});
        tools.release(Button::Left);
    }
    sheet.set_pen_colour(kRed);
    tools.choose(tool_named("fill"));
    // Inside the middle band, on a grid line: the cell under it counts.
    EXPECT_EQ(tools.press({24, 12}, Button::Left), (SDL_Rect{20, 0, 12, 32}));
    tools.release(Button::Left);
    EXPECT_EQ(cell_rows(sheet), std::vector<std::string>(8, "....xrrrx..."));
    sheet.repaint_cells();
    EXPECT_EQ(pixel_at(sheet.surface(), 21, 21), kRed);
    EXPECT_EQ(pixel_at(sheet.surface(), 24, 21), (Rgb{0, 0, 200})) << "grid lines stay over filled cells";

    ASSERT_TRUE(sheet.undo().has_value());
    EXPECT_EQ(cell_rows(sheet), std::vector<std::string>(8, "....x...x..."));
    // No repaint_cells() comes first: undo has to bring the surface up to date as well as the
    // cells.
    EXPECT_EQ(pixel_at(sheet.surface(), 21, 21), kWhite);
}

// Pen size 1: the click at (1, 1) and a Shift+click at (6, 3), which joins them
// as a drag does (runs 2 pixels wide).
TEST(SheetLines, ShiftClickJoinsTheLastStrokeAsOneStep) {
    const auto owned = Sheet::create(CanvasSettings{"test", 8, 6}).value();
    Sheet& sheet = *owned;
    Toolbox tools(sheet);
    sheet.set_pen_size(1);
    EXPECT_EQ(tools.press({1, 1}, Button::Left, KMOD_SHIFT), (SDL_Rect{1, 1, 1, 1})) << "no stroke yet: a click";
    tools.release(Button::Left);
    // Counted after the first click, so that the difference below belongs to the joining line
    // alone.
    const std::size_t states = sheet.history().states();
    tools.press({6, 3}, Button::Left, KMOD_SHIFT);
    tools.release(Button::Left);
    // The line from (1, 1) to (6, 3) takes y 1, 1, 2, 2, 3, 3 in columns 1 to 6, and each column
    // also gets the pixel below.
    expect_pixels(sheet.surface(), 0, 0, {"........", ".11.....", ".1111...", "...1111.", ".....11.", "........"},
                  {{'.', kWhite}, {'1', kPen}});
    EXPECT_EQ(sheet.history().states(), states + 1);
    sheet.undo();
    EXPECT_EQ(changed_bounds(sheet.surface(), kWhite), (SDL_Rect{1, 1, 1, 1}));
}

TEST(SheetLines, ShiftClickInGridModeSetsTheCellsBetween) {
    const auto owned = Sheet::create(grid_settings(30, 18, 3)).value();
    Sheet& sheet = *owned;
    Toolbox tools(sheet);
    click(tools, {1, 1});
    tools.press({28, 10}, Button::Left, KMOD_SHIFT);
    tools.release(Button::Left);
    // From column 0, row 0 to column 9, row 3 the line climbs one row in three columns, and
    // rounding puts one cell in each column: 2, 3, 3 and 2 cells a row.
    EXPECT_EQ(cell_rows(sheet), (std::vector<std::string>{"xx........", "..xxx.....", ".....xxx..", "........xx",
                                                          "..........", ".........."}));
    ASSERT_TRUE(sheet.undo().has_value());
    EXPECT_EQ(cell_rows(sheet)[0], "x.........") << "the line was one step";

    // The right button erases along the line.
    ASSERT_TRUE(sheet.redo().has_value());
    // The last stroke ended at column 9, row 3, so this line runs back over the same cells to the
    // first one.
    tools.press({1, 1}, Button::Right, KMOD_SHIFT);
    tools.release(Button::Right);
    EXPECT_EQ(cell_rows(sheet), std::vector<std::string>(6, ".........."));
}

TEST(SheetPicker, TakesTheColourWithoutPaintingOrAStep) {
    const auto owned = Sheet::create(CanvasSettings{"test", 40, 30}).value();
    Sheet& sheet = *owned;
    Toolbox tools(sheet);
    sheet.set_pen_colour(kRed);
    click(tools, {5, 5});
    sheet.set_pen_colour(kPen);
    const auto before = all_bytes(sheet.surface());
    const std::size_t states = sheet.history().states();

    // Reads a pixel beside the clicked one, which the default pen's mark also covers. The pen was
    // set back to kPen above so that a change to red can be seen.
    tools.press({6, 7}, Button::Left, KMOD_CTRL);
    EXPECT_EQ(tools.picked(), kRed);
    tools.release(Button::Left);
    EXPECT_EQ(sheet.pen_colour(), kRed);
    EXPECT_EQ(sheet.history().states(), states) << "no undo step";
    EXPECT_EQ(all_bytes(sheet.surface()), before);
    // Columns run from 0 to 39, so x 40 is the first one outside. The earlier pick must not linger
    // either.
    tools.press({40, 0}, Button::Left, KMOD_CTRL);
    EXPECT_EQ(tools.picked(), std::nullopt) << "off the picture";

    tools.press({20, 20}, Button::Left);
    // The press before it has no release, so a stroke is still open when Ctrl is used.
    tools.press({20, 20}, Button::Left, KMOD_CTRL);
    EXPECT_EQ(tools.picked(), std::nullopt) << "not during a stroke";
}

TEST(SheetPicker, GridModeTakesTheCellNotTheLineOverIt) {
    const auto owned = Sheet::create(grid_settings(40, 40, 8)).value();
    Sheet& sheet = *owned;
    Toolbox tools(sheet);
    sheet.toggle_grid();
    sheet.set_pen_colour(kRed);
    click(tools, {12, 12});
    sheet.repaint_cells();
    sheet.set_pen_colour(kPen);
    // Cells are 8 pixels, so (8, 8) and the click at (12, 12) share the cell at row 1, column 1.
    // Reading the surface here would give the line's colour.
    tools.press({8, 8}, Button::Left, KMOD_CTRL);
    EXPECT_EQ(tools.picked(), kRed) << "the cell's top-left pixel is a grid line";
}

}  // namespace
}  // namespace vorlapad
