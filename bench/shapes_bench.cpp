// What a live shape preview costs per pointer event on a 3840 x 2160 picture:
// the runs of the outline and the rectangles to redraw, and painting them;
// and a whole pointer event of a shape dragged across the picture, next to
// one of a freehand stroke, at 100 % and at 25 %.
#include "canvas/overlay_layer.h"
#include "canvas/view.h"
#include "canvas/view_render.h"
#include "model/sheet.h"
#include "raster/shapes.h"
#include "tools/toolbox.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vorlapad {
namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr SDL_Rect kPicture{0, 0, kWidth, kHeight};

// Args: ellipse, pen, filled. The box covers the picture, one pixel less each
// time so that nothing is cached between events. The whole shape, as the
// release paints it; the preview works out only the rows in sight.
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

// The picture and how a 1920 x 1080 window shows it at a zoom step.
struct Shown {
    std::unique_ptr<Sheet> sheet =
        Sheet::create(CanvasSettings{"bench", kWidth, kHeight, {255, 255, 255}, false, 1, {0, 0, 0}}).value();
    std::unique_ptr<Reductions> reductions = std::make_unique<Reductions>(Reductions::create(sheet->surface()).value());
    SurfacePtr window{SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_RGB888)};
    View view{kWidth, kHeight, 1920, 1080};
    explicit Shown(int step) {
        view.zoom_to(step, {0, 0});
        render_view(sheet->surface(), reductions.get(), view, window.get(), {0, 0, 1920, 1080});
    }
};

// Args: zoom step, ellipse, filled. One motion of a drag from the picture's
// top-left corner to near its bottom-right one (a pixel further or nearer
// each event): the tool's preview, and the window painted where the old
// outline was and the new one is, as the window's pass does.
void BM_ShapeLiveEvent(benchmark::State& state) {
    Shown shown(int(state.range(0)));
    Sheet& sheet = *shown.sheet;
    sheet.set_pen_size(1);
    sheet.set_shapes_filled(state.range(2) != 0);
    Toolbox tools(sheet);
    tools.choose(state.range(1) ? tool_named("ellipse") : tool_named("rectangle"));
    OverlayLayer overlay;
    tools.press({0, 0}, Button::Left);
    int i = 0;
    std::size_t rects = 0;
    for (auto _ : state) {
        const int shrink = i++ % 64;
        tools.move({kWidth - 1 - shrink, kHeight - 1 - shrink});
        rects = overlay.show(tools.current(), sheet.surface(), shown.reductions.get(), shown.view, shown.window.get())
                    .size();
    }
    tools.cancel();
    state.counters["rects"] = double(rects);
    state.SetLabel(zoom_text(shown.view.zoom()));
}
BENCHMARK(BM_ShapeLiveEvent)
    ->ArgNames({"step", "ellipse", "filled"})
    ->ArgsProduct({{View::kActualSize, View::kActualSize - 2}, {0, 1}, {0}})
    ->Args({View::kActualSize, 1, 1})
    ->Args({View::kActualSize - 2, 1, 1})
    ->Unit(benchmark::kMicrosecond);

// Arg: zoom step. The freehand stroke event to compare with: an 8-pixel pen
// moving 3 pixels an event, the reduced copies kept and the window painted
// where it changed, then the overlay's pass, as the window's pass does.
void BM_FreehandLiveEvent(benchmark::State& state) {
    Shown shown(int(state.range(0)));
    Sheet& sheet = *shown.sheet;
    sheet.set_pen_size(8);
    Toolbox tools(sheet);
    const auto at = [](int i) {
        return SDL_Point{100 + (i * 3) % 1700, 500 + int(std::lround(300 * std::sin(i * 0.01)))};
    };
    OverlayLayer overlay;
    tools.press(at(0), Button::Left);
    int i = 0;
    std::vector<SDL_Rect> repainted;
    for (auto _ : state) {
        tools.move(at(++i));
        repainted.clear();
        for (const SDL_Rect& rect : sheet.take_damage().rects()) {
            shown.reductions->update(sheet.surface(), rect);
            repainted.push_back(render_view(sheet.surface(), shown.reductions.get(), shown.view, shown.window.get(),
                                            shown.view.to_window(rect)));
        }
        benchmark::DoNotOptimize(overlay.show(tools.current(), sheet.surface(), shown.reductions.get(), shown.view,
                                              shown.window.get(), repainted));
    }
    tools.release(Button::Left);
    state.SetLabel(zoom_text(shown.view.zoom()));
}
BENCHMARK(BM_FreehandLiveEvent)
    ->ArgName("step")
    ->Arg(View::kActualSize)
    ->Arg(View::kActualSize - 2)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorlapad
