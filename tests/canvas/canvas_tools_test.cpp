// The tools through the window's events: Ctrl+click picks, Shift+click draws
// a line, B and F choose the tool; the panel hears of each through the hooks.
#include "canvas_support.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace vorlapad {
namespace {

using namespace testing_support;

// Feeds a canvas synthetic SDL events and checks what comes of them in the picture, the window,
// the undo history and the hooks. The push helpers only queue events; pass() then works through
// the queue, so a whole gesture, modifier keys included, can be queued before one pass. What the
// hooks report is collected in vectors owned by the test. Where SDL has X11 support, a message
// carrying the X modifier state is queued ahead of the pointer event it describes, and that order
// must be kept.
const Rgb kWhite{255, 255, 255};

// A modifier key as the keyboard sends it: its own press or release, the
// modifier state after it.
void push_modifier(SDL_Keycode sym, Uint16 mod_after, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    // A press of left Control carries KMOD_LCTRL and its release KMOD_NONE, so the state already
    // includes the key's own change.
    event.key.keysym.mod = mod_after;
    SDL_PushEvent(&event);
}

struct Heard {
    // The flag is true for a colour picked from the picture and false for one a stroke used.
    std::vector<std::pair<Rgb, bool>> colours;
    std::vector<ToolId> tools;
};

// The hooks keep a reference to `heard`, so the caller must declare it before the canvas, which is
// then destroyed first.
std::unique_ptr<Canvas> canvas_telling(Heard& heard) {
    CanvasParams params;
    params.hooks.pen_colour_used = [&heard](Rgb colour, bool picked) { heard.colours.push_back({colour, picked}); };
    params.hooks.tool_chosen = [&heard](ToolId tool) { heard.tools.push_back(tool); };
    return make_canvas(params);
}

TEST(CanvasTools, CtrlClickPicksOnlyWhileControlIsHeld) {
    Heard heard;
    auto canvas = canvas_telling(heard);
    Sheet& sheet = canvas->sheet();
    sheet.set_pen_colour({0, 128, 255});
    push_stroke(SDL_BUTTON_LEFT, {5, 5}, {});
    canvas->pass();
    // Changing the pen away from the drawn colour lets the pick show: had it failed, the pen would
    // still be kPen.
    sheet.set_pen_colour(kPen);
    const auto drawn = all_bytes(sheet.surface());
    const std::size_t states = sheet.history().states();

    push_modifier(SDLK_LCTRL, KMOD_LCTRL, true);
    // The press lands on the mark made at (5, 5), but the drag ends on blank paper at (30, 30); a
    // pick that followed the drag would leave the pen white.
    push_stroke(SDL_BUTTON_LEFT, {6, 6}, {{30, 30}});
    // Control is already up again when pass() runs, so the click counts as a pick only if
    // modifiers are followed event by event, not read once per pass.
    push_modifier(SDLK_LCTRL, KMOD_NONE, false);
    const auto lines = printed_lines([&] { canvas->pass(); });
    EXPECT_EQ(lines, (std::vector<std::string>{"Pen colour picked: #0080ff"}));
    EXPECT_EQ(sheet.pen_colour(), (Rgb{0, 128, 255}));
    EXPECT_EQ(all_bytes(sheet.surface()), drawn) << "the pick and its drag paint nothing";
    EXPECT_EQ(sheet.history().states(), states) << "and make no undo step";
    // One entry comes from the first stroke and one from the pick; set_pen_colour called directly
    // adds none.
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
    // From x = 5 to x = 45 inclusive is 45 - 5 + 1 = 41 columns.
    EXPECT_EQ(changed_bounds(sheet.surface(), kWhite), (SDL_Rect{5, 20, 41, 2}));
    ASSERT_TRUE(sheet.undo().has_value());
    // One undo takes away the whole line and leaves the single pixel of the first click.
    EXPECT_EQ(changed_bounds(sheet.surface(), kWhite), (SDL_Rect{5, 20, 1, 1})) << "the line was one step";
}

TEST(CanvasTools, BAndFChooseTheToolAndTellThePanel) {
    Heard heard;
    auto canvas = canvas_telling(heard);
    push_key(SDLK_f, KMOD_NONE);
    push_key(SDLK_f, KMOD_LCTRL);  // not a tool key
    canvas->pass();
    EXPECT_EQ(canvas->tools().chosen(), tool_named("fill"));
    // The click is queued before B and handled in the same pass, so it must still act with the
    // fill tool.
    push_stroke(SDL_BUTTON_LEFT, {5, 5}, {});
    push_key(SDLK_b, KMOD_NONE);
    canvas->pass();
    EXPECT_EQ(canvas->tools().chosen(), tool_named("pen"));
    // Exactly two entries: Ctrl+F must not report the fill tool a second time.
    EXPECT_EQ(heard.tools, (std::vector<ToolId>{tool_named("fill"), tool_named("pen")}));
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), kWhite), (SDL_Rect{0, 0, 64, 48})) << "the click filled";
}

#if defined(SDL_VIDEO_DRIVER_X11)
// What the X server says of a pointer event, as SDL hands it on just before
// its own event for it.
void push_x_pointer_event(int type, unsigned state) {
    SDL_SysWMmsg message{};
    SDL_VERSION(&message.version);
    message.subsystem = SDL_SYSWM_X11;
    message.msg.x11.event.type = type;
    // The event type decides which member of the X event union holds the state; ButtonPress and
    // ButtonRelease share xbutton.
    if (type == MotionNotify)
        message.msg.x11.event.xmotion.state = state;
    else
        message.msg.x11.event.xbutton.state = state;
    SDL_Event event{};
    event.type = SDL_SYSWMEVENT;
    event.syswm.msg = &message;
    SDL_PushEvent(&event);
}

void push_wheel_up(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = 1;
    event.wheel.mouseX = x;
    event.wheel.mouseY = y;
    SDL_PushEvent(&event);
}

// After a click in the panel the window manager leaves the keyboard focus
// there on a modified click: the window sees no modifier key, only the
// pointer event's own state.
struct PointerModifierCase {
    const char* name;
    unsigned x_state;  // of the press
    // Set against x_state so that the two sources can disagree; the pointer event's own state has
    // to win.
    Uint16 key_mod;    // the last modifier key the window saw, KMOD_NONE when none
    enum { Paints, Picks, DrawsLine } does;
};

class CanvasPointerModifiers : public ::testing::TestWithParam<PointerModifierCase> {};

TEST_P(CanvasPointerModifiers, ThePressesOwnStateDecides) {
    const PointerModifierCase& c = GetParam();
    Heard heard;
    auto canvas = canvas_telling(heard);
    Sheet& sheet = canvas->sheet();
    sheet.set_pen_size(1);
    sheet.set_pen_colour({0, 128, 255});
    // This dot gives a Shift+click a place to start its line from, and in its own colour it stands
    // apart from what follows in kPen.
    push_stroke(SDL_BUTTON_LEFT, {5, 20}, {});
    canvas->pass();
    sheet.set_pen_colour(kPen);
    // No release is queued after this, so as far as the keyboard events tell, Control stays down
    // through the click.
    if (c.key_mod != KMOD_NONE) push_modifier(SDLK_LCTRL, c.key_mod, true);
    push_x_pointer_event(MotionNotify, c.x_state);
    push_motion(45, 20);
    push_x_pointer_event(ButtonPress, c.x_state);
    push_button(true, SDL_BUTTON_LEFT, 45, 20);
    // X reports the buttons as they were just before the event, so the release carries Button1Mask
    // while the press does not.
    push_x_pointer_event(ButtonRelease, c.x_state | Button1Mask);
    push_button(false, SDL_BUTTON_LEFT, 45, 20);
    canvas->pass();
    switch (c.does) {
        case PointerModifierCase::Picks:
            EXPECT_EQ(sheet.pen_colour(), kWhite) << "the background under the press";
            EXPECT_EQ(changed_bounds(sheet.surface(), kWhite), (SDL_Rect{5, 20, 1, 1})) << "the pick painted";
            break;
        case PointerModifierCase::DrawsLine:
            EXPECT_EQ(changed_bounds(sheet.surface(), kWhite), (SDL_Rect{5, 20, 41, 2}));
            break;
        case PointerModifierCase::Paints:
            EXPECT_EQ(sheet.pen_colour(), kPen);
            EXPECT_EQ(pixel_at(sheet.surface(), 45, 20), kPen);
            // (25, 20) lies halfway between the dot at x = 5 and the click at x = 45, so a joining
            // line would have coloured it.
            EXPECT_EQ(pixel_at(sheet.surface(), 25, 20), kWhite) << "a line drawn";
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Canvas, CanvasPointerModifiers,
    ::testing::Values(
        PointerModifierCase{"ctrl_unseen_by_the_keyboard", ControlMask, KMOD_NONE, PointerModifierCase::Picks},
        PointerModifierCase{"shift_unseen_by_the_keyboard", ShiftMask, KMOD_NONE, PointerModifierCase::DrawsLine},
        PointerModifierCase{"ctrl_with_caps_lock_and_a_button", ControlMask | LockMask | Button3Mask, KMOD_NONE,
                            PointerModifierCase::Picks},
        PointerModifierCase{"ctrl_released_unseen_by_the_keyboard", 0, KMOD_LCTRL, PointerModifierCase::Paints},
        PointerModifierCase{"no_modifier", 0, KMOD_NONE, PointerModifierCase::Paints}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasTools, ControlWheelZoomsByTheTurnsOwnState) {
    std::vector<std::string> zooms;
    CanvasParams params;
    params.hooks.view_changed = [&zooms](const ViewStatus& status) { zooms.push_back(zoom_text(status.zoom)); };
    auto canvas = make_canvas(params);
    canvas->pass();
    // X delivers a wheel turn as a button press, so the message ahead of the wheel event is a
    // ButtonPress.
    push_x_pointer_event(ButtonPress, ControlMask);
    push_wheel_up(32, 24);
    canvas->pass();
    ASSERT_FALSE(zooms.empty());
    EXPECT_EQ(zooms.back(), "200 %");
    push_x_pointer_event(ButtonPress, 0);
    push_wheel_up(32, 24);
    canvas->pass();
    // Only the latest zoom is compared, not the number of calls, because scrolling may report a
    // view change too.
    EXPECT_EQ(zooms.back(), "200 %") << "a plain turn scrolls";
}
#endif

// A shape's drag whose pointer the window loses (the focus, the window
// hidden or minimised) is given up: its preview leaves the window, and the
// release that may still come draws nothing.
TEST(CanvasTools, AShapeDragLostWithTheWindowDrawsNothing) {
    for (const Uint8 lost : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_MINIMIZED}) {
        SCOPED_TRACE(int(lost));
        // A fresh canvas for each kind of loss keeps one case's tool, drag and picture out of the
        // next.
        auto canvas = make_canvas();
        ASSERT_TRUE(canvas);
        canvas->sheet().set_pen_colour(kPen);
        push_key(SDLK_r, KMOD_NONE);
        push_button(true, SDL_BUTTON_LEFT, 5, 5);
        push_motion(30, 20);
        canvas->pass();
        SDL_Surface* window = canvas->window_surface();
        ASSERT_EQ(pixel_at(window, 30, 20), kPen) << "the preview shows";
        // Counted while the drag is still open, so any step added by giving it up or by the late
        // release would show.
        const std::size_t states = canvas->sheet().history().states();

        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = lost;
        SDL_PushEvent(&event);
        canvas->pass();
        EXPECT_EQ(pixel_at(window, 30, 20), kWhite) << "the preview went";
        // (5, 12) is on the shape's left edge, between the corners at y = 5 and y = 20, so the
        // outline is checked away from the pointer as well.
        EXPECT_EQ(pixel_at(window, 5, 12), kWhite);
        // The pointer comes back with the button's release at a new place, which must neither
        // revive the preview nor commit the shape.
        push_motion(32, 22);
        push_button(false, SDL_BUTTON_LEFT, 32, 22);
        canvas->pass();
        // changed_bounds gives a zero width when no pixel differs from the background.
        EXPECT_EQ(changed_bounds(canvas->sheet().surface(), kWhite).w, 0) << "nothing drawn";
        EXPECT_EQ(canvas->sheet().history().states(), states);
        EXPECT_EQ(pixel_at(window, 32, 22), kWhite);
    }
}

}  // namespace
}  // namespace vorlapad
