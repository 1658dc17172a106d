// The window as the view shows the picture: crisp squares above 100 %, exact
// averages below (kept right as the picture changes), the backdrop round it.
#include "canvas/view_render.h"

#include "model/sheet.h"
#include "support/pixels.h"
#include "tools/toolbox.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vorlapad {
namespace {

using test::pixel_at;
using test::Rgba;

SurfacePtr new_surface(int w, int h) {
    return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888));
}

SurfacePtr noise(int w, int h, std::uint32_t seed) {
    SurfacePtr s = new_surface(w, h);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            fill_rect(s.get(), {x, y, 1, 1},
                      Rgb{std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())});
    return s;
}

// What a window pixel must show, worked out from the picture alone.
Rgba expected_at(SDL_Surface* picture, const View& view, int x, int y) {
    const SDL_Point p = view.to_picture({x, y});
    if (p.x < 0 || p.y < 0 || p.x >= picture->w || p.y >= picture->h) return test::opaque(kBackdrop);
    const int den = view.zoom().den;
    unsigned sum[3] = {0, 0, 0}, count = 0;
    for (int py = p.y; py < std::min(p.y + den, picture->h); ++py)
        for (int px = p.x; px < std::min(p.x + den, picture->w); ++px) {
            const Rgba c = pixel_at(picture, px, py);
            sum[0] += c.r, sum[1] += c.g, sum[2] += c.b, ++count;
        }
    return Rgba{std::uint8_t((sum[0] + count / 2) / count), std::uint8_t((sum[1] + count / 2) / count),
                std::uint8_t((sum[2] + count / 2) / count), 255};
}

// The first window pixel that differs from what the view of the picture must show.
std::string first_difference(SDL_Surface* picture, const View& view, SDL_Surface* window) {
    for (int y = 0; y < window->h; ++y)
        for (int x = 0; x < window->w; ++x) {
            const Rgba want = expected_at(picture, view, x, y);
            const Rgba got = pixel_at(window, x, y);
            if (!(got == want))
                return "at " + zoom_text(view.zoom()) + " window pixel " + std::to_string(x) + "," + std::to_string(y) +
                       " is " + std::to_string(got.r) + "," + std::to_string(got.g) + "," + std::to_string(got.b) +
                       " instead of " + std::to_string(want.r) + "," + std::to_string(want.g) + "," +
                       std::to_string(want.b);
        }
    return "";
}

View view_at(SDL_Surface* picture, SDL_Surface* window, int step, SDL_Point scroll) {
    View view(picture->w, picture->h, window->w, window->h);
    view.zoom_to(step, {0, 0});
    view.scroll_to(scroll);
    return view;
}

TEST(ViewRender, At400PercentTheWindowIsThePictureScaledByFourNearest) {
    SurfacePtr picture = noise(13, 11, 1);
    Reductions reductions = Reductions::create(picture.get()).value();
    SurfacePtr window = new_surface(52, 44);
    const View view = view_at(picture.get(), window.get(), 7, {0, 0});
    ASSERT_EQ(view.zoom(), (Zoom{4, 1}));
    EXPECT_EQ(render_view(picture.get(), &reductions, view, window.get(), {-5, -5, 100, 100}),
              (SDL_Rect{0, 0, 52, 44}));
    SurfacePtr scaled = scale_nearest(picture.get(), 52, 44);
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 52; ++x)
            ASSERT_EQ(pixel_at(window.get(), x, y), pixel_at(scaled.get(), x, y)) << x << "," << y;
}

TEST(ViewRender, At25PercentEachWindowPixelIsTheAverageOfItsFourByFourSquare) {
    // 38 × 29: the last column and row of window pixels average cut squares.
    SurfacePtr picture = noise(38, 29, 2);
    Reductions reductions = Reductions::create(picture.get()).value();
    SurfacePtr window = new_surface(10, 8);
    const View view = view_at(picture.get(), window.get(), 2, {0, 0});
    render_view(picture.get(), &reductions, view, window.get(), {0, 0, 10, 8});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            unsigned sum = 0, count = 0;
            for (int py = 4 * y; py < std::min(4 * y + 4, 29); ++py)
                for (int px = 4 * x; px < std::min(4 * x + 4, 38); ++px)
                    sum += pixel_at(picture.get(), px, py).g, ++count;
            ASSERT_EQ(pixel_at(window.get(), x, y).g, (sum + count / 2) / count) << x << "," << y;
        }
    EXPECT_EQ(first_difference(picture.get(), view, window.get()), "");
}

// Every step, scrolled to each corner and the middle, with the picture
// smaller and larger than the window and a partial rectangle painted last.
TEST(ViewRender, ShowsThePictureAtEveryStepAndScroll) {
    SurfacePtr picture = noise(45, 37, 3);
    Reductions reductions = Reductions::create(picture.get()).value();
    SurfacePtr window = new_surface(61, 43);
    for (int step = 0; step < int(View::kSteps.size()); ++step) {
        for (const SDL_Point scroll : {SDL_Point{0, 0}, SDL_Point{77, 51}, SDL_Point{100000, 100000}}) {
            const View view = view_at(picture.get(), window.get(), step, scroll);
            fill_rect(window.get(), {0, 0, 61, 43}, Rgb{1, 2, 3});
            render_view(picture.get(), &reductions, view, window.get(), {0, 0, 61, 20});
            render_view(picture.get(), &reductions, view, window.get(), {0, 20, 30, 23});
            render_view(picture.get(), &reductions, view, window.get(), {30, 20, 31, 23});
            ASSERT_EQ(first_difference(picture.get(), view, window.get()), "") << "scroll " << scroll.x;
        }
    }
}

// Strokes, zooms and scrolls in a seeded random order, presented as the window
// will: the damage's reductions updated and its window rectangles repainted,
// the whole window after a view change.
TEST(ViewRender, WindowFollowsTheModelThroughStrokesZoomsAndScrolls) {
    CanvasSettings settings{"view", 150, 110, Rgb{255, 255, 255}, false, 1, Rgb{0, 0, 0}};
    auto sheet = Sheet::create(settings).value();
    Toolbox tools(*sheet);
    Reductions reductions = Reductions::create(sheet->surface()).value();
    SurfacePtr window = new_surface(90, 70);
    View view(150, 110, 90, 70);
    std::mt19937 random(25);
    const auto any = [&](int n) { return int(random() % unsigned(n)); };
    render_view(sheet->surface(), &reductions, view, window.get(), {0, 0, 90, 70});
    for (int round = 0; round < 120; ++round) {
        bool whole = false;
        switch (any(4)) {
            case 0:
                whole = view.zoom_to(any(int(View::kSteps.size())), {any(90), any(70)});
                break;
            case 1:
                whole = view.scroll_by(any(200) - 100, any(200) - 100);
                break;
            default: {
                sheet->set_pen_colour(Rgb{std::uint8_t(any(256)), std::uint8_t(any(256)), std::uint8_t(any(256))});
                sheet->set_pen_size(1 + any(9));
                const Button button = any(4) ? Button::Left : Button::Right;
                tools.press(view.to_picture({any(90), any(70)}), button);
                for (int i = 0; i < 4; ++i) tools.move(view.to_picture({any(90), any(70)}));
                tools.release(button);
                break;
            }
        }
        for (const SDL_Rect& rect : sheet->take_damage().rects()) {
            reductions.update(sheet->surface(), rect);
            if (!whole) render_view(sheet->surface(), &reductions, view, window.get(), view.to_window(rect));
        }
        if (whole) render_view(sheet->surface(), &reductions, view, window.get(), {0, 0, 90, 70});
        ASSERT_EQ(first_difference(sheet->surface(), view, window.get()), "") << "round " << round;
    }
}

// The first difference between two copies' levels from `from` on, or "" when equal.
std::string first_level_difference(const Reductions& got, const Reductions& want, int from = 1) {
    for (int level = from; level <= View::kMaxReduction; ++level) {
        SDL_Surface* a = got.level(level);
        SDL_Surface* b = want.level(level);
        for (int y = 0; y < b->h; ++y)
            for (int x = 0; x < b->w; ++x)
                if (!(pixel_at(a, x, y) == pixel_at(b, x, y)))
                    return "level " + std::to_string(level) + " pixel " + std::to_string(x) + "," + std::to_string(y);
    }
    return "";
}

// Built a strip at a time while strokes, undos and clears go on, as between
// the window's passes: once built they hold the averages of the picture as it
// is then, whatever changed before, during or after their rows were built.
TEST(ViewRender, ReductionsBuiltAheadEndEqualToThePicturesAverages) {
    CanvasSettings settings{"view", 150, 110, Rgb{255, 255, 255}, false, 1, Rgb{0, 0, 0}};
    auto sheet = Sheet::create(settings).value();
    Toolbox tools(*sheet);
    sheet->take_damage();
    Reductions reductions = Reductions::allocate(sheet->surface()).value();
    std::mt19937 random(7);
    const auto any = [&](int n) { return int(random() % unsigned(n)); };
    int builds = 0;
    for (int round = 0; round < 200; ++round) {
        switch (any(6)) {
            case 0:
                reductions.build_some(sheet->surface(), 150 * 16);
                ++builds;
                break;
            case 1:
                sheet->undo();
                break;
            case 2:
                if (any(4) == 0)
                    sheet->clear();
                else
                    sheet->redo();
                break;
            default: {
                sheet->set_pen_colour(Rgb{std::uint8_t(any(256)), std::uint8_t(any(256)), std::uint8_t(any(256))});
                sheet->set_pen_size(1 + any(12));
                tools.press({any(170) - 10, any(130) - 10}, Button::Left);
                for (int i = 0; i < 3; ++i) tools.move({any(170) - 10, any(130) - 10});
                tools.release(Button::Left);
                break;
            }
        }
        const Damage damage = sheet->take_damage();
        for (const SDL_Rect& rect : damage.rects()) {
            // Whole-picture changes are left to the build, as the window does while at 100 %.
            if (damage.whole() && any(2))
                reductions.forget(rect);
            else
                reductions.update(sheet->surface(), rect);
        }
        if (reductions.complete()) {
            const Reductions fresh = Reductions::create(sheet->surface()).value();
            ASSERT_EQ(first_level_difference(reductions, fresh), "") << "round " << round;
        }
    }
    EXPECT_GT(builds, 20);
    while (!reductions.build_some(sheet->surface(), 1)) {}
    const Reductions fresh = Reductions::create(sheet->surface()).value();
    EXPECT_EQ(first_level_difference(reductions, fresh), "");
}

// Copies kept from 1/4 on, then down to a finer one rebuilt a strip at a
// time while strokes go on: the coarser copies follow every stroke meanwhile
// (the window shows one of them), and once built every copy is the picture's
// averages, on opaque and transparent pictures.
TEST(ViewRender, FinerCopiesAddedLaterMatchThePictureWhileCoarserOnesKeepFollowing) {
    for (const bool transparent : {false, true})
        for (const int finer : {1, 3}) {
            SCOPED_TRACE(std::string(transparent ? "transparent" : "opaque") + ", down to 1/" +
                         std::to_string(1 << finer));
            CanvasSettings settings{"view", 150, 110, Rgb{255, 255, 255}, false, 1, Rgb{0, 0, 0}};
            settings.transparent = transparent;
            auto sheet = Sheet::create(settings).value();
            Toolbox tools(*sheet);
            sheet->take_damage();
            const int kept = finer == 1 ? 2 : 4;
            Reductions reductions = Reductions::allocate(sheet->surface(), kept).value();
            reductions.build_all(sheet->surface());
            EXPECT_EQ(reductions.level(1), nullptr);
            EXPECT_FALSE(reductions.holds(kept - 1));
            std::mt19937 random(11);
            const auto any = [&](int n) { return int(random() % unsigned(n)); };
            const auto stroke = [&] {
                sheet->set_pen_colour(Rgb{std::uint8_t(any(256)), std::uint8_t(any(256)), std::uint8_t(any(256))});
                sheet->set_pen_size(1 + any(12));
                tools.press({any(170) - 10, any(130) - 10}, any(3) ? Button::Left : Button::Right);
                tools.move({any(170) - 10, any(130) - 10});
                tools.release(Button::Left);
                tools.release(Button::Right);
                for (const SDL_Rect& rect : sheet->take_damage().rects()) reductions.update(sheet->surface(), rect);
            };
            stroke();
            ASSERT_EQ(first_level_difference(reductions, Reductions::create(sheet->surface()).value(), kept), "");

            ASSERT_TRUE(reductions.refine(sheet->surface(), finer));
            EXPECT_FALSE(reductions.complete());
            while (!reductions.build_some(sheet->surface(), 150 * 16)) {
                stroke();
                ASSERT_EQ(first_level_difference(reductions, Reductions::create(sheet->surface()).value(), kept), "")
                    << "a coarser copy missed a stroke";
            }
            stroke();
            EXPECT_EQ(first_level_difference(reductions, Reductions::create(sheet->surface()).value(), finer), "");
        }
}

}  // namespace
}  // namespace vorlapad

namespace vorlapad {
namespace {

// A transparent picture's pixels show over a checkerboard of the view's own
// squares; opaque ones as they are; the picture itself is left alone.
TEST(ViewRender, TransparencyShowsOverACheckerboard) {
    SurfacePtr picture(SDL_CreateRGBSurfaceWithFormat(0, 24, 4, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(picture);
    SDL_FillRect(picture.get(), nullptr, 0);
    test::set_pixel(picture.get(), 1, 1, Rgba{255, 0, 0, 128});
    test::set_pixel(picture.get(), 9, 1, Rgba{255, 0, 0, 128});
    test::set_pixel(picture.get(), 2, 2, Rgba{10, 20, 30, 255});
    SurfacePtr window = new_surface(24, 4);
    const View view = view_at(picture.get(), window.get(), View::kActualSize, {0, 0});
    render_view(picture.get(), nullptr, view, window.get(), {0, 0, 24, 4});
    const Rgba light{kCheckerLight, kCheckerLight, kCheckerLight, 255};
    const Rgba dark{kCheckerDark, kCheckerDark, kCheckerDark, 255};
    EXPECT_EQ(pixel_at(window.get(), 0, 0), light);
    EXPECT_EQ(pixel_at(window.get(), 8, 0), dark);
    EXPECT_EQ(pixel_at(window.get(), 16, 3), light);
    EXPECT_EQ(pixel_at(window.get(), 1, 1), (Rgba{255, 127, 127, 255}));  // half red over the light square
    EXPECT_EQ(pixel_at(window.get(), 9, 1), (Rgba{230, 102, 102, 255}));  // and over the dark one
    EXPECT_EQ(pixel_at(window.get(), 2, 2), (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(pixel_at(picture.get(), 0, 0), (Rgba{0, 0, 0, 0}));
}

// Below 100 % a pixel counts by its alpha: the colour of a transparent
// pixel (green here) never shows, and the half-covered edge of a shape keeps
// its own colour, only more transparent.
TEST(ViewRender, ReducedCopiesOfATransparentPictureWeighColoursByAlpha) {
    SurfacePtr picture(SDL_CreateRGBSurfaceWithFormat(0, 6, 2, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(picture);
    const Rgba hidden{0, 255, 0, 0};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) test::set_pixel(picture.get(), x, y, hidden);
    test::set_pixel(picture.get(), 0, 0, Rgba{255, 0, 0, 255});
    test::set_pixel(picture.get(), 2, 0, Rgba{255, 0, 0, 128});
    test::set_pixel(picture.get(), 3, 0, Rgba{0, 0, 255, 255});
    const Rgba opaque[4] = {{10, 20, 30, 255}, {20, 40, 60, 255}, {30, 60, 90, 255}, {40, 80, 121, 255}};
    for (int i = 0; i < 4; ++i) test::set_pixel(picture.get(), 4 + i % 2, i / 2, opaque[i]);

    const struct {
        int level, x;
        Rgba want;
    } cases[] = {
        {1, 0, {255, 0, 0, 64}},    // one opaque red pixel of four
        {1, 1, {85, 0, 170, 96}},   // half red beside opaque blue
        {1, 2, {25, 50, 75, 255}},  // opaque: the plain average, as before
        {2, 0, {153, 0, 102, 80}},  // the two blocks above, from their sums (the picture cut at 2 rows)
        {2, 1, {25, 50, 75, 255}},  // cut at the right edge
    };
    Reductions reductions = Reductions::create(picture.get()).value();
    for (const auto& c : cases)
        EXPECT_EQ(pixel_at(reductions.level(c.level), c.x, 0), c.want) << "level " << c.level << " x " << c.x;

    // Erased to transparent (of any colour): nothing of it shows, at every level.
    const SDL_Rect erased{4, 0, 2, 2};
    SDL_FillRect(picture.get(), &erased, SDL_MapRGBA(picture->format, 0, 255, 0, 0));
    reductions.update(picture.get(), erased);
    EXPECT_EQ(pixel_at(reductions.level(1), 2, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(pixel_at(reductions.level(2), 1, 0), (Rgba{0, 0, 0, 0}));
}

}  // namespace
}  // namespace vorlapad
