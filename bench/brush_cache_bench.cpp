// The texture cache under its byte budget: a brush of several 256 x 256
// textures, tinted and rotated at pen 32, with every texture kept (the
// program's budget) or with a budget that holds only one, so that nearly
// every stamp decodes again.
#include "bench/noise_brush.h"
#include "model/brush_stamp.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstddef>
#include <optional>

namespace vorlapad {
namespace {

void BM_BrushCacheStamp(benchmark::State& state) {
    const int textures = int(state.range(0));
    const bool roomy = state.range(1) != 0;
    NoiseBrush brush(textures);
    SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_RGB888));
    // One 256² texture with its scaled and tinted copies is a little over 256 KiB.
    BrushStamper stamper(true, roomy ? brushes::StampCache::kTextureCacheBytes : std::size_t(300) << 10);
    stamper.seed(5);
    const brushes::StampSettings settings{brush.directory(), brush.key, 32, {200, 100, 50}, {255, 255, 255}, false};
    std::optional<SDL_Point> last_pos;
    int i = 0;
    for (auto _ : state) {
        const SDL_Point at{100 + (i * 7) % 1700, 540};
        ++i;
        benchmark::DoNotOptimize(stamper.stamp(target.get(), settings, at, last_pos));
    }
    state.counters["cache_KiB"] = double(stamper.texture_cache_bytes()) / 1024;
    state.SetLabel(roomy ? "every texture kept" : "budget for one texture");
}
BENCHMARK(BM_BrushCacheStamp)
    ->ArgNames({"textures", "roomy"})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Args({8, 0})
    ->Unit(benchmark::kMicrosecond);

// Eight strokes of 40 stamps with a brush of 60 textures of 4096 x 4096 at pen
// 32, tinted and rotated, the program's budget: each texture should be decoded
// once, not once per stamp.
void BM_LargeTextureStrokes(benchmark::State& state) {
    NoiseBrush brush(60, 4096);
    SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_RGB888));
    const brushes::StampSettings settings{brush.directory(), brush.key, 32, {200, 100, 50}, {255, 255, 255}, false};
    for (auto _ : state) {
        BrushStamper stamper;
        stamper.seed(5);
        for (int stroke = 0; stroke < 8; ++stroke) {
            stamper.new_stroke();
            std::optional<SDL_Point> last_pos;
            for (int point = 0; point < 40; ++point) {
                const SDL_Point at{100 + point * 40, 100 + stroke * 120};
                benchmark::DoNotOptimize(stamper.stamp(target.get(), settings, at, last_pos));
            }
        }
        state.counters["cache_KiB"] = double(stamper.texture_cache_bytes()) / 1024;
    }
}
BENCHMARK(BM_LargeTextureStrokes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vorlapad
