// The view between window and picture: transforms both ways at every zoom
// step, their rounding off the picture, zooms that keep the point under the
// pointer, and bounds that keep the picture in sight.
#include "canvas/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace vorlapad {
namespace {

bool contains(SDL_Rect r, SDL_Point p) { return p.x >= r.x && p.y >= r.y && p.x < r.x + r.w && p.y < r.y + r.h; }

int step_of(Zoom zoom) {
    const auto at = std::find(View::kSteps.begin(), View::kSteps.end(), zoom);
    return int(at - View::kSteps.begin());
}

View view_at(int step, SDL_Point scroll, SDL_Point picture = {1000, 800}, SDL_Point window = {97, 61}) {
    View view(picture.x, picture.y, window.x, window.y);
    view.zoom_to(step, {0, 0});
    view.scroll_to(scroll);
    return view;
}

struct PointCase {
    Zoom zoom;
    SDL_Point scroll;  // as asked; the case's picture is large enough to take it
    SDL_Point window;
    SDL_Point picture;
};

TEST(View, MapsWindowPixelsToPicturePixelsRoundingDown) {
    const std::vector<PointCase> cases = {
        {{1, 1}, {0, 0}, {0, 0}, {0, 0}},
        {{1, 1}, {7, 9}, {3, 4}, {10, 13}},
        {{4, 1}, {10, 3}, {0, 0}, {2, 0}},
        {{4, 1}, {10, 3}, {5, 6}, {3, 2}},
        {{3, 1}, {0, 0}, {2, 3}, {0, 1}},
        {{3, 1}, {0, 0}, {-1, -3}, {-1, -1}},  // left of the window: floor, not toward zero
        {{3, 1}, {0, 0}, {-4, 0}, {-2, 0}},
        {{1, 4}, {2, 0}, {1, 1}, {12, 4}},
        {{1, 16}, {3, 1}, {2, 0}, {80, 16}},
        {{64, 1}, {640, 64}, {63, 0}, {10, 1}},
    };
    for (const PointCase& c : cases) {
        const View view = view_at(step_of(c.zoom), c.scroll, {20000, 20000}, {200, 200});
        ASSERT_EQ(view.scroll().x, c.scroll.x) << zoom_text(c.zoom);
        EXPECT_EQ(view.to_picture(c.window).x, c.picture.x) << zoom_text(c.zoom);
        EXPECT_EQ(view.to_picture(c.window).y, c.picture.y) << zoom_text(c.zoom);
    }
}

TEST(View, MapsPictureRectanglesToTheWindowPixelsCoveringThem) {
    struct RectCase {
        Zoom zoom;
        SDL_Point scroll;
        SDL_Rect picture;
        SDL_Rect window;
    };
    const std::vector<RectCase> cases = {
        {{3, 1}, {0, 0}, {1, 1, 2, 2}, {3, 3, 6, 6}},
        {{3, 1}, {2, 5}, {1, 1, 2, 2}, {1, 0, 6, 4}},  // cut at the window's top-left
        {{1, 4}, {0, 0}, {5, 0, 1, 1}, {1, 0, 1, 1}},
        {{1, 4}, {0, 0}, {3, 3, 2, 2}, {0, 0, 2, 2}},  // straddles two window pixels
        {{1, 16}, {0, 0}, {0, 0, 16, 17}, {0, 0, 1, 2}},
        {{2, 1}, {0, 0}, {150, 0, 10, 10}, {0, 0, 0, 0}},  // right of the window
        {{2, 1}, {0, 0}, {5, 5, 0, 3}, {0, 0, 0, 0}},      // empty
    };
    for (const RectCase& c : cases) {
        const View view = view_at(step_of(c.zoom), c.scroll, {20000, 20000}, {200, 200});
        const SDL_Rect got = view.to_window(c.picture);
        EXPECT_TRUE(got.x == c.window.x && got.y == c.window.y && got.w == c.window.w && got.h == c.window.h)
            << zoom_text(c.zoom) << " got " << got.x << "," << got.y << " " << got.w << "x" << got.h;
    }
}

// Both ways at every step and at scroll offsets at the start, in the middle,
// at the far end and centred: every window pixel on the picture lies in the
// window rectangle of the picture pixel it maps to, and every window pixel of
// a picture pixel maps back to it (below 100 %, to the first pixel of the
// square it averages).
TEST(View, TransformsAgreeBothWaysAtEveryStepAndOffset) {
    const std::vector<SDL_Point> pictures = {{1000, 800}, {33, 21}};
    for (const SDL_Point picture : pictures) {
        for (int step = 0; step < int(View::kSteps.size()); ++step) {
            const SDL_Point zoomed = View::zoomed_size(picture.x, picture.y, step);
            const std::vector<SDL_Point> scrolls = {
                {0, 0}, {zoomed.x / 2 + 1, zoomed.y / 3}, {zoomed.x, zoomed.y}, {-50, -50}};
            for (const SDL_Point scroll : scrolls) {
                const View view = view_at(step, scroll, picture);
                const Zoom z = view.zoom();
                SCOPED_TRACE(zoom_text(z) + " picture " + std::to_string(picture.x) + " scroll " +
                             std::to_string(view.scroll().x) + "," + std::to_string(view.scroll().y));
                const SDL_Rect shown = view.picture_in_window();
                for (int y = 0; y < view.window_size().y; ++y) {
                    for (int x = 0; x < view.window_size().x; ++x) {
                        const SDL_Point p = view.to_picture({x, y});
                        const bool on = p.x >= 0 && p.y >= 0 && p.x < picture.x && p.y < picture.y;
                        ASSERT_EQ(on, contains(shown, {x, y})) << x << "," << y;
                        if (!on) continue;
                        ASSERT_EQ(p.x % z.den, 0);
                        ASSERT_TRUE(contains(view.to_window({p.x, p.y, 1, 1}), {x, y})) << x << "," << y;
                    }
                }
                const SDL_Point first = view.to_picture({0, 0});
                const SDL_Point last = view.to_picture({view.window_size().x - 1, view.window_size().y - 1});
                for (int py = std::max(first.y, 0); py <= std::min(last.y, picture.y - 1); ++py) {
                    for (int px = std::max(first.x, 0); px <= std::min(last.x, picture.x - 1); ++px) {
                        const SDL_Rect r = view.to_window({px, py, 1, 1});
                        ASSERT_GT(r.w * r.h, 0) << px << "," << py;
                        ASSERT_LE(r.w, z.num);
                        for (const SDL_Point corner : {SDL_Point{r.x, r.y}, SDL_Point{r.x + r.w - 1, r.y + r.h - 1}}) {
                            const SDL_Point back = view.to_picture(corner);
                            ASSERT_EQ(back.x, px / z.den * z.den) << px << "," << py;
                            ASSERT_EQ(back.y, py / z.den * z.den) << px << "," << py;
                        }
                    }
                }
            }
        }
    }
}

TEST(View, KeepsThePictureInSightAndCentresItWhenSmaller) {
    View view(100, 50, 60, 80);
    EXPECT_EQ(view.scroll().x, 0);
    EXPECT_EQ(view.scroll().y, -15);
    view.scroll_by(1000, 1000);
    EXPECT_EQ(view.scroll().x, 40);
    EXPECT_EQ(view.scroll().y, -15);
    view.scroll_by(-1000, 0);
    EXPECT_EQ(view.scroll().x, 0);
    // Growing the window past the picture centres it; an odd margin puts the
    // extra pixel right of it.
    view.scroll_by(25, 0);
    view.resize_window(131, 80);
    EXPECT_EQ(view.scroll().x, -15);
    EXPECT_EQ(view.picture_in_window().x, 15);
    EXPECT_EQ(view.picture_in_window().w, 100);
}

TEST(View, ScrollsTheMarginPastEachEdgeWhereThePanelFloats) {
    struct Case {
        const char* what;
        SDL_Point picture, window;
        int margin;
        SDL_Point asked, scroll;
    };
    const Case cases[] = {
        {"no margin: within the edges", {1000, 800}, {300, 200}, 0, {-1000, 5000}, {0, 600}},
        {"past the top-left", {1000, 800}, {300, 200}, 50, {-1000, -1000}, {-50, -50}},
        {"past the bottom-right", {1000, 800}, {300, 200}, 50, {5000, 5000}, {750, 650}},
        {"inside, as asked", {1000, 800}, {300, 200}, 50, {-20, 640}, {-20, 640}},
        // smaller than the window: centred until the margin reaches past the space left
        {"a small picture stays centred", {40, 40}, {100, 100}, 20, {0, -100}, {-30, -30}},
        {"a small picture moves as far as the margin", {40, 40}, {100, 100}, 50, {0, -100}, {-10, -50}},
        {"one axis over, one under", {1000, 40}, {300, 100}, 20, {-100, 100}, {-20, -30}},
    };
    for (const Case& c : cases) {
        View view(c.picture.x, c.picture.y, c.window.x, c.window.y);
        view.set_margin({c.margin, c.margin});
        view.scroll_to(c.asked);
        EXPECT_EQ(view.scroll().x, c.scroll.x) << c.what;
        EXPECT_EQ(view.scroll().y, c.scroll.y) << c.what;
    }
    // Taking the margin away brings the picture back within its edges; fit shows it from its home.
    View view(1000, 800, 300, 200);
    view.set_margin({50, 50});
    view.scroll_to({-50, 700});
    EXPECT_TRUE(view.set_margin({0, 0}));
    EXPECT_EQ(view.scroll().x, 0);
    EXPECT_EQ(view.scroll().y, 600);
    view.set_margin({50, 50});
    view.scroll_to({-50, -50});
    view.fit();
    const SDL_Rect shown = view.picture_in_window();
    EXPECT_EQ(shown.x, (300 - shown.w) / 2);
    EXPECT_EQ(shown.y, (200 - shown.h) / 2);
}

TEST(View, ZoomKeepsThePicturePointUnderTheAnchor) {
    std::mt19937 random(25);
    for (int from = 0; from < int(View::kSteps.size()); ++from) {
        for (int to = 0; to < int(View::kSteps.size()); ++to) {
            // Small enough a window that no step's bounds move the picture.
            View view(16000, 12000, 200, 150);
            view.zoom_to(from, {0, 0});
            const SDL_Point zoomed = view.zoomed_size();
            view.scroll_to({zoomed.x / 2 - 100, zoomed.y / 2 - 75});
            const SDL_Point anchor{int(random() % 200), int(random() % 150)};
            const SDL_Point before = view.to_picture(anchor);
            view.zoom_to(to, anchor);
            const SDL_Point after = view.to_picture(anchor);
            // Within one window pixel of the coarser zoom.
            const int slack = std::max(View::kSteps[std::size_t(from)].den, View::kSteps[std::size_t(to)].den);
            EXPECT_LE(std::abs(after.x - before.x), slack) << from << " -> " << to;
            EXPECT_LE(std::abs(after.y - before.y), slack) << from << " -> " << to;
            if (View::kSteps[std::size_t(from)].den == 1 && View::kSteps[std::size_t(to)].den == 1) {
                EXPECT_EQ(after.x, before.x) << from << " -> " << to;
                EXPECT_EQ(after.y, before.y) << from << " -> " << to;
            }
        }
    }
}

TEST(View, ZoomStopsAtTheEndsAndFitShowsTheWholePicture) {
    View view(4000, 3000, 1900, 1000);
    EXPECT_FALSE(view.zoom_by(-100, {0, 0}) && view.zoom_by(-1, {0, 0}));
    EXPECT_EQ(view.zoom(), (Zoom{1, 16}));
    view.zoom_by(100, {0, 0});
    EXPECT_EQ(view.zoom(), (Zoom{64, 1}));
    EXPECT_TRUE(view.fit());
    EXPECT_EQ(view.zoom(), (Zoom{1, 4}));
    EXPECT_EQ(view.picture_in_window().w, 1000);
    EXPECT_EQ(view.picture_in_window().h, 750);
    EXPECT_EQ(View::fit_step(16, 16, 1900, 1000), step_of({32, 1}));
    EXPECT_EQ(View::fit_step(100000, 10, 100, 100), 0);
}

TEST(View, ZoomTextNamesEveryStep) {
    std::vector<std::string> texts;
    for (const Zoom z : View::kSteps) texts.push_back(zoom_text(z));
    EXPECT_EQ(texts, (std::vector<std::string>{"6.25 %", "12.5 %", "25 %", "50 %", "100 %", "200 %", "300 %", "400 %",
                                               "600 %", "800 %", "1200 %", "1600 %", "3200 %", "6400 %"}));
}

}  // namespace
}  // namespace vorlapad
