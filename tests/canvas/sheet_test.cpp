// The picture model with no window and no SDL video: the stroke rules, cells,
// undo steps and the rectangles every change reports.
#include "canvas_support.h"

#include "model/sheet.h"
#include "tools/toolbox.h"

namespace vorlapad {
namespace {

using namespace testing_support;

// The background of a new sheet and the colour erasing leaves. Most tests pass it to
// changed_bounds, so what that returns is the extent of everything painted since creation.
const Rgb kWhite{255, 255, 255};
const Rgb kBlue{0, 0, 255};
// Means that a call changed no pixel. An undo or redo with no step to take returns an empty
// optional instead, which compares unequal to this.
constexpr SDL_Rect kNone{0, 0, 0, 0};

// The strokes below rely on the default 64 × 48: loops run to row 48, whole-picture damage is
// spelled out as 64 by 48, and a press at (70, 70) counts as off the picture.
CanvasSettings freehand(int width = 64, int height = 48) { return CanvasSettings{"test", width, height}; }

class SheetStrokes : public ::testing::Test {
protected:
    // The members below are built before SetUp runs, so the check also covers creating the sheet.
    // A failed ASSERT here skips the test body.
    void SetUp() override { ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the model must not need video"; }
    // Declaration order matters: the reference binds to what this pointer owns, and the toolbox is
    // built on that reference and destroyed before the sheet.
    std::unique_ptr<Sheet> owned = Sheet::create(freehand()).value();
    Sheet& sheet = *owned;
    Toolbox tools{sheet};
    SDL_Surface* surface() { return sheet.surface(); }
};

// Drawing and erasing are two separate states. A left press and release in the middle of a
// right-button erase ends the drawing but not the erasing, and that leftover state decides how the
// next stroke paints.
TEST_F(SheetStrokes, OnlyTheRightButtonReleaseEndsErasing) {
    fill_surface(surface(), kBlue);  // so that erasing shows

    tools.press({5, 5}, Button::Right);
    EXPECT_TRUE(tools.is_drawing());
    EXPECT_TRUE(tools.is_erasing());
    EXPECT_EQ(pixel_at(surface(), 5, 5), kWhite);

    // The left release clears the drawing flag and the last position, so there is nothing for a
    // later motion to join to, while the right button still counts as held.
    tools.press({20, 20}, Button::Left);
    tools.release(Button::Left);
    EXPECT_FALSE(tools.is_drawing());
    EXPECT_TRUE(tools.is_erasing());
    EXPECT_FALSE(tools.last_position().has_value());

    const auto before_motion = all_bytes(surface());
    EXPECT_EQ(tools.move({30, 30}), kNone);
    EXPECT_EQ(all_bytes(surface()), before_motion) << "motion with no button held paints nothing";

    // Press and motion take their colour differently: the press goes by its own button, the motion
    // by the erasing state. The points checked lie one pixel inside the 4 × 4 squares at (40, 10)
    // and (40, 30), and (41, 20) lies between them, where only the line reaches.
    tools.press({40, 10}, Button::Left);
    EXPECT_EQ(pixel_at(surface(), 41, 11), kPen) << "the press paints in the pen colour";
    tools.move({40, 30});
    EXPECT_EQ(pixel_at(surface(), 41, 31), kWhite) << "later motion erases";
    EXPECT_EQ(pixel_at(surface(), 41, 20), kWhite) << "and the joining line erases";

    tools.release(Button::Right);
    EXPECT_FALSE(tools.is_erasing());
}

// The origin has to count as a real last position, not as the lack of one, or the motion would
// paint a lone square at (10, 0). Row 4 of the expected pixels proves the join: it lies below both
// squares, so only the line fills it, from x 0 to 10.
TEST_F(SheetStrokes, PressAtTheOriginThenMotionJoinsFromTheOrigin) {
    EXPECT_EQ(tools.press({0, 0}, Button::Left), (SDL_Rect{0, 0, 4, 4})) << "the square alone";
    // The square at (10, 0) and the line (0, 0)-(10, 0) widened to 8, clipped above.
    EXPECT_EQ(tools.move({10, 0}), (SDL_Rect{0, 0, 14, 5}));
    // 1 = pen: the 4 x 4 squares at (0, 0) and (10, 0), the line (0, 0)-(10, 0)
    // widened to 8 (3 rows above are clipped, 4 below).
    expect_pixels(surface(), 0, 0,
                  {"1111111111111100", "1111111111111100", "1111111111111100", "1111111111111100", "1111111111100000",
                   "0000000000000000"},
                  {{'0', kWhite}, {'1', kPen}});
    // A motion moves the last position along, so that the next one joins from here and not from
    // the press.
    EXPECT_EQ(tools.last_position()->x, 10);
    EXPECT_EQ(changed_bounds(surface(), kWhite), (SDL_Rect{0, 0, 14, 5})) << "the reported rectangle is exact here";
}

// The pen's square has its top left corner at the pointer, not its centre: a press at (10, 10)
// with size 4 covers 10 to 13 both ways.
TEST_F(SheetStrokes, AClickPaintsExactlyThePensSquareAndRecordsOneState) {
    sheet.set_pen_colour({200, 10, 10});
    EXPECT_EQ(tools.press({10, 10}, Button::Left), (SDL_Rect{10, 10, 4, 4}));
    tools.release(Button::Left);
    EXPECT_EQ(changed_bounds(surface(), kWhite), (SDL_Rect{10, 10, 4, 4}));
    for (int y = 10; y < 14; ++y)
        for (int x = 10; x < 14; ++x) EXPECT_EQ(pixel_at(surface(), x, y), (Rgb{200, 10, 10}));
    // The history counts the untouched picture as its first state, so one click makes two.
    EXPECT_EQ(sheet.history().states(), 2u);

    // A stroke has no tail behind its first point.
    tools.press({30, 30}, Button::Left);
    tools.move({40, 30});
    // Columns 14 to 29 lie between the click's square, which ends at 13, and the new stroke, which
    // starts at 30. A line joined from the earlier click would have to cross them.
    for (int y = 0; y < 48; ++y)
        for (int x = 14; x < 30; ++x) ASSERT_EQ(pixel_at(surface(), x, y), kWhite) << x << ", " << y;
}

TEST_F(SheetStrokes, MiddleButtonPaintsNothingButItsReleaseIsAnUndoStep) {
    const auto before = all_bytes(surface());
    EXPECT_EQ(tools.press({10, 10}, Button::Other), kNone);
    EXPECT_EQ(tools.move({20, 20}), kNone);
    tools.release(Button::Other);
    EXPECT_FALSE(tools.is_drawing());
    EXPECT_EQ(all_bytes(surface()), before);
    EXPECT_EQ(sheet.history().states(), 2u);
    // Taking off one whole picture's bytes leaves what the history spends beyond a single full
    // copy, so a second copy for the empty step would fail here.
    EXPECT_LT(sheet.history().bytes_used() - before.size(), 1024u) << "an empty step costs next to nothing";

    // The optional must hold a value for this to be equal: the empty step is used up, although its
    // rectangle is empty.
    EXPECT_EQ(sheet.undo(), kNone) << "a step, but no pixel changes";
    EXPECT_EQ(all_bytes(surface()), before);
}

TEST_F(SheetStrokes, UndoStepsBackOneStrokeAtATimeAndStopsAtTheFirst) {
    // Entry 0 is the picture before any stroke and entry i the one after stroke i, taken after the
    // release because that is what records the step.
    std::vector<std::vector<std::uint8_t>> states{all_bytes(surface())};
    for (int i = 0; i < 3; ++i) {
        tools.press({5 + 15 * i, 5}, Button::Left);
        tools.move({10 + 15 * i, 30});
        tools.release(Button::Left);
        states.push_back(all_bytes(surface()));
    }
    // Entry 3 is what the picture shows now, so the first undo has to give entry 2.
    for (int i = 2; i >= 0; --i) {
        EXPECT_TRUE(sheet.undo().has_value());
        EXPECT_EQ(all_bytes(surface()), states[i]);
    }
    EXPECT_FALSE(sheet.undo().has_value()) << "nothing left to undo";
    EXPECT_EQ(all_bytes(surface()), states[0]);
}

// What the window presents: the damage gathers every change until it is taken.
TEST_F(SheetStrokes, DamageGathersChangesUntilTaken) {
    // Taking the damage also empties it, which is why a second call straight after returns
    // nothing.
    EXPECT_EQ(sheet.take_damage().bounding_box(), (SDL_Rect{0, 0, 64, 48})) << "a new sheet is shown whole";
    EXPECT_EQ(sheet.take_damage().bounding_box(), kNone);

    sheet.set_pen_size(2);
    tools.press({10, 10}, Button::Left);
    tools.release(Button::Left);
    tools.press({30, 20}, Button::Left);
    // The box runs from the first square's corner at (10, 10) to the end of the second at (32,
    // 22), hence 22 by 12. The second click counts although its button is still down: damage comes
    // with the painting, not with the recorded step.
    EXPECT_EQ(sheet.take_damage().bounding_box(), (SDL_Rect{10, 10, 22, 12}));
    EXPECT_EQ(changed_bounds(surface(), kWhite), (SDL_Rect{10, 10, 22, 12})) << "both clicks, exactly";
    EXPECT_EQ(sheet.take_damage().bounding_box(), kNone);

    sheet.set_pen_colour({1, 2, 3});
    sheet.set_pen_size(9);
    EXPECT_EQ(sheet.take_damage().bounding_box(), kNone) << "pen settings change no pixel";
    tools.release(Button::Left);
    EXPECT_EQ(sheet.take_damage().bounding_box(), kNone) << "recording a state changes no pixel";

    sheet.clear();
    EXPECT_EQ(sheet.take_damage().bounding_box(), (SDL_Rect{0, 0, 64, 48}));
}

// In grid mode a stroke only sets cells. The surface and the damage change at the next
// repaint_cells, which reports the box round the cells set since the last one.
TEST(SheetGrid, RepaintReportsOnlyTheCellsSetSinceTheLastOne) {
    auto owned = Sheet::create(grid_settings(105, 50, 10)).value();
    Sheet& sheet = *owned;  // 10 whole cells across and a 5-pixel strip
    Toolbox tools(sheet);
    sheet.take_damage();
    EXPECT_EQ(sheet.repaint_cells(), kNone);

    // Pixel (25, 39) is in column 2, row 3 with cells of 10. The press already reports that cell's
    // rectangle, though none of it is painted yet.
    EXPECT_EQ(tools.press({25, 39}, Button::Left), (SDL_Rect{20, 30, 10, 10}));
    EXPECT_TRUE(sheet.cells_pending());
    EXPECT_EQ(sheet.take_damage().bounding_box(), kNone) << "a cell shows only at the next repaint";
    EXPECT_EQ(changed_bounds(sheet.surface(), kWhite), kNone);
    tools.move({95, 5});
    // The stroke runs from column 2, row 3 to column 9, row 0. The box round those cells is x 20
    // to 100 and y 0 to 40.
    EXPECT_EQ(sheet.repaint_cells(), (SDL_Rect{20, 0, 80, 40}));
    EXPECT_FALSE(sheet.cells_pending());
    EXPECT_EQ(sheet.take_damage().bounding_box(), (SDL_Rect{20, 0, 80, 40}));
    EXPECT_EQ(changed_bounds(sheet.surface(), kWhite), (SDL_Rect{20, 0, 80, 40}));

    EXPECT_TRUE(sheet.toggle_grid());
    EXPECT_EQ(sheet.repaint_cells(), (SDL_Rect{0, 0, 105, 50})) << "lines appear everywhere";
    // The line at x = 100 closes the tenth cell and is already part of the strip, which is why
    // showing the lines reports the full 105 pixels of width.
    EXPECT_EQ(pixel_at(sheet.surface(), 100, 0), (Rgb{0, 0, 200}));
    EXPECT_EQ(sheet.repaint_cells(), kNone) << "the same picture again";
    EXPECT_FALSE(sheet.toggle_grid());
    EXPECT_EQ(sheet.repaint_cells(), (SDL_Rect{0, 0, 100, 50})) << "every cell, but not the strip";
    EXPECT_EQ(pixel_at(sheet.surface(), 100, 0), (Rgb{0, 0, 200})) << "the strip keeps what the lines left";
    EXPECT_EQ(pixel_at(sheet.surface(), 0, 0), kWhite);
}

TEST(SheetGrid, UndoAndRedoRestoreCellStrokesAndRepaintAtOnce) {
    auto owned = Sheet::create(grid_settings(40, 40, 8)).value();
    Sheet& sheet = *owned;  // 5 x 5 cells
    Toolbox tools(sheet);
    tools.press({3, 3}, Button::Left);
    tools.move({35, 3});
    tools.release(Button::Left);
    sheet.repaint_cells();
    sheet.take_damage();
    // The stroke from x 3 to x 35 sets columns 0 to 4 of row 0: five cells of 8 pixels.
    const SDL_Rect first_row{0, 0, 40, 8};
    ASSERT_EQ(changed_bounds(sheet.surface(), kWhite), first_row);

    // Unlike a stroke, an undo in grid mode does not wait for repaint_cells: the cells, the
    // surface and the damage all change within the call.
    EXPECT_EQ(sheet.undo(), first_row);
    EXPECT_EQ(sheet.cells().at(0, 4), kWhite);
    EXPECT_EQ(changed_bounds(sheet.surface(), kWhite), kNone) << "repainted by the undo itself";
    EXPECT_EQ(sheet.take_damage().bounding_box(), first_row);
    EXPECT_FALSE(sheet.undo().has_value());
    EXPECT_EQ(sheet.redo(), first_row);
    EXPECT_EQ(changed_bounds(sheet.surface(), kWhite), first_row);
    EXPECT_FALSE(sheet.redo().has_value());

    // Both coordinates are off the 40 × 40 picture. The count stays at the first state and the one
    // stroke, and the redo steps are used up by now, so nothing else is at stake.
    tools.press({-5, 50}, Button::Left);
    tools.release(Button::Left);
    EXPECT_EQ(sheet.history().states(), 2u) << "a stroke that set no cell is no step";

    // Undo in the middle of a stroke drops the cells it set so far.
    tools.press({3, 35}, Button::Left);
    // The rectangle joins two changes: the recorded first row, y 0 to 8, is taken back, and the
    // unrecorded cell in row 4, y 32 to 40, is dropped.
    EXPECT_EQ(sheet.undo(), (SDL_Rect{0, 0, 40, 40}));
    EXPECT_EQ(changed_bounds(sheet.surface(), kWhite), kNone);
    // The undo left the stroke running and its last position in place, so this motion sets column
    // 0 again on its way to column 1: two cells, 16 pixels wide.
    tools.move({11, 35});
    tools.release(Button::Left);
    sheet.repaint_cells();
    EXPECT_EQ(changed_bounds(sheet.surface(), kWhite), (SDL_Rect{0, 32, 16, 8})) << "the stroke goes on, joined";
    EXPECT_FALSE(sheet.redo().has_value()) << "a new stroke drops the redo steps";
}

// More cells than the repaint keeps apart, set between two repaints: all show,
// exactly as a repaint of every cell shows them.
TEST(SheetGrid, ThousandsOfCellsBeforeARepaintAllShow) {
    auto owned = Sheet::create(grid_settings(300, 200, 2)).value();
    Sheet& sheet = *owned;  // 150 x 100 cells
    Toolbox tools(sheet);
    sheet.toggle_grid();
    sheet.repaint_cells();
    sheet.set_pen_colour({200, 0, 0});
    tools.press({0, 0}, Button::Left);
    // The remainders keep every point inside the picture, x at most 298 and y at most 196, while
    // the jumps between them draw long joining lines over the whole grid.
    for (int i = 1; i < 9000; ++i) tools.move({(i * 7) % 299, (i * 13) % 197});
    sheet.repaint_cells();

    // The reference is built straight from the cells, past the sheet's own record of what is
    // pending. The lines go on last because the cells fill their whole squares.
    SurfacePtr full(SDL_CreateRGBSurfaceWithFormat(0, 300, 200, 32, SDL_PIXELFORMAT_RGB888));
    paint_cells(full.get(), sheet.cells(), 2);
    draw_grid_lines(full.get(), 2, {0, 0, 200});
    EXPECT_EQ(all_bytes(sheet.surface()), all_bytes(full.get()));

    sheet.toggle_grid();
    // Hiding the grid makes every cell due for painting. This repaint uses that up, so that the
    // one below can report the single new cell.
    sheet.repaint_cells();
    tools.release(Button::Left);
    tools.press({297, 193}, Button::Left);
    // Pixel (297, 193) is in column 148, row 96, whose corner is (296, 192). A grid line runs
    // through that corner while the grid is shown, so its colour also proves the lines are gone.
    EXPECT_EQ(sheet.repaint_cells(), (SDL_Rect{296, 192, 2, 2}));
    EXPECT_EQ(pixel_at(sheet.surface(), 296, 192), (Rgb{200, 0, 0})) << "the grid hidden, the cell shows whole";
}

// Clearing in the middle of a stroke first makes the stroke a state of its own. The first undo
// therefore brings back both cells, and the second takes away only the unfinished stroke's cell at
// row 2, column 2.
TEST(SheetGrid, ClearIsOneStepOfTheHistory) {
    auto owned = Sheet::create(grid_settings(40, 40, 8)).value();
    Sheet& sheet = *owned;
    Toolbox tools(sheet);
    tools.press({3, 3}, Button::Left);
    tools.release(Button::Left);
    tools.press({20, 20}, Button::Left);  // still in progress when cleared
    sheet.clear();
    sheet.repaint_cells();
    EXPECT_EQ(changed_bounds(sheet.surface(), kWhite), kNone);
    EXPECT_TRUE(sheet.undo().has_value());
    EXPECT_EQ(sheet.cells().at(0, 0), kPen);
    EXPECT_EQ(sheet.cells().at(2, 2), kPen) << "the stroke in progress came back with the clear's undo";
    EXPECT_TRUE(sheet.undo().has_value());
    EXPECT_EQ(sheet.cells().at(2, 2), kWhite);
    EXPECT_EQ(sheet.cells().at(0, 0), kPen);
}

// A picture large enough that the history keeps a spare buffer ready for
// Clear: clears, strokes between them, and walks back and forth through them
// show exactly what each state showed, for as long as the spare is reused.
TEST(SheetHistory, ClearsOfALargePictureWalkBackAndForthExactly) {
    auto owned = Sheet::create(freehand(1200, 1000)).value();
    Sheet& sheet = *owned;
    Toolbox tools(sheet);
    std::vector<std::vector<std::uint8_t>> states{all_bytes(sheet.surface())};
    for (int round = 0; round < 3; ++round) {
        // A different red in each round keeps the states distinct, so a buffer left over from
        // another round would show. The cast is needed because braces do not allow narrowing from
        // int.
        sheet.set_pen_colour(Rgb{std::uint8_t(60 * round), 0, 200});
        tools.press({100 + 300 * round, 500}, Button::Left);
        tools.move({900, 100 + 200 * round});
        tools.release(Button::Left);
        states.push_back(all_bytes(sheet.surface()));
        sheet.clear();
        states.push_back(all_bytes(sheet.surface()));
    }
    // Seven states were kept and the last is on show. The condition tests i before lowering it, so
    // the body runs from 5 down to 0 and the unsigned index is not used after it wraps.
    for (std::size_t i = states.size() - 1; i-- > 0;) {
        ASSERT_TRUE(sheet.undo().has_value()) << "state " << i;
        ASSERT_EQ(all_bytes(sheet.surface()), states[i]) << "state " << i;
    }
    // The walk back ended at state 0, so the redos start with state 1 and finish at the last
    // clear, a blank picture for the stroke that follows.
    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(sheet.redo().has_value()) << "state " << i;
        ASSERT_EQ(all_bytes(sheet.surface()), states[i]) << "state " << i;
    }
    // A stroke and a clear after the walk, from the buffers the walk exchanged.
    tools.press({10, 10}, Button::Left);
    tools.move({1100, 900});
    tools.release(Button::Left);
    const std::vector<std::uint8_t> stroked = all_bytes(sheet.surface());
    sheet.clear();
    EXPECT_EQ(changed_bounds(sheet.surface(), kWhite), kNone);
    ASSERT_TRUE(sheet.undo().has_value());
    EXPECT_EQ(all_bytes(sheet.surface()), stroked);
}

// Whether there is something to export is judged by a generation number and not by comparing
// pixels. An undo and a redo each count as a change, even when together they give back the
// exported picture.
TEST(SheetGenerations, EveryChangeCountsAndAnExportedCopyIsUnchanged) {
    auto owned = Sheet::create(freehand()).value();
    Sheet& sheet = *owned;
    Toolbox tools(sheet);
    EXPECT_FALSE(sheet.has_unexported_changes()) << "a new picture has nothing to lose";
    tools.press({70, 70}, Button::Left);  // off the picture
    tools.release(Button::Left);
    EXPECT_FALSE(sheet.has_unexported_changes());
    tools.press({5, 5}, Button::Left);
    // The press alone is enough: the change counts before the release has recorded it as a step.
    EXPECT_TRUE(sheet.has_unexported_changes());
    tools.release(Button::Left);
    // The generation comes from the copy, so the sheet is told exactly which state was exported.
    sheet.set_exported(sheet.copy().value().generation);
    EXPECT_FALSE(sheet.has_unexported_changes());
    sheet.undo();
    EXPECT_TRUE(sheet.has_unexported_changes());
    sheet.redo();
    EXPECT_TRUE(sheet.has_unexported_changes()) << "back where it was exported, still counted as changed";
}

// Cells 0 and 1 of a 10 x 6 grid of 3-pixel cells; 'x' = set by the stroke.
struct CellLineCase {
    const char* what;
    SDL_Point from, to;  // pixels
    Button button;
    // Six rows from the top, each with ten characters, one per column.
    std::vector<std::string> cells;
};

// GoogleTest finds this through the type's namespace and names a failing case by its description.
// It has to stay in the same namespace as the struct.
void PrintTo(const CellLineCase& c, std::ostream* out) { *out << c.what; }

class SheetCellLines : public ::testing::TestWithParam<CellLineCase> {};

TEST_P(SheetCellLines, AMotionSetsEveryCellOnTheLineFromTheLastOne) {
    const auto& c = GetParam();
    auto owned = Sheet::create(grid_settings(30, 18, 3)).value();
    Sheet& sheet = *owned;
    Toolbox tools(sheet);
    const bool erasing = c.button == Button::Right;
    // Erasing needs something to erase, so each of the six rows is first filled with blue by a
    // stroke that starts and ends beyond the grid's sides. The pen then goes back to its usual
    // colour, so a right-button stroke that wrongly used it would show as '?' below.
    if (erasing) {
        sheet.set_pen_colour(kBlue);
        for (int y = 1; y < 18; y += 3) {
            tools.press({-10, y}, Button::Left);
            tools.move({40, y});
            tools.release(Button::Left);
        }
        sheet.set_pen_colour(kPen);
    }
    const Rgb before = erasing ? kBlue : kWhite;
    const Rgb stroke = erasing ? kWhite : kPen;
    tools.press(c.from, c.button);
    tools.move(c.to);
    tools.release(c.button);
    std::vector<std::string> got;
    for (int row = 0; row < 6; ++row) {
        std::string line;
        for (int column = 0; column < 10; ++column) {
            const Rgb cell = sheet.cells().at(row, column).rgb();
            // A cell that has neither the stroke's colour nor the one from before becomes '?',
            // which no expected row contains, so a wrong colour fails as surely as a wrong cell.
            line += cell == stroke ? 'x' : cell == before ? '.' : '?';
        }
        got.push_back(line);
    }
    EXPECT_EQ(got, c.cells);
}

// Each column, or each row on a steep line, takes the nearest cell. "Shallow" goes 9 columns right
// and 3 rows down: column 1 is at row 0.33 and stays in row 0, column 2 is at 0.67 and goes to row
// 1. A line from outside keeps its true slope: the one from the left edge starts in row 1 but has
// sunk to row 2 when it reaches column 0. An end as far off as 1 << 20 is not joined at all, so
// only the cell under the motion is set.
INSTANTIATE_TEST_SUITE_P(
    Table, SheetCellLines,
    ::testing::Values(
        CellLineCase{"horizontal",
                     {1, 4},
                     {28, 4},
                     Button::Left,
                     {"..........", "xxxxxxxxxx", "..........", "..........", "..........", ".........."}},
        CellLineCase{"vertical",
                     {7, 1},
                     {8, 16},
                     Button::Left,
                     {"..x.......", "..x.......", "..x.......", "..x.......", "..x.......", "..x......."}},
        CellLineCase{"shallow",
                     {1, 1},
                     {28, 10},
                     Button::Left,
                     {"xx........", "..xxx.....", ".....xxx..", "........xx", "..........", ".........."}},
        CellLineCase{"steep, upwards and leftwards",
                     {13, 16},
                     {7, 1},
                     Button::Left,
                     {"..x.......", "..x.......", "...x......", "...x......", "....x.....", "....x....."}},
        CellLineCase{"erasing",
                     {1, 1},
                     {28, 10},
                     Button::Right,
                     {"xx........", "..xxx.....", ".....xxx..", "........xx", "..........", ".........."}},
        CellLineCase{"from off the left edge",
                     {-10, 4},
                     {40, 16},
                     Button::Left,
                     {"..........", "..........", "xxx.......", "...xxxx...", ".......xxx", ".........."}},
        CellLineCase{"both ends off the grid",
                     {-5, -5},
                     {25, 25},
                     Button::Left,
                     {"x.........", ".x........", "..x.......", "...x......", "....x.....", ".....x...."}},
        CellLineCase{"an end beyond any display is not joined",
                     {1 << 20, 4},
                     {4, 4},
                     Button::Left,
                     {"..........", ".x........", "..........", "..........", "..........", ".........."}},
        CellLineCase{"within one cell",
                     {3, 3},
                     {5, 5},
                     Button::Left,
                     {"..........", ".x........", "..........", "..........", "..........", ".........."}}));

struct CellCase {
    SDL_Point press;
    // Row comes first, as in cells().at(row, column), while the press above is x, then y.
    int row, column;  // -1: no cell
};

void PrintTo(const CellCase& c, std::ostream* out) { *out << "press (" << c.press.x << ", " << c.press.y << ")"; }

class SheetGridPress : public ::testing::TestWithParam<CellCase> {};

TEST_P(SheetGridPress, PaintsOnlyTheCellUnderThePointer) {
    const auto& c = GetParam();
    auto owned = Sheet::create(grid_settings(105, 50, 10)).value();
    Sheet& sheet = *owned;  // 10 whole cells across and a 5-pixel strip
    Toolbox tools(sheet);
    const SDL_Rect reported = tools.press(c.press, Button::Left);
    EXPECT_EQ(reported, c.row < 0 ? kNone : (SDL_Rect{c.column * 10, c.row * 10, 10, 10}));
    // For a press that hits no cell, -1 matches no row here, so every cell has to be white.
    for (int row = 0; row < sheet.cells().height; ++row)
        for (int column = 0; column < sheet.cells().width; ++column)
            EXPECT_EQ(sheet.cells().at(row, column), row == c.row && column == c.column ? kPen : kWhite)
                << "row " << row << " column " << column;
    EXPECT_EQ(changed_bounds(sheet.surface(), kWhite).w, 0) << "the surface waits for the next repaint";
}

// (99, 49) is the last pixel of the last whole cell and (100, 5) the first of the strip, which
// belongs to no cell. The negative presses matter because -3 / 10 is 0 in C++: plain division
// would put them in the first column or row.
INSTANTIATE_TEST_SUITE_P(Table, SheetGridPress,
                         ::testing::Values(CellCase{{25, 39}, 3, 2}, CellCase{{0, 0}, 0, 0}, CellCase{{99, 49}, 4, 9},
                                           CellCase{{100, 5}, -1, -1}, CellCase{{-3, 5}, -1, -1},
                                           CellCase{{5, -1}, -1, -1}));

TEST(SheetGrid, MotionJoinsCellsAndTheRightButtonErases) {
    auto owned = Sheet::create(grid_settings(100, 20, 10)).value();
    Sheet& sheet = *owned;
    Toolbox tools(sheet);
    tools.move({5, 5});  // no button: nothing
    tools.press({5, 5}, Button::Left);
    tools.move({55, 5});
    tools.move({95, 15});
    tools.release(Button::Left);
    std::vector<int> painted;
    for (int column = 0; column < 10; ++column)
        if (sheet.cells().at(0, column) == kPen) painted.push_back(column);
    // The second motion goes from column 5, row 0 to column 9, row 1. Column 6 is a quarter of a
    // row down and stays in row 0; column 7 is exactly half way and already counts as row 1.
    EXPECT_EQ(painted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6})) << "joined, the last two one row down";
    EXPECT_EQ(sheet.cells().at(1, 9), kPen);

    // The same path as the second motion, so it has to erase both of its ends and leave the cells
    // before column 5 alone.
    tools.press({55, 5}, Button::Right);
    tools.move({95, 15});
    EXPECT_EQ(sheet.cells().at(0, 5), kWhite);
    EXPECT_EQ(sheet.cells().at(1, 9), kWhite);
    EXPECT_EQ(sheet.cells().at(0, 0), kPen);
}

}  // namespace
}  // namespace vorlapad
