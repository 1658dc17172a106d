// Undo that keeps only what changed: exactness against full copies, the
// memory budget, and clearing.
#include "canvas_support.h"

#include "canvas/undo_history.h"

#include <SDL.h>

namespace vorlapad {
namespace {

using namespace testing_support;

SDL_Point random_point(std::mt19937& random, SDL_Rect area) {
    return {std::uniform_int_distribution<int>(area.x, area.x + area.w - 1)(random),
            std::uniform_int_distribution<int>(area.y, area.y + area.h - 1)(random)};
}

// Random pen, colour and button; some strokes leave the window, some use the
// middle button and change nothing.
void push_random_stroke(Canvas& canvas, std::mt19937& random, SDL_Rect area) {
    canvas.sheet().set_pen_size(std::uniform_int_distribution<int>(1, 12)(random));
    canvas.sheet().set_pen_colour({std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())});
    const Uint8 buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
    const Uint8 button = buttons[random() % 4];
    std::vector<SDL_Point> path(random() % 8);
    for (auto& p : path) p = random_point(random, area);
    push_stroke(button, random_point(random, area), path);
}

TEST(CanvasUndo, RandomStrokesAndUndosRestoreEveryRecordedPictureExactly) {
    CanvasParams params;
    params.width = 160;
    params.height = 120;
    params.bg = {90, 120, 150};
    auto canvas = make_canvas(params);
    std::mt19937 random(20261215);
    const SDL_Rect area{-20, -20, 200, 160};

    // What the user saw after each release, oldest first.
    std::vector<std::vector<std::uint8_t>> kept{all_bytes(canvas->sheet().surface())};
    int undos = 0;
    for (int step = 0; step < 120; ++step) {
        const auto choice = random() % 10;
        if (choice < 6) {
            push_random_stroke(*canvas, random, area);
            canvas->handle_events();
            kept.push_back(all_bytes(canvas->sheet().surface()));
        } else if (choice < 9) {
            push_ctrl_z();
            const auto lines = printed_lines([&] { canvas->handle_events(); });
            if (kept.size() > 1) {
                kept.pop_back();
                ++undos;
                EXPECT_EQ(lines, std::vector<std::string>{"Undo operation successful"}) << "step " << step;
            } else {
                EXPECT_TRUE(lines.empty()) << "step " << step;
            }
            ASSERT_EQ(all_bytes(canvas->sheet().surface()), kept.back()) << "step " << step;
        } else {
            // Ctrl+Z in the middle of a stroke drops the unfinished part too.
            canvas->sheet().set_pen_colour({250, 0, 0});
            push_button(true, SDL_BUTTON_LEFT, 30, 30);
            push_motion(90, 60);
            push_ctrl_z();
            printed_lines([&] { canvas->handle_events(); });
            if (kept.size() > 1) {
                kept.pop_back();
                ++undos;
                ASSERT_EQ(all_bytes(canvas->sheet().surface()), kept.back()) << "step " << step;
            }
            push_motion(100, 10);
            push_button(false, SDL_BUTTON_LEFT, 100, 10);
            canvas->handle_events();
            kept.push_back(all_bytes(canvas->sheet().surface()));
        }
        ASSERT_EQ(canvas->sheet().history().states(), kept.size()) << "step " << step;
    }
    EXPECT_GT(undos, 20);
    while (kept.size() > 1) {
        kept.pop_back();
        printed_lines([&] { canvas->undo(); });
        ASSERT_EQ(all_bytes(canvas->sheet().surface()), kept.back());
    }
}

TEST(CanvasUndo, BudgetDropsTheOldestStepsAndKeepsTheNewestExact) {
    const std::size_t base = std::size_t(3840) * 2160 * 4;
    CanvasParams params;
    params.width = 3840;
    params.height = 2160;
    params.hooks.undo_budget = base + 300 * 1024;
    auto canvas = make_canvas(params);
    ASSERT_EQ(canvas->sheet().surface()->format->BytesPerPixel, 4);
    std::mt19937 random(7);
    // Strokes stay in one corner so that the test can keep that corner after each release.
    const SDL_Rect corner{0, 0, 400, 400};
    const SDL_Rect area{20, 20, 340, 340};

    std::vector<std::vector<std::uint8_t>> kept{region_bytes(canvas->sheet().surface(), corner)};
    std::size_t most_states = 0;
    for (int stroke = 0; stroke < 40; ++stroke) {
        canvas->sheet().set_pen_size(20);
        canvas->sheet().set_pen_colour({std::uint8_t(stroke * 6), 80, std::uint8_t(255 - stroke * 6)});
        push_stroke(SDL_BUTTON_LEFT, random_point(random, area),
                    {random_point(random, area), random_point(random, area)});
        canvas->handle_events();
        kept.push_back(region_bytes(canvas->sheet().surface(), corner));
        ASSERT_LE(canvas->sheet().history().bytes_used(), canvas->sheet().history().budget()) << "stroke " << stroke;
        most_states = std::max(most_states, canvas->sheet().history().states());
    }
    const std::size_t states = canvas->sheet().history().states();
    ASSERT_GE(states, 2u) << "the newest step always fits this budget";
    ASSERT_LT(states, kept.size()) << "the budget must have dropped steps";

    // Undo reaches back exactly as far as the kept steps go: the oldest were dropped.
    for (std::size_t k = 1; k < states; ++k) {
        printed_lines([&] { canvas->undo(); });
        ASSERT_EQ(region_bytes(canvas->sheet().surface(), corner), kept[kept.size() - 1 - k]) << "undo " << k;
    }
    EXPECT_TRUE(printed_lines([&] { canvas->undo(); }).empty());
    EXPECT_EQ(region_bytes(canvas->sheet().surface(), corner), kept[kept.size() - states]);
    EXPECT_LE(changed_bounds(canvas->sheet().surface(), params.bg).w, corner.w);
}

TEST(CanvasUndo, ClearThenUndoThenStrokesThenUndo) {
    auto canvas = make_canvas();
    push_stroke(SDL_BUTTON_LEFT, {5, 5}, {{40, 30}});
    canvas->handle_events();
    canvas->sheet().clear();
    const auto cleared = all_bytes(canvas->sheet().surface());
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), {255, 255, 255}).w, 0);
    EXPECT_EQ(canvas->sheet().history().bytes_used(), cleared.size()) << "the stroke's step went with the clear";

    push_ctrl_z();
    EXPECT_TRUE(printed_lines([&] { canvas->handle_events(); }).empty()) << "nothing before a clear";
    EXPECT_EQ(all_bytes(canvas->sheet().surface()), cleared);

    push_stroke(SDL_BUTTON_LEFT, {10, 40}, {{50, 10}});
    canvas->handle_events();
    const auto first = all_bytes(canvas->sheet().surface());
    push_stroke(SDL_BUTTON_RIGHT, {20, 20}, {{30, 30}});
    canvas->handle_events();

    push_ctrl_z();
    EXPECT_EQ(printed_lines([&] { canvas->handle_events(); }), std::vector<std::string>{"Undo operation successful"});
    EXPECT_EQ(all_bytes(canvas->sheet().surface()), first);
    push_ctrl_z();
    canvas->handle_events();
    EXPECT_EQ(all_bytes(canvas->sheet().surface()), cleared);
    push_ctrl_z();
    EXPECT_TRUE(printed_lines([&] { canvas->handle_events(); }).empty());
}

// The history on its own, on off-screen surfaces.
struct OffscreenSurface {
    SurfacePtr surface{SDL_CreateRGBSurfaceWithFormat(0, 40, 30, 32, SDL_PIXELFORMAT_ARGB8888)};
    void fill(SDL_Rect r, Uint32 value) { SDL_FillRect(surface.get(), &r, value); }
};

TEST(UndoHistory, AStepKeepsOnlyItsClippedRectangle) {
    OffscreenSurface s;
    UndoHistory history;
    history.reset(s.surface.get());
    const std::size_t base = history.bytes_used();
    EXPECT_EQ(base, 40u * 30u * 4u);

    s.fill({30, 20, 20, 20}, 0xFF00FF00);  // reaches past the corner
    history.record(s.surface.get(), SDL_Rect{30, 20, 20, 20});
    EXPECT_GE(history.bytes_used() - base, 10u * 10u * 4u);
    EXPECT_LT(history.bytes_used() - base, 10u * 10u * 4u + 256u);

    history.record(s.surface.get(), SDL_Rect{0, 0, 0, 0});
    EXPECT_EQ(history.states(), 3u);
    EXPECT_TRUE(history.undo(s.surface.get()));
    EXPECT_TRUE(history.undo(s.surface.get()));
    EXPECT_EQ(changed_bounds(s.surface.get(), {0, 0, 0}).w, 0);
    EXPECT_FALSE(history.undo(s.surface.get()));
}

TEST(UndoHistory, ABudgetBelowTheBaseKeepsOnlyTheNewestState) {
    OffscreenSurface s;
    UndoHistory history(100);
    history.reset(s.surface.get());
    s.fill({0, 0, 5, 5}, 0xFFFF0000);
    history.record(s.surface.get(), SDL_Rect{0, 0, 5, 5});
    EXPECT_EQ(history.states(), 1u);
    s.fill({10, 10, 5, 5}, 0xFFFF0000);  // never recorded
    EXPECT_FALSE(history.undo(s.surface.get()));
    EXPECT_EQ(pixel_at(s.surface.get(), 10, 10), (Rgb{255, 0, 0})) << "a refused undo changes nothing";
}

}  // namespace
}  // namespace vorlapad
