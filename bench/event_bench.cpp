// What one pointer event costs from arrival to what the window shows, at full
// HD and at 4K: a freehand stamp with its present, and a grid cell change with
// its repaint and present. The cost should follow what the event changes, not
// the size of the picture.
#include "bench/bench_canvas.h"
#include "canvas/canvas.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <string>

namespace vorlapad {
namespace {

struct PictureSize {
    int width, height;
};
constexpr PictureSize kSizes[] = {{1920, 1080}, {3840, 2160}};

// A slow drag to and fro across the middle of the picture, 5 pixels an event,
// so that every event reaches a new cell of up to 5 pixels.
SDL_Point drag_point(long i, PictureSize size) {
    const long span = size.width - 200;
    const long step = (i * 5) % (2 * span);
    const long x = 100 + (step < span ? step : 2 * span - step);
    return {int(x), size.height / 2 + int((i / 3) % 40)};
}

// Arg: picture size (0 = 1920 x 1080, 1 = 3840 x 2160).
void BM_EventFreehandStamp(benchmark::State& state) {
    const PictureSize size = kSizes[state.range(0)];
    auto canvas = open_canvas(size.width, size.height, false, 1);
    long i = 0;
    push_mouse(SDL_MOUSEBUTTONDOWN, drag_point(i++, size));
    canvas->pass();
    for (auto _ : state) {
        push_mouse(SDL_MOUSEMOTION, drag_point(i++, size));
        canvas->pass();  // the stamp, its joining line, the present
    }
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height));
}
BENCHMARK(BM_EventFreehandStamp)->ArgName("size")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Args: picture size, cell size, grid lines shown.
void BM_EventGridCell(benchmark::State& state) {
    const PictureSize size = kSizes[state.range(0)];
    const int cell = int(state.range(1));
    auto canvas = open_canvas(size.width, size.height, true, cell);
    if (state.range(2) != 0) canvas->sheet().toggle_grid();
    long i = 0;
    push_mouse(SDL_MOUSEBUTTONDOWN, drag_point(i++, size));
    canvas->pass();
    for (auto _ : state) {
        push_mouse(SDL_MOUSEMOTION, drag_point(i++, size));
        canvas->pass();  // the cell, the grid lines over it, the present
    }
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height));
}
BENCHMARK(BM_EventGridCell)
    ->ArgNames({"size", "cell", "grid"})
    ->ArgsProduct({{0, 1}, {1, 16}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorlapad
