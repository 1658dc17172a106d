// Undo and redo that keep only what changed: exactness against full copies in
// both modes, the memory budget, and clearing.
#include "canvas_support.h"

#include "model/undo_history.h"

#include <SDL.h>

#include <cstring>
#include <new>

namespace vorlapad {
namespace {

using namespace testing_support;

SDL_Point random_point(std::mt19937& random, SDL_Rect area) {
    return {std::uniform_int_distribution<int>(area.x, area.x + area.w - 1)(random),
            std::uniform_int_distribution<int>(area.y, area.y + area.h - 1)(random)};
}

// Random pen, colour and button; the press is always on the picture, later
// points may leave it.
void push_random_stroke(Canvas& canvas, std::mt19937& random, SDL_Rect inside, SDL_Rect area) {
    canvas.sheet().set_pen_size(std::uniform_int_distribution<int>(1, 12)(random));
    canvas.sheet().set_pen_colour({std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())});
    const Uint8 button = random() % 3 == 0 ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
    std::vector<SDL_Point> path(random() % 8);
    for (auto& p : path) p = random_point(random, area);
    push_stroke(button, random_point(random, inside), path);
}

struct HistoryCase {
    const char* what;
    bool grid;
    std::size_t step_budget;  // bytes beyond the base copy
};

void PrintTo(const HistoryCase& c, std::ostream* out) { *out << c.what; }

class CanvasRandomHistory : public ::testing::TestWithParam<HistoryCase> {};

// Strokes, clears, undos (some in the middle of a stroke) and redos, checked
// against full copies of what the user saw; a small budget drops old steps.
TEST_P(CanvasRandomHistory, EveryStepBackAndForthShowsTheRecordedPictureExactly) {
    const auto& c = GetParam();
    CanvasParams params;
    params.width = 160;
    params.height = 120;
    params.bg = {90, 120, 150};
    params.grid = c.grid;
    params.cell = 4;
    const std::size_t base = c.grid ? 40 * 30 * 3 : 160 * 120 * 4;
    params.hooks.undo_budget = base + c.step_budget;
    auto canvas = make_canvas(params);
    Sheet& sheet = canvas->sheet();
    std::mt19937 random(20261215);
    const SDL_Rect inside{0, 0, 160, 120};
    const SDL_Rect area{-20, -20, 200, 160};

    const auto seen = [&] {
        canvas->pass();
        if (c.grid) sheet.repaint_cells();
        return all_bytes(sheet.surface());
    };
    // What the user saw after each step, oldest first, and the steps that can be redone.
    std::vector<std::vector<std::uint8_t>> kept{seen()}, undone;
    const auto expect_lines = [](const std::vector<std::string>& lines, bool acted, const char* line, int step) {
        EXPECT_EQ(lines, acted ? std::vector<std::string>{line} : std::vector<std::string>{}) << "step " << step;
    };
    int undos = 0, redos = 0, dropped = 0;
    for (int step = 0; step < 300; ++step) {
        const auto choice = random() % 20;
        if (choice < 8) {
            push_random_stroke(*canvas, random, inside, area);
            kept.push_back(seen());
            undone.clear();
        } else if (choice < 9) {
            sheet.clear();
            kept.push_back(seen());
            undone.clear();
        } else if (choice < 14) {
            push_ctrl_z();
            const auto lines = printed_lines([&] { seen(); });
            expect_lines(lines, kept.size() > 1, "Undo operation successful", step);
            if (kept.size() > 1) {
                undone.push_back(std::move(kept.back()));
                kept.pop_back();
                ++undos;
            }
        } else if (choice < 18) {
            push_key(random() % 2 ? SDLK_y : SDLK_z,
                     random() % 2 ? KMOD_LCTRL | KMOD_LSHIFT : KMOD_RCTRL | KMOD_RSHIFT);
            const auto lines = printed_lines([&] { seen(); });
            expect_lines(lines, !undone.empty(), "Redo operation successful", step);
            if (!undone.empty()) {
                kept.push_back(std::move(undone.back()));
                undone.pop_back();
                ++redos;
            }
        } else {
            // Ctrl+Z in the middle of a stroke drops the unfinished part too.
            sheet.set_pen_colour({250, 0, 0});
            push_button(true, SDL_BUTTON_LEFT, 30, 30);
            push_motion(90, 60);
            push_ctrl_z();
            printed_lines([&] { seen(); });
            if (kept.size() > 1) {
                undone.push_back(std::move(kept.back()));
                kept.pop_back();
                ++undos;
                ASSERT_EQ(seen(), kept.back()) << "step " << step;
            }
            push_motion(100, 10);
            push_button(false, SDL_BUTTON_LEFT, 100, 10);
            kept.push_back(seen());
            undone.clear();
        }
        ASSERT_EQ(all_bytes(sheet.surface()), kept.back()) << "step " << step;
        ASSERT_LE(sheet.history().bytes_used(), sheet.history().budget()) << "step " << step;
        // The budget drops the oldest steps: the kept copies follow, and the
        // walks below show whether the right ones went.
        while (kept.size() > sheet.history().states()) {
            kept.erase(kept.begin());
            ++dropped;
        }
        while (undone.size() > sheet.history().redo_steps()) {
            undone.erase(undone.begin());
            ++dropped;
        }
        ASSERT_EQ(kept.size(), sheet.history().states()) << "step " << step;
        ASSERT_EQ(undone.size(), sheet.history().redo_steps()) << "step " << step;
    }
    EXPECT_GT(undos, 20);
    EXPECT_GT(redos, 10);
    EXPECT_GT(dropped, 0) << "the budget should have dropped steps";

    // All the way back, then all the way forth again.
    while (kept.size() > 1) {
        printed_lines([&] {
            push_ctrl_z();
            canvas->pass();
        });
        undone.push_back(std::move(kept.back()));
        kept.pop_back();
        ASSERT_EQ(seen(), kept.back());
    }
    while (!undone.empty()) {
        printed_lines([&] {
            push_key(SDLK_y, KMOD_LCTRL);
            canvas->pass();
        });
        ASSERT_EQ(seen(), undone.back());
        undone.pop_back();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CanvasRandomHistory,
                         ::testing::Values(HistoryCase{"freehand", false, 160 * 1024},
                                           HistoryCase{"grid", true, 12 * 1024}));

TEST(CanvasUndo, BudgetDropsTheOldestStepsAndKeepsTheNewestExact) {
    // Small enough that strokes in one corner outgrow two whole pictures.
    const std::size_t base = std::size_t(640) * 480 * 4;
    CanvasParams params;
    params.width = 640;
    params.height = 480;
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
        canvas->pass();
        kept.push_back(region_bytes(canvas->sheet().surface(), corner));
        ASSERT_LE(canvas->sheet().history().bytes_used(), canvas->sheet().history().budget()) << "stroke " << stroke;
        most_states = std::max(most_states, canvas->sheet().history().states());
    }
    const std::size_t states = canvas->sheet().history().states();
    ASSERT_GE(states, 2u) << "the newest step always fits this budget";
    ASSERT_LT(states, kept.size()) << "the budget must have dropped steps";

    // Undo reaches back exactly as far as the kept steps go: the oldest were dropped.
    for (std::size_t k = 1; k < states; ++k) {
        printed_lines([&] {
            push_ctrl_z();
            canvas->pass();
        });
        ASSERT_EQ(region_bytes(canvas->sheet().surface(), corner), kept[kept.size() - 1 - k]) << "undo " << k;
    }
    EXPECT_TRUE(printed_lines([&] {
                    push_ctrl_z();
                    canvas->pass();
                }).empty());
    EXPECT_EQ(region_bytes(canvas->sheet().surface(), corner), kept[kept.size() - states]);
    EXPECT_LE(changed_bounds(canvas->sheet().surface(), params.bg).w, corner.w);
}

TEST(CanvasUndo, ClearIsAStepThatUndoAndRedoCross) {
    auto canvas = make_canvas();
    push_stroke(SDL_BUTTON_LEFT, {5, 5}, {{40, 30}});
    canvas->pass();
    const auto drawn = all_bytes(canvas->sheet().surface());
    canvas->sheet().clear();
    const auto cleared = all_bytes(canvas->sheet().surface());
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), {255, 255, 255}).w, 0);

    push_ctrl_z();
    EXPECT_EQ(printed_lines([&] { canvas->pass(); }), std::vector<std::string>{"Undo operation successful"});
    EXPECT_EQ(all_bytes(canvas->sheet().surface()), drawn);
    push_key(SDLK_y, KMOD_LCTRL);
    EXPECT_EQ(printed_lines([&] { canvas->pass(); }), std::vector<std::string>{"Redo operation successful"});
    EXPECT_EQ(all_bytes(canvas->sheet().surface()), cleared);
    push_key(SDLK_y, KMOD_LCTRL);
    EXPECT_TRUE(printed_lines([&] { canvas->pass(); }).empty()) << "nothing left to redo";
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

// However small the budget asked for, two whole-picture steps (two Clears)
// stay undoable, and the step just recorded is never the one dropped.
TEST(UndoHistory, ABudgetBelowThePictureStillKeepsTwoWholeSteps) {
    OffscreenSurface s;
    UndoHistory history(100);
    history.reset(s.surface.get());
    const Uint32 fills[] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    for (Uint32 fill : fills) {
        s.fill({0, 0, 40, 30}, fill);
        history.record(s.surface.get(), SDL_Rect{0, 0, 40, 30});
        EXPECT_GE(history.states(), 2u) << "the newest step is kept";
        EXPECT_LE(history.bytes_used(), history.budget());
    }
    EXPECT_EQ(history.states(), 3u) << "the oldest whole step went";
    EXPECT_GE(history.budget(), 3u * 40u * 30u * 4u);
    EXPECT_TRUE(history.undo(s.surface.get()));
    EXPECT_EQ(pixel_at(s.surface.get(), 39, 29), (Rgb{0, 255, 0}));
    EXPECT_TRUE(history.undo(s.surface.get()));
    EXPECT_EQ(pixel_at(s.surface.get(), 0, 0), (Rgb{0, 0, 255}));
    s.fill({10, 10, 5, 5}, 0xFFFF0000);  // never recorded
    EXPECT_FALSE(history.undo(s.surface.get()));
    EXPECT_EQ(pixel_at(s.surface.get(), 10, 10), (Rgb{255, 0, 0})) << "a refused undo changes nothing";
}

// The base is kept in 64 x 64 tiles, one colour kept as that colour: changes
// across tile borders, in the cut tiles at the edges, over tiles of one colour
// and of many, and a whole-plane step, on surface pixels and on cells (3 bytes
// a pixel) in rows longer than the pixels. Every state comes back exactly.
TEST(UndoHistory, ChangesAcrossTilesComeBackExactlyOnBothPlanes) {
    for (const int bytes_per_pixel : {4, 3}) {
        SCOPED_TRACE(std::to_string(bytes_per_pixel) + " bytes a pixel");
        constexpr int kWidth = 150, kHeight = 70;  // tiles of 64, 64, 22 by 64, 6
        const std::size_t pitch = std::size_t(kWidth) * bytes_per_pixel + 8;
        std::vector<std::uint8_t> bytes(pitch * kHeight, 0x40);
        const PixelPlane plane{bytes.data(), kWidth, kHeight, bytes_per_pixel, pitch};
        std::mt19937 random(7);
        const auto paint = [&](SDL_Rect rect, bool noise) {
            const std::uint8_t value = std::uint8_t(random());
            for (int y = rect.y; y < rect.y + rect.h; ++y)
                for (int x = 0; x < rect.w * bytes_per_pixel; ++x)
                    plane.at(rect.x, y)[x] = noise ? std::uint8_t(random()) : value;
        };
        const auto pixels = [&] {
            std::vector<std::uint8_t> rows;
            for (int y = 0; y < kHeight; ++y) rows.insert(rows.end(), plane.at(0, y), plane.at(kWidth, y));
            return rows;
        };
        paint({70, 10, 20, 20}, true);  // one tile of many colours at the start, the rest of one
        UndoHistory history;
        history.reset(plane);
        EXPECT_EQ(history.bytes_used(), std::size_t(kWidth) * kHeight * bytes_per_pixel) << "counted as a flat copy";
        const struct {
            SDL_Rect rect;
            bool noise;
        } changes[] = {
            {{60, 60, 10, 10}, true},    // the corner of four tiles
            {{140, 66, 10, 4}, false},   // the cut corner tile
            {{0, 0, 150, 70}, false},    // the whole plane, one colour
            {{63, 0, 2, 70}, true},      // down a tile border
            {{0, 0, 150, 70}, true},     // the whole plane, many colours
            {{100, 20, 60, 60}, false},  // past the plane's corner
        };
        std::vector<std::vector<std::uint8_t>> states{pixels()};
        for (const auto& change : changes) {
            paint(rect_intersection(change.rect, {0, 0, kWidth, kHeight}), change.noise);
            history.record(plane, change.rect);
            states.push_back(pixels());
        }
        for (std::size_t back = states.size() - 1; back > 0; --back) {
            // A stroke in progress is dropped with the undo.
            paint({20, 30, 50, 10}, true);
            ASSERT_TRUE(history.undo(plane, SDL_Rect{20, 30, 50, 10}));
            ASSERT_EQ(pixels(), states[back - 1]) << "undone to state " << back - 1;
        }
        EXPECT_FALSE(history.undo(plane, kNoRect));
        for (std::size_t forth = 1; forth < states.size(); ++forth) {
            ASSERT_TRUE(history.redo(plane, kNoRect));
            ASSERT_EQ(pixels(), states[forth]) << "redone to state " << forth;
        }
    }
}

// The base keeps pixels only for tiles of more than one colour: a line
// across a blank plane costs the tiles it crosses, not its rectangle's, and
// they go again once undone or painted back. Undo and redo stay exact, and a
// step that needs tiles the memory cannot give changes nothing.
TEST(UndoHistory, TheBaseHoldsOnlyTilesOfManyColours) {
    for (const int bytes_per_pixel : {4, 3}) {
        SCOPED_TRACE(std::to_string(bytes_per_pixel) + " bytes a pixel");
        constexpr int kWidth = 1100, kHeight = 600;
        const std::size_t pitch = std::size_t(kWidth) * bytes_per_pixel;
        std::vector<std::uint8_t> bytes(pitch * kHeight, 0x40), blank = bytes;
        const PixelPlane plane{bytes.data(), kWidth, kHeight, bytes_per_pixel, pitch};
        const auto line = [&](std::uint8_t value) {
            for (int x = 10; x < 1010; ++x)
                for (int y = 10 + x / 2; y < 13 + x / 2; ++y)
                    std::memset(plane.at(x, y), value + (x & 1), std::size_t(bytes_per_pixel));
        };
        // What the base must hold: the tiles of the plane not of one colour.
        const auto tiles_of_many_colours = [&] {
            std::size_t held = 0;
            for (int top = 0; top < kHeight; top += TiledCopy::kTile)
                for (int left = 0; left < kWidth; left += TiledCopy::kTile) {
                    const SDL_Rect tile =
                        rect_intersection({left, top, TiledCopy::kTile, TiledCopy::kTile}, {0, 0, kWidth, kHeight});
                    bool many = false;
                    for (int y = tile.y; y < tile.y + tile.h && !many; ++y)
                        many = std::memcmp(plane.at(tile.x, y), plane.at(0, kHeight - 1),
                                           std::size_t(tile.w) * bytes_per_pixel) != 0;
                    if (many) held += std::size_t(tile.w) * tile.h * bytes_per_pixel;
                }
            return held;
        };
        UndoHistory history;
        history.reset(plane);
        const SDL_Rect stroke{10, 10, 1000, 510};
        line(0xA0);
        const std::vector<std::uint8_t> drawn = bytes;
        history.record(plane, stroke);
        const std::size_t crossed = tiles_of_many_colours();
        EXPECT_EQ(history.base_held_bytes(), crossed);
        EXPECT_LT(crossed * 4, std::size_t(stroke.w) * stroke.h * bytes_per_pixel) << "a thin line";

        set_buffer_allocation_probe([](std::size_t) { return false; });
        line(0x10);  // a stroke in progress, dropped by the undo
        const std::optional<SDL_Rect> undone = history.undo(plane, stroke);
        EXPECT_TRUE(undone.has_value()) << "back to blank tiles needs no memory";
        EXPECT_TRUE(bytes == blank);
        EXPECT_EQ(history.base_held_bytes(), 0u);
        EXPECT_THROW(history.redo(plane, kNoRect), std::bad_alloc);
        EXPECT_TRUE(bytes == blank) << "a redo without memory changes nothing";
        set_buffer_allocation_probe(nullptr);

        ASSERT_TRUE(history.redo(plane, kNoRect));
        EXPECT_TRUE(bytes == drawn);
        EXPECT_EQ(history.base_held_bytes(), crossed);
        std::memcpy(bytes.data(), blank.data(), bytes.size());  // painted back over
        history.record(plane, stroke);
        EXPECT_EQ(history.base_held_bytes(), 0u);
        ASSERT_TRUE(history.undo(plane, kNoRect));
        EXPECT_TRUE(bytes == drawn);
        ASSERT_TRUE(history.undo(plane, kNoRect));
        EXPECT_TRUE(bytes == blank);
    }
}

// A large budget is not cut down: it is only ever raised for the picture.
TEST(UndoHistory, TheBudgetAskedForHoldsWhenItIsLarger) {
    OffscreenSurface s;
    UndoHistory history(1 << 20);
    history.reset(s.surface.get());
    EXPECT_EQ(history.budget(), std::size_t(1) << 20);
}

}  // namespace
}  // namespace vorlapad
