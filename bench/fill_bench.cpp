// The fill at the sizes a person meets, up to the largest picture allowed:
// the span fill alone, and a click of the Fill tool on the picture model
// (fill, repaint of the cells, the undo step).
#include "model/sheet.h"
#include "raster/raster.h"
#include "tools/toolbox.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace vorlapad {
namespace {

const Rgb kColours[2] = {{200, 30, 30}, {30, 30, 200}};

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Walls one pixel wide every other column, open at the bottom and the top in
// turn: the region turns back at every wall, the most leaks for the stack.
void draw_serpent(SDL_Surface* surface) {
    for (int x = 1; x < surface->w; x += 2) {
        const int gap = (x / 2) % 2 == 0 ? surface->h - 1 : 0;
        SDL_Rect wall{x, gap == 0 ? 1 : 0, 1, surface->h - 1};
        SDL_FillRect(surface, &wall, 0);
    }
}

// Dots every other pixel of every other row: each row of dots is as many
// runs as it has dots, the most runs a fill must keep for later.
void draw_dots(SDL_Surface* surface) {
    for (int y = 1; y < surface->h; y += 2)
        for (int x = 1; x < surface->w; x += 2) {
            SDL_Rect dot{x, y, 1, 1};
            SDL_FillRect(surface, &dot, 0);
        }
}

// Args: width, height, pattern (0: one colour, 1: serpent, 2: dots). The counter
// extra_MiB is the growth of the process's peak memory over the fills, the
// picture already counted.
void BM_FloodFill(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888));
    if (!surface) {
        state.SkipWithError("no memory for the picture");
        return;
    }
    fill_rect(surface.get(), SDL_Rect{0, 0, width, height}, {255, 255, 255});
    if (state.range(2) == 1) draw_serpent(surface.get());
    if (state.range(2) == 2) draw_dots(surface.get());
    const long before = peak_rss_kib();
    int turn = 0;
    for (auto _ : state) {
        const SDL_Rect changed = flood_fill(surface.get(), SDL_Point{0, 0}, kColours[turn]);
        benchmark::DoNotOptimize(changed);
        turn ^= 1;
    }
    state.counters["extra_MiB"] = double(peak_rss_kib() - before) / 1024.0;
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
}
BENCHMARK(BM_FloodFill)
    ->ArgNames({"w", "h", "pattern"})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Args({3840, 2160, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodFill)
    ->ArgNames({"w", "h", "pattern"})
    ->Args({Sheet::kMaxSide, Sheet::kMaxSide, 0})
    ->Args({Sheet::kMaxSide, Sheet::kMaxSide, 1})
    ->Args({Sheet::kMaxSide, 4096, 2})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A click of the Fill tool that fills the whole 3840 x 2160 picture, as the
// frame loop handles it: the press fills, the cells are repainted, the
// release records the undo step. Args: grid mode, cell size, undo step timed
// (0: what the press shows; 1: the whole click).
void BM_FillClick(benchmark::State& state) {
    CanvasSettings settings{"bench", 3840, 2160};
    settings.grid_mode = state.range(0) != 0;
    settings.cell_size = int(state.range(1));
    const bool with_undo = state.range(2) != 0;
    const auto owned = Sheet::create(settings).value();
    Sheet& sheet = *owned;
    Toolbox tools(sheet);
    tools.choose(tool_named("fill"));
    int turn = 0;
    for (auto _ : state) {
        sheet.set_pen_colour(kColours[turn]);
        tools.press({5, 5}, Button::Left);
        sheet.repaint_cells();
        benchmark::DoNotOptimize(sheet.take_damage());
        if (!with_undo) state.PauseTiming();
        tools.release(Button::Left);
        if (!with_undo) state.ResumeTiming();
        turn ^= 1;
    }
}
BENCHMARK(BM_FillClick)
    ->ArgNames({"grid", "cell", "undo"})
    ->ArgsProduct({{0}, {1}, {0, 1}})
    ->ArgsProduct({{1}, {1, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlapad
