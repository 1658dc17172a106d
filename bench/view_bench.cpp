// Showing the picture through the view: one zoom or scroll step repainting a
// 3840 × 2160 window, and a stroke's cost per pointer event at a zoom (the
// sheet's stamp, the reduced copies' update and the window rectangle's repaint).
#include "canvas/view.h"
#include "canvas/view_render.h"
#include "model/sheet.h"
#include "tools/toolbox.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cmath>
#include <memory>

namespace vorlapad {
namespace {

constexpr int kWindowW = 3840, kWindowH = 2160;

struct Shown {
    std::unique_ptr<Sheet> sheet;
    std::unique_ptr<Reductions> reductions;
    SurfacePtr window{SDL_CreateRGBSurfaceWithFormat(0, kWindowW, kWindowH, 32, SDL_PIXELFORMAT_RGB888)};
};

// One picture at a time: the largest a picture may be takes 256 MiB, its reductions a third more.
Shown& shown(int side, bool transparent = false) {
    static std::unique_ptr<Shown> current;
    static int current_side = 0;
    static bool current_transparent = false;
    if (current_side != side || current_transparent != transparent) {
        current.reset();
        current = std::make_unique<Shown>();
        current->sheet =
            Sheet::create(CanvasSettings{"bench", side, side, {255, 255, 255}, false, 1, {0, 0, 0}, transparent})
                .value();
        // Some texture, so that averages are not all of one colour.
        Toolbox tools(*current->sheet);
        for (int i = 0; i < 64; ++i) {
            current->sheet->set_pen_size(1 + i % 7);
            tools.press({(i * 977) % side, (i * 613) % side}, Button::Left);
            tools.move({(i * 331) % side, (i * 787) % side});
            tools.release(Button::Left);
        }
        current->sheet->take_damage();
        current->reductions = std::make_unique<Reductions>(Reductions::create(current->sheet->surface()).value());
        current_side = side;
        current_transparent = transparent;
    }
    return *current;
}

// Each iteration scrolls by a tenth of the window and repaints all of it, as
// a zoom step does too.
void BM_ViewRepaintStep(benchmark::State& state) {
    const int step = int(state.range(0));
    const int side = int(state.range(1));
    Shown& s = shown(side);
    View view(side, side, kWindowW, kWindowH);
    view.zoom_to(step, {0, 0});
    int direction = 1;
    for (auto _ : state) {
        if (!view.scroll_by(direction * kWindowW / 10, direction * kWindowH / 10)) direction = -direction;
        benchmark::DoNotOptimize(
            render_view(s.sheet->surface(), s.reductions.get(), view, s.window.get(), {0, 0, kWindowW, kWindowH}));
    }
    state.SetLabel(zoom_text(view.zoom()));
}
BENCHMARK(BM_ViewRepaintStep)
    ->ArgNames({"step", "side"})
    ->Args({0, 8192})
    ->Args({2, 8192})
    ->Args({3, 8192})
    ->Args({4, 8192})
    ->Args({7, 8192})
    ->Args({11, 8192})
    ->Args({4, 4000})
    ->Unit(benchmark::kMillisecond);

// One motion event of a drag with an 8-pixel pen, at a zoom: the stamp, the
// reductions kept up to date at every zoom (as the window keeps them once made),
// and the repaint of the window rectangle it covers. The pointer moves 3 window
// pixels an event (at 6.25 % partly over the backdrop), or with `same_picture` 3
// picture pixels across the picture's middle, so that zooms compare the same drawing.
void BM_ViewStrokeEvent(benchmark::State& state) {
    const int step = int(state.range(0));
    const bool same_picture = state.range(1) != 0;
    Shown& s = shown(8192);
    View view(8192, 8192, kWindowW, kWindowH);
    view.zoom_to(step, {0, 0});
    const SDL_Point zoomed = view.zoomed_size();
    view.scroll_to({zoomed.x / 2, zoomed.y / 2});
    Sheet& sheet = *s.sheet;
    Toolbox tools(sheet);
    sheet.set_pen_size(8);
    // around the picture's middle, which every zoom shows
    const auto picture_point = [](int i) {
        return SDL_Point{8192 - 1800 + (i * 3) % 3600, 8192 + int(std::lround(300 * std::sin(i * 0.01)))};
    };
    const auto window_point = [](int i) {
        return SDL_Point{100 + (i * 3) % 3600, 1000 + int(std::lround(300 * std::sin(i * 0.01)))};
    };
    const auto at = [&](int i) { return same_picture ? picture_point(i) : view.to_picture(window_point(i)); };
    tools.press(at(0), Button::Left);
    int i = 0;
    for (auto _ : state) {
        tools.move(at(++i));
        for (const SDL_Rect& rect : sheet.take_damage().rects()) {
            s.reductions->update(sheet.surface(), rect);
            render_view(sheet.surface(), s.reductions.get(), view, s.window.get(), view.to_window(rect));
        }
    }
    tools.release(Button::Left);
    sheet.take_damage();
    state.SetLabel(zoom_text(view.zoom()));
}
// The reduced copies of a whole picture made at once, allocation included.
void BM_ReductionsCreate(benchmark::State& state) {
    Shown& s = shown(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Reductions::create(s.sheet->surface()));
}
BENCHMARK(BM_ReductionsCreate)->ArgName("side")->Arg(4000)->Arg(8192)->Unit(benchmark::kMillisecond);

// The same without the allocation: every reduced pixel recomputed; a
// transparent picture's weighed by alpha.
void BM_ReductionsUpdateAll(benchmark::State& state) {
    Shown& s = shown(int(state.range(0)), state.range(1) != 0);
    SDL_Surface* picture = s.sheet->surface();
    for (auto _ : state) s.reductions->update(picture, {0, 0, picture->w, picture->h});
}
// One slice of the build the window does between passes, in fresh memory as
// after the picture opens: how long a pointer event may wait behind one.
void BM_ReductionsBuildSlice(benchmark::State& state) {
    Shown& s = shown(8192);
    SDL_Surface* picture = s.sheet->surface();
    std::unique_ptr<Reductions> building;
    for (auto _ : state) {
        if (!building || building->complete()) {
            state.PauseTiming();
            building.reset();
            building = std::make_unique<Reductions>(Reductions::allocate(picture).value());
            state.ResumeTiming();
        }
        building->build_some(picture, state.range(0));
    }
}
BENCHMARK(BM_ReductionsBuildSlice)->ArgName("pixels")->Arg(1 << 19)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ReductionsUpdateAll)
    ->ArgNames({"side", "transparent"})
    ->ArgsProduct({{4000, 8192}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ViewStrokeEvent)
    ->ArgNames({"step", "same_picture"})
    ->ArgsProduct({{0, 4, 11}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorlapad
