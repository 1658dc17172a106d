// Input events into a real canvas: strokes, the erasing quirk, snapshots,
// Ctrl+Z, close requests and grid cells.
#include "canvas_support.h"

#include <SDL.h>

namespace vorlapad {
namespace {

using namespace testing_support;

const Rgb kWhite{255, 255, 255};
const Rgb kBlue{0, 0, 255};

class CanvasEvents : public ::testing::Test {
protected:
    std::unique_ptr<Canvas> canvas = make_canvas();
    SDL_Surface* surface() { return canvas->sheet().surface(); }
};

TEST_F(CanvasEvents, OnlyTheRightButtonReleaseEndsErasing) {
    fill_surface(surface(), kBlue);  // so that erasing shows

    push_button(true, SDL_BUTTON_RIGHT, 5, 5);
    canvas->handle_events();
    EXPECT_TRUE(canvas->sheet().is_drawing());
    EXPECT_TRUE(canvas->sheet().is_erasing());
    EXPECT_EQ(pixel_at(surface(), 5, 5), kWhite);

    push_button(true, SDL_BUTTON_LEFT, 20, 20);
    push_button(false, SDL_BUTTON_LEFT, 20, 20);
    canvas->handle_events();
    EXPECT_FALSE(canvas->sheet().is_drawing());
    EXPECT_TRUE(canvas->sheet().is_erasing());
    EXPECT_FALSE(canvas->sheet().last_position().has_value());

    const auto before_motion = all_bytes(surface());
    push_motion(30, 30);
    canvas->handle_events();
    EXPECT_EQ(all_bytes(surface()), before_motion) << "motion with no button held paints nothing";

    push_button(true, SDL_BUTTON_LEFT, 40, 10);
    canvas->handle_events();
    EXPECT_EQ(pixel_at(surface(), 41, 11), kPen) << "the press paints in the pen colour";
    push_motion(40, 30);
    canvas->handle_events();
    EXPECT_EQ(pixel_at(surface(), 41, 31), kWhite) << "later motion erases";
    EXPECT_EQ(pixel_at(surface(), 41, 20), kWhite) << "and the joining line erases";

    push_button(false, SDL_BUTTON_RIGHT, 40, 30);
    canvas->handle_events();
    EXPECT_FALSE(canvas->sheet().is_erasing());
}

TEST_F(CanvasEvents, PressAtTheOriginThenMotionJoinsFromTheOrigin) {
    push_button(true, SDL_BUTTON_LEFT, 0, 0);
    push_motion(10, 0);
    canvas->handle_events();
    // 1 = pen: the 4 x 4 squares at (0, 0) and (10, 0), the line (0, 0)-(10, 0)
    // widened to 8 (3 rows above are clipped, 4 below).
    expect_pixels(surface(), 0, 0,
                  {"1111111111111100", "1111111111111100", "1111111111111100", "1111111111111100", "1111111111100000",
                   "0000000000000000"},
                  {{'0', kWhite}, {'1', kPen}});
    EXPECT_EQ(canvas->sheet().last_position()->x, 10);
}

TEST_F(CanvasEvents, AClickPaintsTheSquareAndRecordsOneState) {
    canvas->sheet().set_pen_size(3);
    canvas->sheet().set_pen_colour({200, 10, 10});
    push_button(true, SDL_BUTTON_LEFT, 10, 10);
    push_button(false, SDL_BUTTON_LEFT, 10, 10);
    canvas->handle_events();
    for (int y = 10; y < 13; ++y)
        for (int x = 10; x < 13; ++x) EXPECT_EQ(pixel_at(surface(), x, y), (Rgb{200, 10, 10}));
    EXPECT_EQ(pixel_at(surface(), 13, 13), kWhite) << "pen 3 square with a width-6 zero-length line";
    EXPECT_EQ(canvas->sheet().history().states(), 2u);
}

TEST_F(CanvasEvents, MiddleButtonPaintsNothingButItsReleaseIsAnUndoStep) {
    const auto before = all_bytes(surface());
    push_button(true, SDL_BUTTON_MIDDLE, 10, 10);
    push_motion(20, 20);
    push_button(false, SDL_BUTTON_MIDDLE, 20, 20);
    canvas->handle_events();
    EXPECT_FALSE(canvas->sheet().is_drawing());
    EXPECT_EQ(all_bytes(surface()), before);
    EXPECT_EQ(canvas->sheet().history().states(), 2u);
    EXPECT_LT(canvas->sheet().history().bytes_used() - before.size(), 1024u) << "an empty step costs next to nothing";

    push_ctrl_z();
    auto lines = printed_lines([&] { canvas->handle_events(); });
    EXPECT_EQ(lines, std::vector<std::string>{"Undo operation successful"});
    EXPECT_EQ(all_bytes(surface()), before);
}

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

TEST_F(CanvasEvents, ControlZStepsBackOneStrokeAtATimeAndStopsAtTheFirst) {
    std::vector<std::vector<std::uint8_t>> states{all_bytes(surface())};
    for (int i = 0; i < 3; ++i) {
        push_stroke(SDL_BUTTON_LEFT, {5 + 15 * i, 5}, {{10 + 15 * i, 30}});
        canvas->handle_events();
        states.push_back(all_bytes(surface()));
    }
    for (int i = 2; i >= 0; --i) {
        push_ctrl_z();
        auto lines = printed_lines([&] { canvas->handle_events(); });
        EXPECT_EQ(lines, std::vector<std::string>{"Undo operation successful"});
        EXPECT_EQ(all_bytes(surface()), states[i]);
    }
    push_ctrl_z();
    EXPECT_TRUE(printed_lines([&] { canvas->handle_events(); }).empty()) << "nothing left to undo";
    EXPECT_EQ(all_bytes(surface()), states[0]);
}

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

struct CellCase {
    SDL_Point press;
    int row, column;  // -1: no cell
};

void PrintTo(const CellCase& c, std::ostream* out) { *out << "press (" << c.press.x << ", " << c.press.y << ")"; }

class CanvasGridPress : public ::testing::TestWithParam<CellCase> {};

TEST_P(CanvasGridPress, PaintsOnlyTheCellUnderThePointer) {
    const auto& c = GetParam();
    CanvasParams params;
    params.width = 105;  // 10 whole cells across and a 5-pixel strip
    params.height = 50;
    params.grid = true;
    params.cell = 10;
    auto canvas = make_canvas(params);
    push_button(true, SDL_BUTTON_LEFT, c.press.x, c.press.y);
    canvas->handle_events();
    for (int row = 0; row < canvas->sheet().cells().height; ++row)
        for (int column = 0; column < canvas->sheet().cells().width; ++column)
            EXPECT_EQ(canvas->sheet().cells().at(row, column), row == c.row && column == c.column ? kPen : params.bg)
                << "row " << row << " column " << column;
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), params.bg).w, 0) << "the surface waits for the next pass";
}

INSTANTIATE_TEST_SUITE_P(Table, CanvasGridPress,
                         ::testing::Values(CellCase{{25, 39}, 3, 2}, CellCase{{0, 0}, 0, 0}, CellCase{{99, 49}, 4, 9},
                                           CellCase{{100, 5}, -1, -1}, CellCase{{-3, 5}, -1, -1},
                                           CellCase{{5, -1}, -1, -1}));

TEST(CanvasEventsGrid, MotionPaintsCellsUnderEachPositionAndTheRightButtonErases) {
    CanvasParams params;
    params.width = 100;
    params.height = 20;
    params.grid = true;
    params.cell = 10;
    auto canvas = make_canvas(params);
    push_motion(5, 5);  // no button: nothing
    push_button(true, SDL_BUTTON_LEFT, 5, 5);
    push_motion(55, 5);  // not joined: cells 1 to 4 stay
    push_motion(95, 15);
    push_button(false, SDL_BUTTON_LEFT, 95, 15);
    canvas->handle_events();
    std::vector<int> painted;
    for (int column = 0; column < 10; ++column)
        if (canvas->sheet().cells().at(0, column) == kPen) painted.push_back(column);
    EXPECT_EQ(painted, (std::vector<int>{0, 5}));
    EXPECT_EQ(canvas->sheet().cells().at(1, 9), kPen);

    push_button(true, SDL_BUTTON_RIGHT, 55, 5);
    push_motion(95, 15);
    canvas->handle_events();
    EXPECT_EQ(canvas->sheet().cells().at(0, 5), params.bg);
    EXPECT_EQ(canvas->sheet().cells().at(1, 9), params.bg);
    EXPECT_EQ(canvas->sheet().cells().at(0, 0), kPen);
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
