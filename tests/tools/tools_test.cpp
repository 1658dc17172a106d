#include "tools/tool_table.h"
#include "tools/toolbox.h"

#include "model/sheet.h"
#include "support/pixels.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorlapad {
namespace {

using test::rgb_at;

const Rgb kWhite{255, 255, 255};
const Rgb kPen{40, 40, 40};
const Rgb kRed{200, 0, 0};

// Each tool through the toolbox, as the window drives it: press, a motion,
// release. The same case runs on a freehand picture and on cells of 5 pixels:
// the tool is written once and must not care which.
struct ToolCase {
    const char* name;
    ToolId chosen;
    Uint16 mod;                                    // Ctrl picks, Shift draws a line
    std::function<void(Sheet&, Toolbox&)> before;  // what the case starts from
    SDL_Point press, motion;
    SDL_Point on;                  // a pixel the edit must paint
    std::optional<SDL_Point> off;  // one it must leave
    std::size_t steps;             // undo steps the edit adds
    Rgb pen_after;
};

void PrintTo(const ToolCase& c, std::ostream* out) { *out << c.name; }

const auto nothing = [](Sheet&, Toolbox&) {};

class Tools : public ::testing::TestWithParam<std::tuple<ToolCase, bool>> {};

TEST_P(Tools, EachToolEditsFreehandAndCellsAsOneStepThatUndoes) {
    const auto& [c, grid] = GetParam();
    CanvasSettings settings{"tools", 40, 30};
    settings.grid_mode = grid;
    settings.cell_size = 5;
    auto owned = Sheet::create(settings).value();
    Sheet& sheet = *owned;
    sheet.set_pen_colour(kPen);
    Toolbox tools(sheet);
    tools.choose(c.chosen);
    c.before(sheet, tools);
    if (grid) sheet.repaint_cells();
    const std::size_t states = sheet.history().states();
    const std::vector<std::uint8_t> before = test::all_bytes(sheet.surface());
    sheet.take_damage();

    const SDL_Rect pressed = tools.press(c.press, Button::Left, c.mod);
    tools.move(c.motion);
    tools.release(Button::Left);
    if (grid) sheet.repaint_cells();

    EXPECT_FALSE(tools.is_drawing());
    EXPECT_EQ(sheet.pen_colour(), c.pen_after);
    EXPECT_EQ(sheet.history().states(), states + c.steps);
    if (c.off) {
        EXPECT_EQ(rgb_at(sheet.surface(), c.off->x, c.off->y), kWhite) << "left alone";
    }
    if (c.steps == 0) {
        EXPECT_EQ(test::all_bytes(sheet.surface()), before) << "nothing painted";
        EXPECT_TRUE(sheet.take_damage().rects().empty());
        return;
    }
    EXPECT_FALSE(SDL_RectEmpty(&pressed)) << "the press answers what it changed";
    EXPECT_EQ(rgb_at(sheet.surface(), c.on.x, c.on.y), kPen);
    EXPECT_FALSE(sheet.take_damage().rects().empty()) << "what changed is presented";
    ASSERT_TRUE(sheet.undo());
    if (grid) sheet.repaint_cells();
    EXPECT_EQ(test::all_bytes(sheet.surface()), before) << "one undo takes the whole edit back";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Tools,
    ::testing::Combine(
        ::testing::Values(
            // A stroke along y = 6; the cells' mode paints the cells it crosses.
            ToolCase{
                "pen", tool_named("pen"), KMOD_NONE, nothing, {5, 5}, {30, 5}, {20, 6}, SDL_Point{20, 25}, 1, kPen},
            // A white picture is one region: all of it.
            ToolCase{"fill", tool_named("fill"), KMOD_NONE, nothing, {20, 20}, {30, 5}, {2, 27}, std::nullopt, 1, kPen},
            // The colour under the press; nothing painted, no step, motions paint nothing.
            ToolCase{"picker",
                     tool_named("pen"),
                     KMOD_CTRL,
                     [](Sheet& sheet, Toolbox& tools) {
                         sheet.set_pen_colour(kRed);
                         tools.press({20, 20}, Button::Left);
                         tools.release(Button::Left);
                         sheet.set_pen_colour(kPen);
                     },
                     {21, 21},
                     {30, 5},
                     {0, 0},
                     SDL_Point{2, 2},
                     0,
                     kRed},
            // From where the last stroke ended: a click at (5, 5), then Shift at (30, 5).
            ToolCase{"line",
                     tool_named("pen"),
                     KMOD_SHIFT,
                     [](Sheet&, Toolbox& tools) {
                         tools.press({5, 5}, Button::Left);
                         tools.release(Button::Left);
                     },
                     {30, 5},
                     {30, 5},
                     {20, 6},
                     SDL_Point{20, 25},
                     1,
                     kPen}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_cells" : "_freehand");
    });

// The picker takes the colour it finds, and only outside a stroke.
TEST(Picker, TakesTheColourUnderThePointerAndNotDuringAStroke) {
    for (const bool grid : {false, true}) {
        CanvasSettings settings{"tools", 40, 30};
        settings.grid_mode = grid;
        settings.cell_size = 5;
        auto owned = Sheet::create(settings).value();
        Sheet& sheet = *owned;
        Toolbox tools(sheet);
        sheet.set_pen_colour(kRed);
        tools.press({12, 12}, Button::Left);
        tools.release(Button::Left);
        sheet.set_pen_colour(kPen);
        tools.press({12, 12}, Button::Right, KMOD_CTRL);
        EXPECT_EQ(tools.picked(), kRed) << grid;
        EXPECT_EQ(sheet.pen_colour(), kRed);
        tools.release(Button::Right);
        tools.press({30, 20}, Button::Left);
        tools.press({12, 12}, Button::Left, KMOD_CTRL);
        EXPECT_EQ(tools.picked(), std::nullopt) << "not during a stroke";
    }
}

// The Select tool on a freehand picture and on cells of 5 pixels: a drag
// selects both corners, a click outside drops the selection, a drag inside
// lifts and moves the pixels, and the put-down is one step with the hole.
TEST(SelectTool, DragsSelectLiftAndMoveAsOneStep) {
    for (const bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "cells" : "freehand");
        CanvasSettings settings{"tools", 40, 30};
        settings.grid_mode = grid;
        settings.cell_size = 5;
        auto owned = Sheet::create(settings).value();
        Sheet& sheet = *owned;
        Toolbox tools(sheet);
        // A red square on pixels 5 to 9: one cell in grid mode.
        sheet.set_pen_colour(kRed);
        sheet.set_pen_size(5);
        tools.press({5, 5}, Button::Left);
        tools.release(Button::Left);
        if (grid) sheet.repaint_cells();
        const std::vector<std::uint8_t> drawn = test::all_bytes(sheet.surface());
        const std::size_t states = sheet.history().states();

        tools.choose(kSelectTool);
        tools.press({9, 9}, Button::Left);
        tools.move({6, 7});
        tools.release(Button::Left);
        EXPECT_EQ(sheet.selection(), (grid ? SDL_Rect{5, 5, 5, 5} : SDL_Rect{6, 7, 4, 3}));
        tools.press({30, 20}, Button::Left);
        tools.release(Button::Left);
        EXPECT_TRUE(rect_empty(sheet.selection())) << "a click outside drops it";
        tools.press({5, 5}, Button::Left);
        tools.move({9, 9});
        tools.release(Button::Left);
        EXPECT_EQ(sheet.selection(), (SDL_Rect{5, 5, 5, 5}));
        EXPECT_EQ(test::all_bytes(sheet.surface()), drawn) << "selecting paints nothing";
        EXPECT_EQ(sheet.history().states(), states);

        tools.press({7, 7}, Button::Left);
        tools.move({22, 17});
        tools.release(Button::Left);
        EXPECT_TRUE(sheet.floating());
        EXPECT_EQ(rgb_at(sheet.surface(), 7, 7), kWhite) << "the hole";
        EXPECT_EQ(rgb_at(sheet.surface(), 24, 19), kRed) << "the piece, moved by (15, 10)";
        // Another tool puts it down.
        tools.choose(tool_named("pen"));
        if (grid) sheet.repaint_cells();
        EXPECT_FALSE(sheet.floating());
        EXPECT_EQ(sheet.history().states(), states + 1);
        EXPECT_EQ(rgb_at(sheet.surface(), 24, 19), kRed);
        EXPECT_EQ(rgb_at(sheet.surface(), 7, 7), kWhite);
        ASSERT_TRUE(sheet.undo());
        EXPECT_EQ(test::all_bytes(sheet.surface()), drawn);
    }
}

// The keys the window and the panel take are the table's, one tool each, and
// a tool is found by its place, its key or its name.
TEST(ToolTable, EveryRowHasItsOwnKeyLabelAndTool) {
    auto sheet = Sheet::create(CanvasSettings{"table", 4, 4}).value();
    const auto table = tool_table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ToolEntry& row = table[i];
        SCOPED_TRACE(row.label);
        EXPECT_EQ(tool_of_key(row.key), ToolId(i));
        EXPECT_EQ(tool_named(row.name), ToolId(i));
        EXPECT_EQ(&tool_entry(ToolId(i)), &row);
        EXPECT_NE(row.make(*sheet), nullptr);
        // The panel underlines the access letter: it must be in the label.
        if (row.access) {
            EXPECT_NE(std::string_view(row.label).find(row.access), std::string_view::npos) << row.access;
        }
    }
    EXPECT_EQ(tool_of_key(SDLK_z), std::nullopt);
    EXPECT_THROW(tool_named("brush"), std::invalid_argument);
    EXPECT_EQ(&tool_entry(ToolId(table.size())), &table.front()) << "an id of no row";
    EXPECT_EQ(&tool_entry(kSelectTool), &table[tool_named("select").row()]);
}

}  // namespace
}  // namespace vorlapad
