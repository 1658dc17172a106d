// The window's view of the picture through its own events: zooms at the
// pointer and from the keys, scrolling, panning, a picture larger than the
// display, and the status the panel is told.
#include "canvas_support.h"

#include "canvas/view_render.h"

#include <optional>
#include <vector>

namespace vorlapad {
namespace {

using namespace testing_support;

void push_wheel(int x, int y, int up, int right = 0) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = up;
    event.wheel.x = right;
    event.wheel.mouseX = x;
    event.wheel.mouseY = y;
    SDL_PushEvent(&event);
}

void push_modifier(SDL_Keycode sym, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = down ? (sym == SDLK_LCTRL ? KMOD_LCTRL : sym == SDLK_LSHIFT ? KMOD_LSHIFT : 0) : 0;
    SDL_PushEvent(&event);
}

// The window shows exactly what the view of the sheet must show.
void expect_window_shows_view(Canvas& canvas, const View& view) {
    SDL_Surface* window = canvas.window_surface();
    SurfacePtr expected(SDL_CreateRGBSurfaceWithFormat(0, window->w, window->h, 32, window->format->format));
    auto reductions = Reductions::create(canvas.sheet().surface());
    ASSERT_TRUE(reductions);
    render_view(canvas.sheet().surface(), &reductions.value(), view, expected.get(), {0, 0, window->w, window->h});
    EXPECT_EQ(all_bytes(window), all_bytes(expected.get()));
}

// A canvas whose view reports are kept.
struct Seen {
    std::vector<ViewStatus> statuses;
    std::unique_ptr<Canvas> canvas(CanvasParams params = {}) {
        params.hooks.view_changed = [this](const ViewStatus& status) { statuses.push_back(status); };
        return make_canvas(std::move(params));
    }
};

TEST(CanvasView, ControlWheelZoomsAtThePointerAndAPressPaintsThePixelUnderIt) {
    Seen seen;
    CanvasParams params;
    auto canvas = seen.canvas(params);
    canvas->pass();
    push_modifier(SDLK_LCTRL, true);
    push_wheel(40, 30, 1);
    push_wheel(40, 30, 1);  // 300 %
    push_modifier(SDLK_LCTRL, false);
    push_motion(40, 30);
    canvas->pass();
    ASSERT_FALSE(seen.statuses.empty());
    EXPECT_EQ(status_text(seen.statuses.back()), "64 × 48 pixels · 300 %\n40, 30") << "the point stays under it";

    canvas->sheet().set_pen_size(1);
    push_stroke(SDL_BUTTON_LEFT, {43, 30}, {});  // one picture pixel right
    canvas->pass();
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), params.bg), (SDL_Rect{41, 30, 1, 1}));
    View view(64, 48, 64, 48);
    view.zoom_to(5, {40, 30});
    view.zoom_to(6, {40, 30});
    expect_window_shows_view(*canvas, view);
    // A crisp 3 × 3 square round the press.
    EXPECT_EQ(changed_bounds(canvas->window_surface(), params.bg), (SDL_Rect{41, 28, 3, 3}));
}

TEST(CanvasView, KeysZoomAboutTheCentreFitAndShowActualSize) {
    Seen seen;
    auto canvas = seen.canvas();
    const auto zoom_after = [&](SDL_Keycode key) {
        push_key(key, KMOD_LCTRL);
        canvas->pass();
        return zoom_text(seen.statuses.back().zoom);
    };
    EXPECT_EQ(zoom_after(SDLK_EQUALS), "200 %");
    EXPECT_EQ(zoom_after(SDLK_KP_PLUS), "300 %");
    EXPECT_EQ(zoom_after(SDLK_MINUS), "200 %");
    EXPECT_EQ(zoom_after(SDLK_0), "100 %") << "the largest step showing it whole";
    EXPECT_EQ(zoom_after(SDLK_MINUS), "50 %");
    EXPECT_EQ(zoom_after(SDLK_MINUS), "25 %");
    // Centred on the backdrop, each window pixel the average of 4 × 4.
    View view(64, 48, 64, 48);
    view.zoom_to(2, {32, 24});
    expect_window_shows_view(*canvas, view);
    EXPECT_EQ(pixel_at(canvas->window_surface(), 0, 0), kBackdrop);
    EXPECT_EQ(zoom_after(SDLK_1), "100 %");
    expect_window_shows_view(*canvas, View(64, 48, 64, 48));
}

// Wheel and drags scroll; a pan paints nothing, and what is drawn after it
// lands where the pointer is.
TEST(CanvasView, WheelAndDragsScrollWithoutPainting) {
    CanvasParams params;
    params.grid = true;
    params.cell = 4;
    Seen seen;
    auto canvas = seen.canvas(params);
    push_key(SDLK_1, KMOD_LCTRL);
    for (int i = 0; i < 3; ++i) push_key(SDLK_PLUS, KMOD_LCTRL);  // 400 %: 256 × 192 in a 64 × 48 window
    canvas->pass();
    const auto pointer_after = [&](SDL_Point at) {
        push_motion(at.x, at.y);
        canvas->pass();
        return seen.statuses.back().pointer;
    };
    const SDL_Point centre = pointer_after({32, 24});
    EXPECT_EQ(centre.x, 32);  // zoomed about the centre
    EXPECT_EQ(centre.y, 24);
    push_wheel(32, 24, -1);  // down 64 window pixels: 16 picture pixels
    EXPECT_EQ(pointer_after({32, 24}).y, 40);
    push_modifier(SDLK_LSHIFT, true);
    push_wheel(32, 24, 1);  // Shift: left
    push_modifier(SDLK_LSHIFT, false);
    EXPECT_EQ(pointer_after({32, 24}).x, 16);
    // Middle drag right by 8, Space+left drag down by 8: 2 picture pixels each.
    push_stroke(SDL_BUTTON_MIDDLE, {10, 10}, {{18, 10}});
    push_key(SDLK_SPACE, KMOD_NONE);
    push_stroke(SDL_BUTTON_LEFT, {10, 10}, {{10, 18}});
    push_modifier(SDLK_SPACE, false);
    const SDL_Point panned = pointer_after({32, 24});
    EXPECT_EQ(panned.x, 14);
    EXPECT_EQ(panned.y, 38);
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), params.bg).w, 0) << "panning painted";
    EXPECT_EQ(status_text(seen.statuses.back()), "64 × 48 pixels · 400 %\n14, 38 · cell 4, 10");

    push_stroke(SDL_BUTTON_LEFT, {32, 24}, {});
    canvas->pass();
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), params.bg), (SDL_Rect{12, 36, 4, 4})) << "the cell under it";
}

// Larger than the dummy display's 1024 × 768 less room for a frame: opened whole at 25 %.
TEST(CanvasView, APictureLargerThanTheDisplayOpensZoomedOutToFit) {
    Seen seen;
    CanvasParams params;
    params.width = 3000;
    params.height = 2000;
    params.hooks.fit_to_display = true;
    auto canvas = seen.canvas(params);
    ASSERT_NE(canvas, nullptr);
    canvas->sheet().set_pen_size(8);
    push_stroke(SDL_BUTTON_LEFT, {749, 499}, {});  // the bottom-right window pixel
    canvas->pass();
    EXPECT_EQ(canvas->window_surface()->w, 750);
    EXPECT_EQ(canvas->window_surface()->h, 500);
    EXPECT_EQ(zoom_text(seen.statuses.back().zoom), "25 %");
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), params.bg), (SDL_Rect{2996, 1996, 4, 4}));
    View view(3000, 2000, 750, 500);
    view.fit();
    expect_window_shows_view(*canvas, view);
}

}  // namespace
}  // namespace vorlapad
