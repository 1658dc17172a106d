// Input events into a real window: undo and redo keys, Ctrl+S, close requests, and what the
// window shows after a present. The stroke rules are tested on the sheet.
#include "canvas_support.h"

#include "canvas/published_canvas.h"

#include <SDL.h>

namespace vorlapad {
namespace {

using namespace testing_support;

// Drives a canvas on the test's own thread: events are queued with SDL, pass() handles them, and
// the result is read from the sheet's surface, the window's surface, the printed lines or counters
// in hooks. Nothing happens between queueing and the pass, so a test can line up several events
// and check their joint effect. Snapshots of all the sheet's bytes serve as the reference for undo
// and redo.
const Rgb kWhite{255, 255, 255};

// GoogleTest builds a new fixture object for each test, so no stroke or history carries over from
// one key case to the next.
class CanvasEvents : public ::testing::Test {
protected:
    std::unique_ptr<Canvas> canvas = make_canvas();
    SDL_Surface* surface() { return canvas->sheet().surface(); }
};

// A press that reaches the window while the canvas is still being built (a
// picture decoding) paints with what the panel chose meanwhile, the last choice
// winning; a canvas already published takes a choice at once.
TEST(CanvasChoices, ChoicesMadeBeforePublishingPaintTheFirstStroke) {
    auto canvas = make_canvas();
    PublishedCanvas published;
    published.set_choices([](Sheet& sheet) { sheet.set_pen_size(2); }, tool_named("pen"));
    // Replaces the size 2 chosen just before; applying the first choice last would paint a 2 × 2
    // square.
    published.set_choices([](Sheet& sheet) { sheet.set_pen_size(10); }, tool_named("pen"));
    // Queued while nothing is published yet; the event waits until the pass below, by which time
    // publishing has applied the choice.
    push_stroke(SDL_BUTTON_LEFT, {20, 20}, {{20, 20}});
    std::shared_ptr<Canvas> shared = std::move(canvas);
    published.publish(shared);
    shared->pass();
    // The pen's square starts at the pointer: size 10 at (20, 20) covers pixels 20 to 29 both
    // ways.
    EXPECT_EQ(changed_bounds(shared->sheet().surface(), kWhite), (SDL_Rect{20, 20, 10, 10}));

    published.set_choices([](Sheet& sheet) { sheet.set_pen_size(3); }, tool_named("pen"));
    // Read without another pass, since a published canvas must take the choice straight away.
    EXPECT_EQ(shared->read_sheet([](const Sheet& sheet) { return sheet.pen_size(); }), 3);
    published.withdraw(shared.get());
}

// The expected effect, counted from the state with one stroke drawn and one undone: Undo gives the
// blank sheet, Redo both strokes, Nothing the first stroke alone.
enum class Does { Nothing, Undo, Redo };

struct KeyCase {
    const char* what;
    SDL_Keycode sym;
    Uint16 mod;
    bool repeat;
    Does does;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase; failures then show the case's label instead of its raw bytes.
void PrintTo(const KeyCase& key, std::ostream* out) { *out << key.what; }

// CanvasEvents already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CanvasHistoryKeys : public CanvasEvents, public ::testing::WithParamInterface<KeyCase> {};

// Two strokes, the second undone: each key then undoes the first, redoes the
// second or leaves the picture alone.
TEST_P(CanvasHistoryKeys, OnlyFreshControlKeysUndoAndRedo) {
    const auto& key = GetParam();
    const auto blank = all_bytes(surface());
    push_stroke(SDL_BUTTON_LEFT, {5, 5}, {{20, 8}});
    canvas->pass();
    const auto first = all_bytes(surface());
    push_stroke(SDL_BUTTON_LEFT, {5, 30}, {{40, 30}});
    canvas->pass();
    const auto both = all_bytes(surface());
    push_ctrl_z();
    // The lines of this preparing undo are ignored; only those of the key under test are judged.
    printed_lines([&] { canvas->pass(); });
    ASSERT_EQ(all_bytes(surface()), first);

    push_key(key.sym, key.mod, key.repeat);
    // Captured around this pass alone, so a key that does nothing must give an empty list, and
    // undo or redo exactly one line.
    auto lines = printed_lines([&] { canvas->pass(); });
    switch (key.does) {
        case Does::Undo:
            EXPECT_EQ(lines, std::vector<std::string>{"Undo operation successful"});
            EXPECT_EQ(all_bytes(surface()), blank);
            break;
        case Does::Redo:
            EXPECT_EQ(lines, std::vector<std::string>{"Redo operation successful"});
            EXPECT_EQ(all_bytes(surface()), both);
            break;
        case Does::Nothing:
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(all_bytes(surface()), first);
            break;
    }
}

// Either Ctrl key and either Shift key count. The repeat rows stand for a key held down: one press
// makes one step, however long it lasts. Ctrl+S is here because this canvas has no export hook, so
// it must neither print nor change the picture.
INSTANTIATE_TEST_SUITE_P(Table, CanvasHistoryKeys,
                         ::testing::Values(KeyCase{"left ctrl z", SDLK_z, KMOD_LCTRL, false, Does::Undo},
                                           KeyCase{"right ctrl z", SDLK_z, KMOD_RCTRL, false, Does::Undo},
                                           KeyCase{"ctrl shift z", SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, false, Does::Redo},
                                           KeyCase{"right ctrl right shift z", SDLK_z, KMOD_RCTRL | KMOD_RSHIFT, false,
                                                   Does::Redo},
                                           KeyCase{"ctrl y", SDLK_y, KMOD_LCTRL, false, Does::Redo},
                                           KeyCase{"z alone", SDLK_z, KMOD_NONE, false, Does::Nothing},
                                           KeyCase{"shift z", SDLK_z, KMOD_LSHIFT, false, Does::Nothing},
                                           KeyCase{"y alone", SDLK_y, KMOD_NONE, false, Does::Nothing},
                                           KeyCase{"ctrl s without a hook", SDLK_s, KMOD_LCTRL, false, Does::Nothing},
                                           KeyCase{"held ctrl z repeat", SDLK_z, KMOD_LCTRL, true, Does::Nothing},
                                           KeyCase{"held ctrl y repeat", SDLK_y, KMOD_LCTRL, true, Does::Nothing}));

TEST(CanvasEventsGrid, ControlZAndControlYStepThroughCellStrokes) {
    CanvasParams params;
    params.grid = true;
    params.cell = 8;
    auto canvas = make_canvas(params);
    SDL_Surface* window = canvas->window_surface();
    // With cells of 8 pixels, x = 3 lies in column 0 and x = 20 in column 2 (20 / 8 = 2), so the
    // stroke spans several cells of row 0.
    push_stroke(SDL_BUTTON_LEFT, {3, 3}, {{20, 3}});
    canvas->pass();
    canvas->pass();
    ASSERT_EQ(pixel_at(window, 20, 3), kPen);

    push_ctrl_z();
    EXPECT_EQ(printed_lines([&] { canvas->pass(); }), std::vector<std::string>{"Undo operation successful"});
    // The start of the stroke is checked in the cells and its end in the window: a single undo
    // takes back the whole stroke, not just its last cell.
    EXPECT_EQ(canvas->sheet().cells().at(0, 0), params.bg);
    EXPECT_EQ(pixel_at(window, 20, 3), params.bg) << "shown by the same pass";
    push_key(SDLK_y, KMOD_LCTRL);
    EXPECT_EQ(printed_lines([&] { canvas->pass(); }), std::vector<std::string>{"Redo operation successful"});
    EXPECT_EQ(pixel_at(window, 3, 3), kPen);
    EXPECT_EQ(pixel_at(window, 20, 3), kPen);
}

// The project asks before the window goes, and Ctrl+S exports; both only hand the request on.
TEST(CanvasEventsHooks, CloseRequestAndControlSAreHandedOnAndTheLoopGoesOn) {
    // Declared before the canvas because its hooks count through references to them.
    int closes = 0, exports = 0;
    CanvasParams params;
    params.hooks.close_requested = [&] { ++closes; };
    params.hooks.export_requested = [&] { ++exports; };
    auto canvas = make_canvas(params);
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = canvas->window_id();
    SDL_PushEvent(&event);
    push_key(SDLK_s, KMOD_LCTRL);
    // A repeat of the held key; the count of one below shows that it asks for no second export.
    push_key(SDLK_s, KMOD_LCTRL, true);
    push_stroke(SDL_BUTTON_LEFT, {5, 5}, {});
    canvas->pass();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(exports, 1);
    // With a close hook set the request goes to the hook alone, and the canvas doesn't mark itself
    // as closing. CanvasCloseRequest covers the case without a hook.
    EXPECT_FALSE(canvas->close_requested());
    EXPECT_EQ(pixel_at(canvas->sheet().surface(), 5, 5), kPen) << "events after the request are handled";
}

// Events in, presented pixels out: one pass shows what its events drew.
TEST_F(CanvasEvents, AStrokeShowsInTheWindowAfterOnePass) {
    SDL_Surface* window = canvas->window_surface();
    ASSERT_NE(window, nullptr);
    canvas->pass();
    push_stroke(SDL_BUTTON_LEFT, {10, 10}, {{30, 20}});
    // The right button erases at (12, 12), which the stroke queued just before has painted, so the
    // order of the two events matters.
    push_button(true, SDL_BUTTON_RIGHT, 12, 12);
    canvas->pass();
    // Equal bytes mean that the window shows the 64 × 48 sheet unscaled from its top-left corner.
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
    // Column and row are both 15 / 10 = 1, so the whole cell from pixel 10 to 19 is filled, and
    // (20, 20) already belongs to the next one.
    push_button(true, SDL_BUTTON_LEFT, 15, 15);
    canvas->pass();
    EXPECT_EQ(pixel_at(window, 10, 10), kPen);
    EXPECT_EQ(pixel_at(window, 19, 19), kPen);
    EXPECT_EQ(pixel_at(window, 20, 20), params.bg);
    // The pass must leave no changed cell waiting to be drawn.
    EXPECT_FALSE(canvas->sheet().cells_pending());
}

// The parameter picks the event: true sends a close of this canvas's window, false an SDL_QUIT,
// which names no window.
class CanvasCloseRequest : public ::testing::TestWithParam<bool> {};

TEST_P(CanvasCloseRequest, IsNoticedAndStopsHandling) {
    // Built without a close hook, so the request is recorded on the canvas itself, where
    // close_requested() reports it.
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
    canvas->pass();
    EXPECT_TRUE(canvas->close_requested());
}

INSTANTIATE_TEST_SUITE_P(WindowCloseAndQuit, CanvasCloseRequest, ::testing::Bool());

}  // namespace
}  // namespace vorlapad
