// What the window shows after every pass of a random session equals a full
// repaint of the picture, in both modes: presenting only what changed must
// never leave a stale pixel, in the window or in the picture an export writes.
#include "canvas_support.h"

#include <SDL.h>

#include <random>
#include <sstream>

namespace vorlapad {
namespace {

using namespace testing_support;

struct Session {
    const char* what;
    bool grid;
    int cell;
    std::uint32_t seed;
};

void PrintTo(const Session& s, std::ostream* out) { *out << s.what; }

class CanvasPresents : public ::testing::TestWithParam<Session> {};

Uint8 random_button(std::mt19937& random) {
    const unsigned pick = random() % 8;
    return pick < 5 ? SDL_BUTTON_LEFT : pick < 7 ? SDL_BUTTON_RIGHT : SDL_BUTTON_MIDDLE;
}

TEST_P(CanvasPresents, ARandomSessionShowsExactlyAFullRepaint) {
    const Session& session = GetParam();
    CanvasParams params;
    params.width = 61;  // with cell 8: 7 x 5 whole cells and both strips
    params.height = 43;
    params.bg = {250, 245, 240};
    params.grid = session.grid;
    params.cell = session.cell;
    params.grid_colour = {0, 90, 200};
    auto canvas = make_canvas(params);
    SDL_Surface* window = canvas->window_surface();
    const SDL_Rect all{0, 0, params.width, params.height};

    // The full repaint of grid mode: the picture filled at the start and at
    // every clear, every cell and, while shown, every grid line each pass.
    SurfacePtr full(SDL_CreateRGBSurfaceWithFormat(0, params.width, params.height, 32, SDL_PIXELFORMAT_RGB888));
    fill_surface(full.get(), params.bg);

    std::mt19937 random(session.seed);
    auto point = [&] {
        // A little beyond the edges too, where stamps are clipped and no cell lies.
        return SDL_Point{int(random() % (params.width + 10)) - 5, int(random() % (params.height + 10)) - 5};
    };
    std::ostringstream done;  // the session so far, for a failure
    Uint8 held = 0;           // the button of a stroke in progress
    for (int step = 0; step < 400; ++step) {
        const unsigned op = random() % 20;
        if (op < 9) {  // a stroke, or more of one; sometimes left open across passes
            if (!held) {
                held = random_button(random);
                const SDL_Point at = point();
                push_button(true, held, at.x, at.y);
                done << "press " << int(held) << " (" << at.x << "," << at.y << "); ";
            }
            for (unsigned k = random() % 6; k > 0; --k) {
                const SDL_Point at = point();
                push_motion(at.x, at.y);
                done << "move (" << at.x << "," << at.y << "); ";
            }
            if (random() % 3 == 0) {
                push_button(false, held, 0, 0);
                done << "release; ";
                held = 0;
            }
        } else if (op < 11) {
            const bool back = random() % 3 != 0;
            push_key(back ? SDLK_z : SDLK_y, KMOD_LCTRL);
            done << (back ? "ctrl+z; " : "ctrl+y; ");
        } else if (op < 12) {
            canvas->with_sheet([](Sheet& sheet) { sheet.clear(); });
            fill_surface(full.get(), params.bg);
            done << "clear; ";
        } else if (op < 14) {
            canvas->with_sheet([](Sheet& sheet) { sheet.toggle_grid(); });
            done << "toggle grid; ";
        } else if (op < 16) {
            const Rgb colour{std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())};
            const int size = 1 + int(random() % 12);
            canvas->with_sheet([&](Sheet& sheet) {
                sheet.set_pen_colour(colour);
                sheet.set_pen_size(size);
            });
            done << "pen " << size << "; ";
        } else if (op < 17) {
            SDL_Event expose{};
            expose.type = SDL_WINDOWEVENT;
            expose.window.event = SDL_WINDOWEVENT_EXPOSED;
            expose.window.windowID = canvas->window_id();
            SDL_PushEvent(&expose);
            done << "expose; ";
        }  // else a pass with nothing new, as a wake-up gives
        canvas->pass();
        done << "pass " << step << "; ";

        const Sheet& sheet = canvas->sheet();
        if (session.grid) {
            paint_cells(full.get(), sheet.cells(), params.cell);
            if (sheet.grid_visible()) draw_grid_lines(full.get(), params.cell, params.grid_colour);
            ASSERT_EQ(all_bytes(sheet.surface()), all_bytes(full.get()))
                << "the picture differs from a full repaint after: " << done.str();
        }
        // In freehand mode the picture is its own full repaint.
        ASSERT_EQ(region_bytes(window, all), all_bytes(sheet.surface()))
            << "the window differs from the picture after: " << done.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CanvasPresents,
                         ::testing::Values(Session{"freehand", false, 1, 7}, Session{"freehand again", false, 1, 2026},
                                           Session{"grid of 8", true, 8, 11}, Session{"grid of 1", true, 1, 12},
                                           Session{"grid of 13", true, 13, 13}));

}  // namespace
}  // namespace vorlapad
