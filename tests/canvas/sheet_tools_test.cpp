// The tools beside the pen: fill, Shift+click lines and the colour picker, on
// the picture model with no window.
#include "canvas_support.h"

#include "canvas/sheet.h"

namespace vorlapad {
namespace {

using namespace testing_support;
using Button = Sheet::Button;

const Rgb kWhite{255, 255, 255};
const Rgb kRed{200, 0, 0};
constexpr SDL_Rect kNone{0, 0, 0, 0};

void click(Sheet& sheet, SDL_Point at, Button button = Button::Left) {
    sheet.press(at, button);
    sheet.release(button);
}

// The cells as rows: '.' background, 'x' pen, 'r' red, '?' anything else.
std::vector<std::string> cell_rows(const Sheet& sheet) {
    std::vector<std::string> rows;
    for (int row = 0; row < sheet.cells().height; ++row) {
        std::string line;
        for (int column = 0; column < sheet.cells().width; ++column) {
            const Rgb cell = sheet.cells().at(row, column);
            line += cell == kWhite ? '.' : cell == kPen ? 'x' : cell == kRed ? 'r' : '?';
        }
        rows.push_back(line);
    }
    return rows;
}

// A closed square outline, 20 x 20 at (10, 10), in the pen colour with pen size 1.
void draw_box(Sheet& sheet) {
    sheet.set_pen_size(1);
    sheet.press({10, 10}, Button::Left);
    for (SDL_Point p : {SDL_Point{29, 10}, SDL_Point{29, 29}, SDL_Point{10, 29}, SDL_Point{10, 10}}) sheet.move(p);
    sheet.release(Button::Left);
}

TEST(SheetFill, FillsTheClosedShapeAsOneUndoStepOfItsBoundingBox) {
    const auto owned = Sheet::create(CanvasSettings{"test", 64, 48}).value();
    Sheet& sheet = *owned;
    draw_box(sheet);
    const auto drawn = all_bytes(sheet.surface());
    const std::size_t states = sheet.history().states(), bytes = sheet.history().bytes_used();
    sheet.take_damage();

    sheet.set_tool(Sheet::Tool::Fill);
    sheet.set_pen_colour(kRed);
    const SDL_Rect inside = sheet.press({20, 20}, Button::Left);
    EXPECT_EQ(sheet.move({50, 40}), kNone) << "a drag with the fill paints nothing more";
    sheet.release(Button::Left);
    EXPECT_EQ(inside, (SDL_Rect{12, 12, 17, 17})) << "the pen-size-1 outline is 2 pixels wide";
    EXPECT_EQ(sheet.take_damage().bounding_box(), inside);
    EXPECT_EQ(pixel_at(sheet.surface(), 20, 20), kRed);
    EXPECT_EQ(pixel_at(sheet.surface(), 5, 5), kWhite) << "outside stays";
    EXPECT_EQ(sheet.history().states(), states + 1);
    EXPECT_LT(sheet.history().bytes_used() - bytes, 2000u) << "17 x 17 pixels kept, not the picture";

    // The right button fills with the background.
    sheet.press({20, 20}, Button::Right);
    sheet.release(Button::Right);
    EXPECT_EQ(all_bytes(sheet.surface()), drawn);
    EXPECT_FALSE(sheet.is_erasing()) << "a fill is no stroke";

    sheet.undo();
    EXPECT_EQ(pixel_at(sheet.surface(), 20, 20), kRed);
    sheet.undo();
    EXPECT_EQ(all_bytes(sheet.surface()), drawn);

    // Clicking a region that already has the colour changes nothing.
    sheet.set_pen_colour(kWhite);
    EXPECT_EQ(sheet.press({20, 20}, Button::Left), kNone);
}

TEST(SheetFill, GridModeFillsCells) {
    const auto owned = Sheet::create(grid_settings(48, 32, 4)).value();  // 12 x 8 cells
    Sheet& sheet = *owned;
    sheet.toggle_grid();
    for (SDL_Point from : {SDL_Point{17, 0}, SDL_Point{33, 31}}) {
        sheet.press(from, Button::Left);
        sheet.move({from.x, from.y == 0 ? 31 : 0});
        sheet.release(Button::Left);
    }
    sheet.set_pen_colour(kRed);
    sheet.set_tool(Sheet::Tool::Fill);
    // Inside the middle band, on a grid line: the cell under it counts.
    EXPECT_EQ(sheet.press({24, 12}, Button::Left), (SDL_Rect{20, 0, 12, 32}));
    sheet.release(Button::Left);
    EXPECT_EQ(cell_rows(sheet), std::vector<std::string>(8, "....xrrrx..."));
    sheet.repaint_cells();
    EXPECT_EQ(pixel_at(sheet.surface(), 21, 21), kRed);
    EXPECT_EQ(pixel_at(sheet.surface(), 24, 21), (Rgb{0, 0, 200})) << "grid lines stay over filled cells";

    ASSERT_TRUE(sheet.undo().has_value());
    EXPECT_EQ(cell_rows(sheet), std::vector<std::string>(8, "....x...x..."));
    EXPECT_EQ(pixel_at(sheet.surface(), 21, 21), kWhite);
}

// Pen size 1: the click at (1, 1) and a Shift+click at (6, 3), which joins them
// as a drag does (runs 2 pixels wide).
TEST(SheetLines, ShiftClickJoinsTheLastStrokeAsOneStep) {
    const auto owned = Sheet::create(CanvasSettings{"test", 8, 6}).value();
    Sheet& sheet = *owned;
    sheet.set_pen_size(1);
    EXPECT_EQ(sheet.press_line({1, 1}, Button::Left), (SDL_Rect{1, 1, 1, 1})) << "no stroke yet: a click";
    sheet.release(Button::Left);
    const std::size_t states = sheet.history().states();
    sheet.press_line({6, 3}, Button::Left);
    sheet.release(Button::Left);
    expect_pixels(sheet.surface(), 0, 0, {"........", ".11.....", ".1111...", "...1111.", ".....11.", "........"},
                  {{'.', kWhite}, {'1', kPen}});
    EXPECT_EQ(sheet.history().states(), states + 1);
    sheet.undo();
    EXPECT_EQ(changed_bounds(sheet.surface(), kWhite), (SDL_Rect{1, 1, 1, 1}));
}

TEST(SheetLines, ShiftClickInGridModeSetsTheCellsBetween) {
    const auto owned = Sheet::create(grid_settings(30, 18, 3)).value();
    Sheet& sheet = *owned;
    click(sheet, {1, 1});
    sheet.press_line({28, 10}, Button::Left);
    sheet.release(Button::Left);
    EXPECT_EQ(cell_rows(sheet), (std::vector<std::string>{"xx........", "..xxx.....", ".....xxx..", "........xx",
                                                          "..........", ".........."}));
    ASSERT_TRUE(sheet.undo().has_value());
    EXPECT_EQ(cell_rows(sheet)[0], "x.........") << "the line was one step";

    // The right button erases along the line.
    ASSERT_TRUE(sheet.redo().has_value());
    sheet.press_line({1, 1}, Button::Right);
    sheet.release(Button::Right);
    EXPECT_EQ(cell_rows(sheet), std::vector<std::string>(6, ".........."));
}

TEST(SheetPicker, TakesTheColourWithoutPaintingOrAStep) {
    const auto owned = Sheet::create(CanvasSettings{"test", 40, 30}).value();
    Sheet& sheet = *owned;
    sheet.set_pen_colour(kRed);
    click(sheet, {5, 5});
    sheet.set_pen_colour(kPen);
    const auto before = all_bytes(sheet.surface());
    const std::size_t states = sheet.history().states();

    EXPECT_EQ(sheet.pick({6, 7}), kRed);
    sheet.release(Button::Left);
    EXPECT_EQ(sheet.pen_colour(), kRed);
    EXPECT_EQ(sheet.history().states(), states) << "no undo step";
    EXPECT_EQ(all_bytes(sheet.surface()), before);
    EXPECT_EQ(sheet.pick({40, 0}), std::nullopt) << "off the picture";

    sheet.press({20, 20}, Button::Left);
    EXPECT_EQ(sheet.pick({20, 20}), std::nullopt) << "not during a stroke";
}

TEST(SheetPicker, GridModeTakesTheCellNotTheLineOverIt) {
    const auto owned = Sheet::create(grid_settings(40, 40, 8)).value();
    Sheet& sheet = *owned;
    sheet.toggle_grid();
    sheet.set_pen_colour(kRed);
    click(sheet, {12, 12});
    sheet.repaint_cells();
    sheet.set_pen_colour(kPen);
    EXPECT_EQ(sheet.pick({8, 8}), kRed) << "the cell's top-left pixel is a grid line";
}

}  // namespace
}  // namespace vorlapad
