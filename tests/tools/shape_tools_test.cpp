// Rectangles and ellipses through the toolbox, as the window drives them: the
// drag shows only in the overlay, the release paints the shape as one step
// whose damage is its box, and the modifiers shape the box, in pixels or cells.
#include "tools/toolbox.h"

#include "model/sheet.h"
#include "support/pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vorlapad {
namespace {

const Rgb kPen{40, 40, 40};
const Rgb kBackground{250, 250, 240};

// Collects the runs the overlay draws.
class Recorder : public OverlayPainter {
public:
    // Shapes must reach the painter through runs() alone, so a call here or to outline() fails the
    // test but lets it go on.
    void line(SDL_Point, SDL_Point, Rgb) override { ADD_FAILURE() << "a shape draws runs only"; }
    void outline(SDL_Rect, Rgb) override { ADD_FAILURE() << "a shape draws runs only"; }
    void runs(std::span<const Span> runs, Rgb colour) override {
        spans.insert(spans.end(), runs.begin(), runs.end());
        colours.push_back(colour);
    }
    // Runs from several calls are joined here, while colours gets one entry per call. One colour
    // therefore means the overlay was drawn in a single runs() call.
    std::vector<Span> spans;
    std::vector<Rgb> colours;
};

struct ShapeCase {
    const char* name;
    ToolId tool;
    Uint16 mod;
    Button button;
    bool filled;
    SDL_Point press, motion;  // in picture pixels
    // The table gives these in freehand pixels and the test halves them for grid mode, so {30, 20}
    // stands for cell {15, 10}. After halving, the modifiers must still give the same box.
    SDL_Point a, b;           // the box the drag must make, in units (cells in grid mode)
};

// googletest finds this by argument-dependent lookup and shows the case's name in a failure
// instead of its raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

// Two calls with the same argument give sheets that start alike, which lets the test below compare
// a dragged sheet with a twin byte for byte. In grid mode the cells are repainted here and again
// after changes, before the surface is read.
std::unique_ptr<Sheet> make_sheet(bool grid) {
    CanvasSettings settings{"shapes", 60, 40, kBackground};
    settings.grid_mode = grid;
    settings.cell_size = 4;
    auto sheet = Sheet::create(settings).value();
    sheet->set_pen_colour(kPen);
    sheet->set_pen_size(3);
    if (grid) sheet->repaint_cells();
    return sheet;
}

// The second parameter is grid mode, so the six cases of the table run as twelve tests.
class ShapeTools : public ::testing::TestWithParam<std::tuple<ShapeCase, bool>> {};

TEST_P(ShapeTools, DragShowsInTheOverlayAndTheReleasePaintsOneStep) {
    const auto& [c, grid] = GetParam();
    // In grid mode the same drag in cells: the points scale with the cell.
    const auto at = [grid = grid](SDL_Point p) { return grid ? SDL_Point{p.x / 2 * 4 + 1, p.y / 2 * 4 + 2} : p; };
    // The unit a point falls in, matching at() above: {30, 20} becomes picture point {61, 42},
    // which lies in cell {15, 10} of 4-pixel cells, and unit() gives {15, 10} directly. The
    // offsets 1 and 2 keep the pointer inside the cell and off its edges.
    const auto unit = [grid = grid](SDL_Point p) { return grid ? SDL_Point{p.x / 2, p.y / 2} : p; };
    auto owned = make_sheet(grid);
    Sheet& sheet = *owned;
    sheet.set_shapes_filled(c.filled);
    Toolbox tools(sheet);
    tools.choose(c.tool);
    // Taken before the eraser's preparation below; start and start_states are taken after it. The
    // two pictures must be equal only when that preparation is skipped.
    const auto before = test::all_bytes(sheet.surface());
    const std::size_t states = sheet.history().states();
    // Damage left from setting up is taken away here, so that what is read during the drag belongs
    // to the drag.
    sheet.take_damage();

    // The expected shape, painted by the sheet itself on a twin.
    const Shape shape = c.tool == tool_named("rectangle") ? Shape::Rectangle : Shape::Ellipse;
    const bool eraser = c.button == Button::Right;
    // The twin never sees the toolbox. It gets the expected box straight through draw_shape, so a
    // mistake in how the tool turns press, motion and modifiers into a box shows as a difference
    // between the two sheets.
    auto twin = make_sheet(grid);
    twin->set_shapes_filled(c.filled);
    if (eraser) {
        // The eraser shows on a picture that is not all background.
        for (Sheet* s : {&sheet, twin.get()}) {
            // The corner {100, 100} lies beyond the 60 by 40 sheet, so the filled rectangle covers
            // all of it in the pen's colour. Both sheets need it, or their final pictures could
            // not match.
            s->draw_shape(Shape::Rectangle, {0, 0}, {100, 100}, true, false);
            // Closing the fill as its own step keeps the later undo from taking it back together
            // with the dragged shape.
            s->record_step();
            if (grid) s->repaint_cells();
            s->take_damage();
        }
    }
    const auto start = test::all_bytes(sheet.surface());
    const std::size_t start_states = sheet.history().states();
    // The returned rectangle is kept as the damage the release must report. No step is recorded on
    // the twin, since only its pixels and this box are compared.
    const SDL_Rect expected_box = twin->draw_shape(shape, unit(c.a), unit(c.b), c.filled, eraser);
    if (grid) twin->repaint_cells();

    // An empty rectangle from press and move means that no part of the picture was changed.
    EXPECT_TRUE(rect_empty(tools.press(at(c.press), c.button, c.mod)));
    EXPECT_TRUE(rect_empty(tools.move(at(c.motion), c.mod)));
    EXPECT_EQ(sheet.pen_colour(), kPen) << "Ctrl shapes the box; it picks nothing";
    Recorder overlay;
    tools.current().draw_overlay(overlay);
    // The same pixels, in whatever order.
    const auto sorted = [](std::vector<Span> spans) {
        // Ordering by row and then by left end makes the comparison independent of drawing order.
        // The runs themselves must still match one for one: the same pixels split into different
        // runs would fail.
        std::sort(spans.begin(), spans.end(), [](const Span& p, const Span& q) {
            return std::pair{p.y, p.x0} < std::pair{q.y, q.x0};
        });
        return spans;
    };
    EXPECT_EQ(sorted(overlay.spans), sorted(sheet.shape_pixels(shape, unit(c.a), unit(c.b), c.filled)));
    // An assertion, not an expectation, because the next line reads the first element.
    ASSERT_EQ(overlay.colours.size(), 1u);
    EXPECT_EQ(overlay.colours[0], eraser ? kBackground : kPen);
    // The overlay's rectangles hold every run it draws.
    const auto rects = tools.current().overlay_rects();
    // Both ends are checked because x1 counts as a pixel of the run. SDL_PointInRect leaves out
    // the right and bottom edges: a rectangle at x 6 with width 4 holds 6 to 9, so one that is a
    // pixel too narrow fails at x1.
    for (const Span& s : overlay.spans)
        for (const SDL_Point p : {SDL_Point{s.x0, s.y}, SDL_Point{s.x1, s.y}}) {
            bool held = false;
            for (const SDL_Rect& r : rects) held = held || SDL_PointInRect(&p, &r);
            EXPECT_TRUE(held) << p.x << ", " << p.y;
        }
    EXPECT_EQ(test::all_bytes(sheet.surface()), start) << "nothing enters the picture while dragging";
    // This also empties the damage again, so the set taken after the release holds nothing from
    // the drag.
    EXPECT_TRUE(sheet.take_damage().rects().empty());

    tools.release(c.button, c.mod);
    if (grid) sheet.repaint_cells();
    EXPECT_TRUE(tools.current().overlay_rects().empty());
    EXPECT_EQ(test::all_bytes(sheet.surface()), test::all_bytes(twin->surface()));
    // Without this, a shape that painted nothing on either sheet would pass the comparison above.
    EXPECT_NE(test::all_bytes(sheet.surface()), start);
    EXPECT_EQ(sheet.history().states(), start_states + 1);
    const Damage damage = sheet.take_damage();
    // The damage may come as several rectangles, so their union is compared with the box, starting
    // from the empty rectangle.
    SDL_Rect damaged = kNoRect;
    for (const SDL_Rect& r : damage.rects()) damaged = rect_union(damaged, r);
    EXPECT_EQ(damaged, expected_box) << "the damage is the shape's box";

    ASSERT_TRUE(sheet.undo());
    if (grid) sheet.repaint_cells();
    EXPECT_EQ(test::all_bytes(sheet.surface()), start) << "one undo takes the shape back";
    // With the right button, start already holds the filled rectangle and so differs from the
    // untouched picture.
    if (!eraser) {
        EXPECT_EQ(start, before);
    }
    // Only a lower bound: undo must not leave fewer states than the sheet began with.
    EXPECT_GE(sheet.history().states(), states);
}

// With Shift, a drag from {20, 16} to {10, 12} is 10 wide and 4 high, so both sides become 10 and
// the far corner is {10, 6}. With Ctrl, {14, 10} to {20, 12} is mirrored about the press, giving
// {8, 8} to {20, 12}. With both, the larger distance 4 goes each way from {14, 10}: {10, 6} to
// {18, 14}.
INSTANTIATE_TEST_SUITE_P(Table, ShapeTools,
                         ::testing::Combine(::testing::Values(
                                                // Corner to corner, either way round.
                                                ShapeCase{"rectangle",
                                                          tool_named("rectangle"),
                                                          KMOD_NONE,
                                                          Button::Left,
                                                          false,
                                                          {30, 20},
                                                          {6, 8},
                                                          {30, 20},
                                                          {6, 8}},
                                                ShapeCase{"ellipse_filled",
                                                          tool_named("ellipse"),
                                                          KMOD_NONE,
                                                          Button::Left,
                                                          true,
                                                          {4, 4},
                                                          {25, 15},
                                                          {4, 4},
                                                          {25, 15}},
                                                // Shift: the larger side wins, toward the pointer.
                                                ShapeCase{"square",
                                                          tool_named("rectangle"),
                                                          KMOD_SHIFT,
                                                          Button::Left,
                                                          false,
                                                          {20, 16},
                                                          {10, 12},
                                                          {20, 16},
                                                          {10, 6}},
                                                // Ctrl: the press is the centre.
                                                ShapeCase{"from_centre",
                                                          tool_named("ellipse"),
                                                          KMOD_CTRL,
                                                          Button::Left,
                                                          false,
                                                          {14, 10},
                                                          {20, 12},
                                                          {8, 8},
                                                          {20, 12}},
                                                ShapeCase{"circle_from_centre",
                                                          tool_named("ellipse"),
                                                          KMOD_CTRL | KMOD_SHIFT,
                                                          Button::Left,
                                                          false,
                                                          {14, 10},
                                                          {18, 12},
                                                          {10, 6},
                                                          {18, 14}},
                                                // The right button: the background.
                                                ShapeCase{"background",
                                                          tool_named("rectangle"),
                                                          KMOD_NONE,
                                                          Button::Right,
                                                          false,
                                                          {2, 2},
                                                          {12, 10},
                                                          {2, 2},
                                                          {12, 10}}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             // Gives names such as square_cells. googletest needs them unique and
                             // made of letters, digits and underscores, so a new case's name must
                             // keep to that.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_cells" : "_freehand");
                         });

// Escape (cancel) during a drag leaves nothing: no pixel, no step, no overlay;
// the release that follows does nothing either.
TEST(ShapeTool, CancelLeavesNothing) {
    auto owned = make_sheet(false);
    Sheet& sheet = *owned;
    Toolbox tools(sheet);
    tools.choose(tool_named("ellipse"));
    const auto before = test::all_bytes(sheet.surface());
    const std::size_t states = sheet.history().states();
    tools.press({5, 5}, Button::Left);
    tools.move({40, 30});
    // Shows that the drag was really under way; otherwise the empty overlay after the cancel would
    // prove nothing.
    EXPECT_FALSE(tools.current().overlay_rects().empty());
    tools.cancel();
    EXPECT_TRUE(tools.current().overlay_rects().empty());
    // The button is still down as far as the user is concerned, so more motion and a release can
    // follow a cancel. Neither may start the shape again.
    tools.move({45, 35});
    tools.release(Button::Left);
    EXPECT_EQ(test::all_bytes(sheet.surface()), before);
    EXPECT_EQ(sheet.history().states(), states);
    EXPECT_TRUE(tools.current().overlay_rects().empty());
}

// A transparent picture's right button clears the shape's pixels.
TEST(ShapeTool, RightButtonClearsATransparentPicture) {
    CanvasSettings settings{"shapes", 20, 20};
    settings.transparent = true;
    auto sheet = Sheet::create(settings).value();
    // The corners are part of the shape, so {0, 0} to {19, 19} makes the whole 20 by 20 picture
    // opaque. Any clear pixel found later comes from the drag.
    sheet->draw_shape(Shape::Rectangle, {0, 0}, {19, 19}, true, false);
    sheet->record_step();
    // A one-pixel outline keeps the two checks apart: on the box {2, 2} to {10, 10}, pixel {2, 6}
    // is on the left side and {5, 5} is well inside.
    sheet->set_pen_size(1);
    Toolbox tools(*sheet);
    tools.choose(tool_named("rectangle"));
    tools.press({2, 2}, Button::Right);
    tools.move({10, 10});
    tools.release(Button::Right);
    EXPECT_EQ(test::pixel_at(sheet->surface(), 2, 6).a, 0) << "on the outline";
    // The test never calls set_shapes_filled, so it also relies on shapes being unfilled on a new
    // sheet; a filled one would clear this pixel too.
    EXPECT_EQ(test::pixel_at(sheet->surface(), 5, 5).a, 255) << "inside it";
}

}  // namespace
}  // namespace vorlapad
