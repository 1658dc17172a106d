// Whole-picture changes through the drawing window: its keys, the window and
// the view following the new size, undo, and a large picture changed on the
// worker thread while the loop goes on.
#include "canvas_support.h"

#include "canvas/view_render.h"
#include "support/output.h"

#include <chrono>
#include <string>
#include <vector>

namespace vorlapad {
namespace {

using namespace testing_support;

const Rgb kRed{220, 0, 0};

// The window shows the whole picture at 100 %, from its top-left.
void expect_window_shows_picture(Canvas& canvas) {
    SDL_Surface* picture = canvas.sheet().surface();
    SDL_Surface* window = canvas.window_surface();
    ASSERT_EQ(window->w, picture->w);
    ASSERT_EQ(window->h, picture->h);
    EXPECT_EQ(region_bytes(window, SDL_Rect{0, 0, window->w, window->h}), all_bytes(picture));
}

TEST(CanvasPicture, KeysTurnAndMirrorTheWindowFollowsAndUndoGivesTheOldPictureBack) {
    CanvasParams params;
    params.width = 40;
    params.height = 24;
    auto canvas = make_canvas(params);
    ASSERT_NE(canvas, nullptr);
    canvas->sheet().set_pen_colour(kRed);
    push_stroke(SDL_BUTTON_LEFT, {1, 1}, {});  // a 4 × 4 square at the top-left
    canvas->pass();
    const auto drawn = all_bytes(canvas->sheet().surface());

    struct Key {
        SDL_Keycode sym;
        Uint16 mod;
        SDL_Point size;
        SDL_Point red;  // a pixel of the square afterwards
    };
    const Key keys[] = {
        {SDLK_r, KMOD_LCTRL, {24, 40}, {21, 1}},                 // 90° right
        {SDLK_l, KMOD_LCTRL, {24, 40}, {1, 38}},                 // 90° left
        {SDLK_r, KMOD_LCTRL | KMOD_LSHIFT, {40, 24}, {38, 21}},  // 180°
        {SDLK_h, KMOD_LCTRL, {40, 24}, {38, 1}},                 // flipped horizontally
        {SDLK_h, KMOD_LCTRL | KMOD_LSHIFT, {40, 24}, {1, 21}},   // flipped vertically
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(std::string(SDL_GetKeyName(key.sym)) + (key.mod & KMOD_SHIFT ? " with Shift" : ""));
        push_key(key.sym, key.mod);
        canvas->pass();
        canvas->pass();  // the window's size change comes back as an event
        EXPECT_EQ(canvas->sheet().surface()->w, key.size.x);
        EXPECT_EQ(canvas->sheet().surface()->h, key.size.y);
        EXPECT_EQ(pixel_at(canvas->sheet().surface(), key.red.x, key.red.y), kRed);
        expect_window_shows_picture(*canvas);

        push_ctrl_z();
        canvas->pass();
        canvas->pass();
        EXPECT_EQ(all_bytes(canvas->sheet().surface()), drawn);
        expect_window_shows_picture(*canvas);
    }
}

// With a selection the keys turn it alone; the canvas size is still the whole picture's.
TEST(CanvasPicture, WithASelectionTheKeysTurnItAlone) {
    CanvasParams params;
    params.width = 40;
    params.height = 24;
    auto canvas = make_canvas(params);
    ASSERT_NE(canvas, nullptr);
    canvas->sheet().set_pen_colour(kRed);
    push_stroke(SDL_BUTTON_LEFT, {1, 1}, {});  // a 4 × 4 square, pixels 1 to 4
    canvas->pass();
    const auto drawn = all_bytes(canvas->sheet().surface());
    canvas->sheet().select_between(SDL_Point{0, 0}, SDL_Point{9, 5});

    std::vector<std::string> lines = test::printed_lines([&] {
        push_key(SDLK_h, KMOD_LCTRL);
        canvas->pass();
    });
    EXPECT_EQ(lines, std::vector<std::string>{"Selection flipped horizontally: 10 × 6 pixels"});
    EXPECT_EQ(canvas->sheet().surface()->w, 40);
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), params.bg), (SDL_Rect{5, 1, 4, 4}));
    expect_window_shows_picture(*canvas);
    push_ctrl_z();
    canvas->pass();
    EXPECT_EQ(all_bytes(canvas->sheet().surface()), drawn);

    // 10 × 6 turned about its centre is 6 × 10 from two pixels higher, cut at the top.
    lines = test::printed_lines([&] {
        push_key(SDLK_r, KMOD_LCTRL);
        canvas->pass();
    });
    EXPECT_EQ(lines, std::vector<std::string>{"Selection rotated 90° right: 6 × 8 pixels"});
    EXPECT_EQ(canvas->sheet().selection(), (SDL_Rect{2, 0, 6, 8}));
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), params.bg), (SDL_Rect{3, 0, 4, 3}));
    expect_window_shows_picture(*canvas);

    canvas->change_picture({PictureChange::Kind::CanvasSize, Turn::Right90, 50, 30, Anchor::TopLeft});
    canvas->pass();
    canvas->pass();
    EXPECT_EQ(canvas->sheet().surface()->w, 50);
    EXPECT_EQ(canvas->sheet().surface()->h, 30);
}

TEST(CanvasPicture, ALargePictureIsChangedOnTheWorkerWhileTheLoopGoesOn) {
    std::vector<std::string> refused;
    CanvasParams params;
    params.width = 1200;
    params.height = 1000;  // above what is changed between two events
    params.hooks.refused = [&](const std::string& reason) { refused.push_back(reason); };
    auto canvas = make_canvas(params);
    ASSERT_NE(canvas, nullptr);
    canvas->sheet().set_pen_colour(kRed);
    push_stroke(SDL_BUTTON_LEFT, {0, 0}, {});
    canvas->pass();
    const auto drawn = all_bytes(canvas->sheet().surface());

    canvas->change_picture({PictureChange::Kind::Scale, Turn::Right90, 600, 500, Anchor::Centre, Scaling::Nearest});
    EXPECT_TRUE(canvas->changing_picture());
    canvas->change_picture({PictureChange::Kind::Turn, Turn::Left90});
    ASSERT_EQ(refused.size(), 1u) << "one change at a time";
    EXPECT_NE(refused[0].find("still being changed"), std::string::npos) << refused[0];

    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (canvas->changing_picture() && std::chrono::steady_clock::now() < give_up) {
        SDL_WaitEventTimeout(nullptr, 100);  // the worker's result wakes the loop
        canvas->pass();
    }
    ASSERT_FALSE(canvas->changing_picture());
    EXPECT_EQ(refused.size(), 1u);
    EXPECT_EQ(canvas->sheet().surface()->w, 600);
    EXPECT_EQ(canvas->sheet().surface()->h, 500);
    EXPECT_EQ(pixel_at(canvas->sheet().surface(), 1, 1), kRed) << "the 4 × 4 square, halved";
    EXPECT_NE(pixel_at(canvas->sheet().surface(), 2, 2), kRed);

    push_ctrl_z();
    canvas->pass();
    EXPECT_EQ(all_bytes(canvas->sheet().surface()), drawn);
}

}  // namespace
}  // namespace vorlapad
