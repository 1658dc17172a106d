// Input events into a real window: Ctrl+Z, close requests, and what the
// window shows after a present. The stroke rules are tested on the sheet.
#include "canvas_support.h"

#include <SDL.h>

namespace vorlapad {
namespace {

using namespace testing_support;

const Rgb kWhite{255, 255, 255};

class CanvasEvents : public ::testing::Test {
protected:
    std::unique_ptr<Canvas> canvas = make_canvas();
    SDL_Surface* surface() { return canvas->sheet().surface(); }
};

struct KeyCase {
    const char* what;
    SDL_Keycode sym;
    Uint16 mod;
    bool repeat;
    bool undoes;
};

void PrintTo(const KeyCase& key, std::ostream* out) { *out << key.what; }

class CanvasUndoKeys : public CanvasEvents, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(CanvasUndoKeys, OnlyAFreshControlZUndoes) {
    const auto& key = GetParam();
    const auto blank = all_bytes(surface());
    push_stroke(SDL_BUTTON_LEFT, {5, 5}, {{20, 8}});
    canvas->handle_events();
    const auto stroked = all_bytes(surface());
    ASSERT_NE(stroked, blank);

    push_key(key.sym, key.mod, key.repeat);
    auto lines = printed_lines([&] { canvas->handle_events(); });
    if (key.undoes) {
        EXPECT_EQ(lines, std::vector<std::string>{"Undo operation successful"});
        EXPECT_EQ(all_bytes(surface()), blank);
    } else {
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(all_bytes(surface()), stroked);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CanvasUndoKeys,
                         ::testing::Values(KeyCase{"left ctrl", SDLK_z, KMOD_LCTRL, false, true},
                                           KeyCase{"right ctrl", SDLK_z, KMOD_RCTRL, false, true},
                                           KeyCase{"ctrl with shift", SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, false, true},
                                           KeyCase{"z alone", SDLK_z, KMOD_NONE, false, false},
                                           KeyCase{"shift z", SDLK_z, KMOD_LSHIFT, false, false},
                                           KeyCase{"ctrl y", SDLK_y, KMOD_LCTRL, false, false},
                                           KeyCase{"held key repeat", SDLK_z, KMOD_LCTRL, true, false}));

TEST(CanvasEventsGrid, ControlZDoesNothing) {
    CanvasParams params;
    params.grid = true;
    params.cell = 8;
    auto canvas = make_canvas(params);
    push_stroke(SDL_BUTTON_LEFT, {3, 3}, {});
    push_ctrl_z();
    auto lines = printed_lines([&] { canvas->handle_events(); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(canvas->sheet().cells().at(0, 0), kPen);
    EXPECT_EQ(canvas->sheet().history().states(), 0u);
}

// Events in, presented pixels out: the window shows a stroke only once it presents.
TEST_F(CanvasEvents, AStrokeShowsInTheWindowWhenPresented) {
    SDL_Surface* window = canvas->window_surface();
    ASSERT_NE(window, nullptr);
    canvas->present();
    const auto blank = all_bytes(window);
    push_stroke(SDL_BUTTON_LEFT, {10, 10}, {{30, 20}});
    push_button(true, SDL_BUTTON_RIGHT, 12, 12);
    canvas->handle_events();
    EXPECT_EQ(all_bytes(window), blank) << "nothing shows before the present";
    canvas->present();
    EXPECT_EQ(region_bytes(window, SDL_Rect{0, 0, 64, 48}), all_bytes(surface()));
    EXPECT_EQ(pixel_at(window, 31, 21), kPen);
    EXPECT_EQ(pixel_at(window, 12, 12), kWhite) << "the eraser's square";
}

TEST(CanvasEventsGrid, APassShowsTheCellsItsEventsSet) {
    CanvasParams params;
    params.width = 40;
    params.height = 30;
    params.grid = true;
    params.cell = 10;
    auto canvas = make_canvas(params);
    SDL_Surface* window = canvas->window_surface();
    push_button(true, SDL_BUTTON_LEFT, 15, 15);
    canvas->pass();
    EXPECT_EQ(pixel_at(window, 10, 10), kPen);
    EXPECT_EQ(pixel_at(window, 19, 19), kPen);
    EXPECT_EQ(pixel_at(window, 20, 20), params.bg);
    EXPECT_FALSE(canvas->sheet().cells_pending());
}

class CanvasCloseRequest : public ::testing::TestWithParam<bool> {};

TEST_P(CanvasCloseRequest, IsNoticedAndStopsHandling) {
    auto canvas = make_canvas();
    SDL_Event event{};
    if (GetParam()) {
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        event.window.windowID = canvas->window_id();
    } else {
        event.type = SDL_QUIT;
    }
    SDL_PushEvent(&event);
    canvas->handle_events();
    EXPECT_TRUE(canvas->close_requested());
}

INSTANTIATE_TEST_SUITE_P(WindowCloseAndQuit, CanvasCloseRequest, ::testing::Bool());

}  // namespace
}  // namespace vorlapad
