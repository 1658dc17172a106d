// Whole-picture operations on a 3840 x 2160 picture in the sheet's format.
#include "model/sheet.h"
#include "raster/transform.h"

#include <benchmark/benchmark.h>

#include <random>

namespace vorlapad {
namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

SurfacePtr varied_picture() {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888));
    std::mt19937 random(1);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < kWidth; ++x) row[x] = Uint32(random());
    }
    return surface;
}

// Arg: the Turn.
void BM_TurnPicture(benchmark::State& state) {
    const auto turn = static_cast<Turn>(state.range(0));
    auto picture = varied_picture();
    for (auto _ : state) {
        auto result = turned(picture.get(), turn);
        benchmark::DoNotOptimize(result.value()->pixels);
    }
}
BENCHMARK(BM_TurnPicture)
    ->ArgName("turn")
    ->DenseRange(0, 4)  // left, right, half, flip horizontally, flip vertically
    ->Unit(benchmark::kMillisecond);

// In place, as an undo step that keeps no copy would do it. Arg: the Mirror.
void BM_MirrorPicture(benchmark::State& state) {
    const auto how = static_cast<Mirror>(state.range(0));
    auto picture = varied_picture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(mirror(picture.get(), SDL_Rect{0, 0, kWidth, kHeight}, how));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MirrorPicture)->ArgName("mirror")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Args: the Scaling, the new size in percent.
void BM_ScalePicture(benchmark::State& state) {
    const auto scaling = static_cast<Scaling>(state.range(0));
    const int percent = int(state.range(1));
    auto picture = varied_picture();
    for (auto _ : state) {
        auto result = scale_picture(picture.get(), kWidth * percent / 100, kHeight * percent / 100, scaling);
        benchmark::DoNotOptimize(result.value()->pixels);
    }
}
BENCHMARK(BM_ScalePicture)
    ->ArgNames({"smooth", "percent"})
    ->ArgsProduct({{0, 1}, {50, 30, 150}})
    ->Unit(benchmark::kMillisecond);

void BM_ResizeCanvas(benchmark::State& state) {
    auto picture = varied_picture();
    for (auto _ : state) {
        auto result = resize_canvas(picture.get(), kWidth + 100, kHeight + 100, Anchor::Centre, {255, 255, 255});
        benchmark::DoNotOptimize(result.value()->pixels);
    }
}
BENCHMARK(BM_ResizeCanvas)->Unit(benchmark::kMillisecond);

// What a whole-picture change costs the canvas thread when the work itself runs
// on the worker: copying the picture out, and taking the result in as an undo
// step. Args: width, height (the turn keeps a square's size).
void BM_ChangeOnCanvasThread(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    auto sheet = Sheet::create(CanvasSettings{"bench", width, height}).value();
    for (auto _ : state) {
        auto copied = sheet->picture_state();
        state.PauseTiming();
        auto changed = change_picture(copied.value(), PictureChange{PictureChange::Kind::Turn, Turn::Right90});
        copied = Error{"dropped"};
        state.ResumeTiming();
        benchmark::DoNotOptimize(sheet->take_picture(std::move(changed).value()).value());
    }
}
BENCHMARK(BM_ChangeOnCanvasThread)
    ->ArgNames({"w", "h"})
    ->Args({kWidth, kHeight})
    ->Args({8192, 8192})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

}  // namespace
}  // namespace vorlapad
