// What a live shape preview costs per pointer event on a 3840 x 2160 picture:
// the runs of the outline and the rectangles to redraw, and painting them.
#include "raster/shapes.h"

#include <benchmark/benchmark.h>

namespace vorlapad {
namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr SDL_Rect kPicture{0, 0, kWidth, kHeight};

// Args: ellipse, pen, filled. The box covers the picture, one pixel less each
// time so that nothing is cached between events.
void BM_ShapeOutline(benchmark::State& state) {
    const auto shape = state.range(0) ? Shape::Ellipse : Shape::Rectangle;
    const int pen = int(state.range(1));
    const bool filled = state.range(2) != 0;
    int shrink = 0;
    std::size_t rects = 0;
    for (auto _ : state) {
        const auto spans =
            shape_spans(shape, {0, 0}, {kWidth - 1 - shrink, kHeight - 1 - shrink}, pen, filled, kPicture);
        const auto cover = cover_rects(spans);
        rects = cover.size();
        benchmark::DoNotOptimize(cover.data());
        shrink = (shrink + 1) % 64;
    }
    state.counters["rects"] = double(rects);
}
BENCHMARK(BM_ShapeOutline)
    ->ArgNames({"ellipse", "pen", "filled"})
    ->Args({1, 1, 0})
    ->Args({1, 16, 0})
    ->Args({0, 1, 0})
    ->Args({1, 1, 1})
    ->Unit(benchmark::kMicrosecond);

// Drawing the outline into the picture, as the release does.
void BM_DrawEllipse(benchmark::State& state) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888));
    const bool filled = state.range(0) != 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            draw_shape(surface.get(), Shape::Ellipse, {0, 0}, {kWidth - 1, kHeight - 1}, 1, filled, {9, 9, 9}));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawEllipse)->ArgName("filled")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorlapad
