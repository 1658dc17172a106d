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

// The part of the window the view takes, from its top-left; the scroll bars have the rest.
SurfacePtr view_part(Canvas& canvas, SDL_Point size) {
    SDL_Surface* window = canvas.window_surface();
    SurfacePtr part(SDL_CreateRGBSurfaceWithFormat(0, size.x, size.y, 32, window->format->format));
    SDL_Rect rect{0, 0, size.x, size.y};
    SDL_BlitSurface(window, &rect, part.get(), nullptr);
    return part;
}

// The window shows exactly what the view of the sheet must show.
void expect_window_shows_view(Canvas& canvas, const View& view) {
    const SDL_Point size = view.window_size();
    SurfacePtr shown = view_part(canvas, size);
    SurfacePtr expected(SDL_CreateRGBSurfaceWithFormat(0, size.x, size.y, 32, shown->format->format));
    auto reductions = Reductions::create(canvas.sheet().surface());
    ASSERT_TRUE(reductions);
    render_view(canvas.sheet().surface(), &reductions.value(), view, expected.get(), {0, 0, size.x, size.y});
    EXPECT_EQ(all_bytes(shown.get()), all_bytes(expected.get()));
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
    // From 200 % the picture overflows the window: the scroll bars take 12 pixels right and below.
    View view(64, 48, 64, 48);
    view.zoom_to(5, {40, 30});
    view.resize_window(52, 36);
    view.zoom_to(6, {40, 30});
    expect_window_shows_view(*canvas, view);
    // A crisp 3 × 3 square round the press.
    EXPECT_EQ(changed_bounds(view_part(*canvas, {52, 36}).get(), params.bg), (SDL_Rect{41, 28, 3, 3}));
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
    // Zoomed about the centre: the window's (32, 24) to 200 %, then the view's
    // (26, 18), as the scroll bars take 12 pixels of the window right and below.
    const SDL_Point centre = pointer_after({32, 24});
    EXPECT_EQ(centre.x, 31);
    EXPECT_EQ(centre.y, 23);
    push_wheel(32, 24, -1);  // down 64 window pixels: 16 picture pixels
    EXPECT_EQ(pointer_after({32, 24}).y, 39);
    push_modifier(SDLK_LSHIFT, true);
    push_wheel(32, 24, 1);  // Shift: left
    push_modifier(SDLK_LSHIFT, false);
    EXPECT_EQ(pointer_after({32, 24}).x, 15);
    // Middle drag right by 8, Space+left drag down by 8: 2 picture pixels each.
    push_stroke(SDL_BUTTON_MIDDLE, {10, 10}, {{18, 10}});
    push_key(SDLK_SPACE, KMOD_NONE);
    push_stroke(SDL_BUTTON_LEFT, {10, 10}, {{10, 18}});
    push_modifier(SDLK_SPACE, false);
    const SDL_Point panned = pointer_after({32, 24});
    EXPECT_EQ(panned.x, 13);
    EXPECT_EQ(panned.y, 37);
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), params.bg).w, 0) << "panning painted";
    EXPECT_EQ(status_text(seen.statuses.back()), "64 × 48 pixels · 400 %\n13, 37 · cell 4, 10");

    push_stroke(SDL_BUTTON_LEFT, {32, 24}, {});
    canvas->pass();
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), params.bg), (SDL_Rect{12, 36, 4, 4})) << "the cell under it";
}

// At 200 % the 64 × 48 picture is 128 × 96 in a 64 × 48 window: a bar along
// each edge, 12 pixels thick, leaving the view 52 × 36.
TEST(CanvasView, ScrollBarsShowThePartInSightScrollAndNeverTakeAStroke) {
    Seen seen;
    CanvasParams params;
    auto canvas = seen.canvas(params);
    canvas->sheet().set_pen_size(1);
    push_key(SDLK_PLUS, KMOD_LCTRL);  // about the centre: scrolled by (33, 25)
    canvas->pass();
    SDL_Surface* window = canvas->window_surface();
    const auto bar_bytes = [&] {
        std::vector<Rgb> pixels;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (x >= 52 || y >= 36) pixels.push_back(pixel_at(window, x, y));
        return pixels;
    };
    // The horizontal thumb is 52 × 52/128 = 21 long, at 31 × 33/76 = 13; the
    // vertical one 16 (the least), at 20 × 25/60 = 8; both inset by 2 across.
    EXPECT_EQ(pixel_at(window, 12, 42), kScrollTrack);
    EXPECT_EQ(pixel_at(window, 13, 42), kScrollThumb);
    EXPECT_EQ(pixel_at(window, 33, 42), kScrollThumb);
    EXPECT_EQ(pixel_at(window, 34, 42), kScrollTrack);
    EXPECT_EQ(pixel_at(window, 20, 37), kScrollTrack);
    EXPECT_EQ(pixel_at(window, 58, 7), kScrollTrack);
    EXPECT_EQ(pixel_at(window, 58, 8), kScrollThumb);
    EXPECT_EQ(pixel_at(window, 58, 23), kScrollThumb);
    EXPECT_EQ(pixel_at(window, 58, 24), kScrollTrack);
    EXPECT_EQ(pixel_at(window, 60, 44), kScrollTrack) << "the corner";
    View view(64, 48, 64, 48);
    view.zoom_to(5, {32, 24});
    view.resize_window(52, 36);
    expect_window_shows_view(*canvas, view);

    // A press on the track left of the thumb pages left (to the start); none paints.
    push_stroke(SDL_BUTTON_LEFT, {5, 42}, {});
    push_stroke(SDL_BUTTON_RIGHT, {58, 30}, {});
    canvas->pass();
    EXPECT_EQ(pixel_at(window, 5, 42), kScrollThumb);
    EXPECT_EQ(pixel_at(window, 21, 42), kScrollTrack);
    view.scroll_to({0, 25});
    expect_window_shows_view(*canvas, view);

    // The thumb dragged past the right end: the view at the picture's right edge.
    push_stroke(SDL_BUTTON_LEFT, {10, 42}, {{60, 40}, {200, 44}});
    push_motion(51, 10);
    canvas->pass();
    EXPECT_EQ(seen.statuses.back().pointer.x, 63) << "the last column under the view's right edge";
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), params.bg).w, 0) << "a bar painted";
    EXPECT_EQ(canvas->sheet().history().states(), 1u);
    view.scroll_to({76, 25});
    expect_window_shows_view(*canvas, view);

    // A stroke from the picture over a bar paints only the picture's pixels in sight, never the bar.
    const std::vector<Rgb> bars = bar_bytes();
    push_stroke(SDL_BUTTON_LEFT, {40, 20}, {{40, 40}, {58, 44}, {60, 20}});
    canvas->pass();
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), params.bg), (SDL_Rect{58, 22, 1, 1}));
    EXPECT_EQ(bar_bytes(), bars);
    expect_window_shows_view(*canvas, view);
    push_motion(40, 44);
    canvas->pass();
    EXPECT_FALSE(seen.statuses.back().on_picture) << "the pointer over a bar is off the picture";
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

// The wheel scrolling or zooming during a shape's drag: the corner follows
// the picture pixel now under the pointer, in the preview and in what the
// release draws, as it would after a motion there. A zoom about the pointer
// and a pan keep that pixel under it; the preview is drawn again in the new view.
TEST(CanvasView, AShapeDragFollowsThePointerThroughScrollsAndZooms) {
    const struct {
        const char* name;
        bool ctrl;  // a zoom rather than a scroll
        bool pan;   // a middle-button drag before the release
    } cases[] = {{"scroll", false, false}, {"zoom", true, false}, {"pan", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        auto canvas = seen.canvas();
        ASSERT_TRUE(canvas);
        canvas->sheet().set_pen_colour(kPen);
        canvas->sheet().set_pen_size(1);
        push_key(SDLK_1, KMOD_LCTRL);
        for (int i = 0; i < 2; ++i) push_key(SDLK_PLUS, KMOD_LCTRL);  // 300 %
        push_key(SDLK_r, KMOD_NONE);
        push_motion(6, 6);
        canvas->pass();
        const SDL_Point from = seen.statuses.back().pointer;
        push_button(true, SDL_BUTTON_LEFT, 6, 6);
        push_motion(30, 20);
        canvas->pass();
        const SDL_Point before = seen.statuses.back().pointer;
        if (c.ctrl) push_modifier(SDLK_LCTRL, true);
        if (c.pan) {
            push_button(true, SDL_BUTTON_MIDDLE, 30, 20);
            push_motion(24, 14);
            push_button(false, SDL_BUTTON_MIDDLE, 24, 14);
        } else {
            push_wheel(30, 20, -1);
        }
        if (c.ctrl) push_modifier(SDLK_LCTRL, false);
        canvas->pass();
        const SDL_Point under = c.pan ? SDL_Point{24, 14} : SDL_Point{30, 20};
        const SDL_Point to = seen.statuses.back().pointer;
        if (!c.ctrl && !c.pan) {
            EXPECT_NE(to.y, before.y) << "the view did not scroll";
        }
        if (c.pan) {
            EXPECT_EQ(to.x, before.x);
            EXPECT_EQ(to.y, before.y);
        }
        EXPECT_EQ(pixel_at(canvas->window_surface(), under.x, under.y), kPen) << "the corner under the pointer";
        push_button(false, SDL_BUTTON_LEFT, under.x, under.y);
        canvas->pass();

        auto twin = Sheet::create(CanvasSettings{"twin", 64, 48, {255, 255, 255}}).value();
        twin->set_pen_colour(kPen);
        twin->set_pen_size(1);
        twin->draw_shape(Shape::Rectangle, from, to, false, false);
        EXPECT_EQ(all_bytes(canvas->sheet().surface()), all_bytes(twin->surface()));
    }
}

}  // namespace
}  // namespace vorlapad
