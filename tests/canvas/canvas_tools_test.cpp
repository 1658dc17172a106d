// The tools through the window's events: Ctrl+click picks, Shift+click draws
// a line, B and F choose the tool; the panel hears of each through the hooks.
#include "canvas_support.h"

#include <SDL.h>

namespace vorlapad {
namespace {

using namespace testing_support;

const Rgb kWhite{255, 255, 255};

// A modifier key as the keyboard sends it: its own press or release, the
// modifier state after it.
void push_modifier(SDL_Keycode sym, Uint16 mod_after, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod_after;
    SDL_PushEvent(&event);
}

struct Heard {
    std::vector<std::pair<Rgb, bool>> colours;
    std::vector<Sheet::Tool> tools;
};

std::unique_ptr<Canvas> canvas_telling(Heard& heard) {
    CanvasParams params;
    params.hooks.pen_colour_used = [&heard](Rgb colour, bool picked) { heard.colours.push_back({colour, picked}); };
    params.hooks.tool_chosen = [&heard](Sheet::Tool tool) { heard.tools.push_back(tool); };
    return make_canvas(params);
}

TEST(CanvasTools, CtrlClickPicksOnlyWhileControlIsHeld) {
    Heard heard;
    auto canvas = canvas_telling(heard);
    Sheet& sheet = canvas->sheet();
    sheet.set_pen_colour({0, 128, 255});
    push_stroke(SDL_BUTTON_LEFT, {5, 5}, {});
    canvas->pass();
    sheet.set_pen_colour(kPen);
    const auto drawn = all_bytes(sheet.surface());
    const std::size_t states = sheet.history().states();

    push_modifier(SDLK_LCTRL, KMOD_LCTRL, true);
    push_stroke(SDL_BUTTON_LEFT, {6, 6}, {{30, 30}});
    push_modifier(SDLK_LCTRL, KMOD_NONE, false);
    const auto lines = printed_lines([&] { canvas->pass(); });
    EXPECT_EQ(lines, (std::vector<std::string>{"Pen colour picked: #0080ff"}));
    EXPECT_EQ(sheet.pen_colour(), (Rgb{0, 128, 255}));
    EXPECT_EQ(all_bytes(sheet.surface()), drawn) << "the pick and its drag paint nothing";
    EXPECT_EQ(sheet.history().states(), states) << "and make no undo step";
    ASSERT_EQ(heard.colours.size(), 2u);
    EXPECT_EQ(heard.colours[1], (std::pair<Rgb, bool>{{0, 128, 255}, true}));

    push_stroke(SDL_BUTTON_LEFT, {40, 40}, {});
    canvas->pass();
    EXPECT_EQ(pixel_at(sheet.surface(), 40, 40), (Rgb{0, 128, 255})) << "released: an ordinary click";
    EXPECT_EQ(heard.colours.back(), (std::pair<Rgb, bool>{{0, 128, 255}, false})) << "a stroke uses the colour";
}

TEST(CanvasTools, ShiftClickJoinsThePreviousStroke) {
    auto canvas = make_canvas();
    Sheet& sheet = canvas->sheet();
    sheet.set_pen_size(1);
    push_stroke(SDL_BUTTON_LEFT, {5, 20}, {});
    push_modifier(SDLK_RSHIFT, KMOD_RSHIFT, true);
    push_stroke(SDL_BUTTON_LEFT, {45, 20}, {});
    push_modifier(SDLK_RSHIFT, KMOD_NONE, false);
    canvas->pass();
    EXPECT_EQ(changed_bounds(sheet.surface(), kWhite), (SDL_Rect{5, 20, 41, 2}));
    ASSERT_TRUE(sheet.undo().has_value());
    EXPECT_EQ(changed_bounds(sheet.surface(), kWhite), (SDL_Rect{5, 20, 1, 1})) << "the line was one step";
}

TEST(CanvasTools, BAndFChooseTheToolAndTellThePanel) {
    Heard heard;
    auto canvas = canvas_telling(heard);
    push_key(SDLK_f, KMOD_NONE);
    push_key(SDLK_f, KMOD_LCTRL);  // not a tool key
    canvas->pass();
    EXPECT_EQ(canvas->sheet().tool(), Sheet::Tool::Fill);
    push_stroke(SDL_BUTTON_LEFT, {5, 5}, {});
    push_key(SDLK_b, KMOD_NONE);
    canvas->pass();
    EXPECT_EQ(canvas->sheet().tool(), Sheet::Tool::Pen);
    EXPECT_EQ(heard.tools, (std::vector<Sheet::Tool>{Sheet::Tool::Fill, Sheet::Tool::Pen}));
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), kWhite), (SDL_Rect{0, 0, 64, 48})) << "the click filled";
}

}  // namespace
}  // namespace vorlapad
