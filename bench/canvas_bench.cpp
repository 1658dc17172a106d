// The canvas on SDL's dummy video driver: plain-pen stamps, drags, grid
// motion bursts, frame-loop passes, undo records and textured stamps.
#include "bench/bench_canvas.h"
#include "bench/noise_brush.h"
#include "canvas/canvas.h"
#include "model/brush_stamp.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cmath>
#include <optional>
#include <random>

namespace vorlapad {
namespace {

// A wandering pointer path with steps of a few pixels, as a quick drag gives.
SDL_Point path_point(int i, int width, int height) {
    const int span = width - 200;
    const int x = 100 + (i * 7) % span;
    const int y = height / 2 + int(std::lround(80 * std::sin(i * 0.05)));
    return {x, y};
}

void BM_CanvasPlainStamp(benchmark::State& state) {
    auto canvas = open_canvas(1920, 1080, false, 1);
    canvas->sheet().set_pen_size(int(state.range(0)));
    int i = 0;
    std::optional<SDL_Point> last;
    canvas->sheet().draw_pen(path_point(i++, 1920, 1080), false, last);
    for (auto _ : state) canvas->sheet().draw_pen(path_point(i++, 1920, 1080), false, last);  // square and joining line
}
BENCHMARK(BM_CanvasPlainStamp)->ArgName("pen")->Arg(4)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_CanvasDrag10(benchmark::State& state) {
    auto canvas = open_canvas(1920, 1080, false, 1);
    int i = 0;
    for (auto _ : state) {
        const SDL_Point start = path_point(i++, 1920, 1080);
        push_mouse(SDL_MOUSEBUTTONDOWN, start);
        for (int k = 0; k < 9; ++k) {
            push_mouse(SDL_MOUSEMOTION, path_point(i++, 1920, 1080));
        }
        push_mouse(SDL_MOUSEBUTTONUP, {0, 0});
        canvas->pass();  // 10 stamps and the undo record of the release
    }
}
BENCHMARK(BM_CanvasDrag10)->Unit(benchmark::kMicrosecond);

void BM_CanvasGridMotionBurst(benchmark::State& state) {
    auto canvas = open_canvas(1920, 1080, true, 4);
    std::mt19937 random(1);
    for (auto _ : state) {
        state.PauseTiming();
        push_mouse(SDL_MOUSEBUTTONDOWN, {10, 10});
        for (int k = 0; k < 1000; ++k) push_mouse(SDL_MOUSEMOTION, {int(random() % 1920), int(random() % 1080)});
        push_mouse(SDL_MOUSEBUTTONUP, {0, 0});
        state.ResumeTiming();
        canvas->pass();
    }
    state.SetItemsProcessed(state.iterations() * 1002);
}
BENCHMARK(BM_CanvasGridMotionBurst)->Unit(benchmark::kMicrosecond);

// One pass of the frame loop after the grid was shown or hidden: every cell
// and line repainted and the whole window presented. Cell 0 means freehand,
// where such a pass has nothing to do: the idle pass.
void BM_CanvasFramePass(benchmark::State& state) {
    const int cell = int(state.range(0));
    auto canvas = open_canvas(1920, 1080, cell > 0, cell);
    canvas->pass();
    for (auto _ : state) {
        if (cell > 0) canvas->sheet().toggle_grid();
        canvas->pass();
    }
}
BENCHMARK(BM_CanvasFramePass)->ArgName("cell")->Arg(1)->Arg(4)->Arg(16)->Arg(0)->Unit(benchmark::kMicrosecond);

// Recording the undo step of a 20-stamp pen-4 stroke on a 3840 x 2160 picture.
void BM_CanvasUndoRecord(benchmark::State& state) {
    auto canvas = open_canvas(3840, 2160, false, 1);
    std::size_t step_bytes = 0;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (canvas->sheet().history().states() > 1000) canvas->sheet().clear();
        std::optional<SDL_Point> last;
        for (int k = 0; k < 20; ++k) canvas->sheet().draw_pen(path_point(i++, 3840, 2160), false, last);
        const std::size_t before = canvas->sheet().history().bytes_used();
        state.ResumeTiming();
        canvas->sheet().record_step();
        benchmark::DoNotOptimize(canvas->sheet().history().bytes_used());
        step_bytes = canvas->sheet().history().bytes_used() - before;
    }
    state.counters["bytes_per_step"] = double(step_bytes);
}
BENCHMARK(BM_CanvasUndoRecord)->Unit(benchmark::kMicrosecond);

// The same step kept as a whole copy of the surface, for comparison.
void BM_CanvasUndoRecordFullCopy(benchmark::State& state) {
    auto canvas = open_canvas(3840, 2160, false, 1);
    SDL_Surface* screen = canvas->sheet().surface();
    for (auto _ : state) {
        SurfacePtr copy(SDL_ConvertSurface(screen, screen->format, 0));
        benchmark::DoNotOptimize(copy.get());
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_step"] = double(std::size_t(screen->pitch) * screen->h);
}
BENCHMARK(BM_CanvasUndoRecordFullCopy)->Unit(benchmark::kMicrosecond);

// A pen-32 stamp of one 256 x 256 noise texture, tinted and rotated; decoding
// the files on every stamp shows what the cache saves.
void BM_CanvasTexturedStamp(benchmark::State& state) {
    const bool caching = state.range(0) != 0;
    NoiseBrush brush(1);
    SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_RGB888));
    BrushStamper stamper(caching);
    stamper.seed(5);
    const brushes::StampSettings settings{brush.directory(), brush.key, 32, {200, 100, 50}, {255, 255, 255}, false};
    std::optional<SDL_Point> last_pos;
    int i = 0;
    for (auto _ : state) {
        const SDL_Rect changed = stamper.stamp(target.get(), settings, path_point(i++, 1920, 1080), last_pos);
        benchmark::DoNotOptimize(changed);
    }
    state.SetLabel(caching ? "files unchanged, cached" : "decoded every stamp");
}
BENCHMARK(BM_CanvasTexturedStamp)->ArgName("cached")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorlapad
