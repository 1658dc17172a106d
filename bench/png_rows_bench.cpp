// One 4096 x 4096 texture of the large-texture brush read row by row and scaled
// to a pen-32 stamp: by the program's reader (libpng) and by libspng's
// progressive decoding, the other PNG library the program links. Nearly all of
// either is undoing the row filters; Debian builds both without their wide
// filter code, and this tells whether the other library would be the cheaper
// reader on this machine.
#include "bench/noise_brush.h"
#include "brushes/texture_decode.h"

#include <benchmark/benchmark.h>
#include <spng.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace vorlapad {
namespace {

constexpr int kSide = 36;  // pen 32 and the stamp's margin

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The same nearest-pixel choice as the program's reader, from libspng's rows;
// empty when the file cannot be read so.
std::vector<Uint32> spng_scaled(const std::filesystem::path& file) {
    std::unique_ptr<std::FILE, FileClose> in(std::fopen(file.string().c_str(), "rb"));
    std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
    if (!in || !ctx) return {};
    spng_set_image_limits(ctx.get(), 4096, 4096);
    spng_set_chunk_limits(ctx.get(), std::size_t(64) << 20, std::size_t(64) << 20);
    spng_set_png_file(ctx.get(), in.get());
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0 || ihdr.interlace_method != 0) return {};
    if (spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0)
        return {};
    const auto sample = [](long long t, long long source) { return int((2 * t + 1) * source / (2 * kSide)); };
    std::vector<std::uint8_t> row(std::size_t(ihdr.width) * 4);
    std::vector<Uint32> scaled(std::size_t(kSide) * kSide);
    int y = 0;
    for (long long source_y = 0; source_y < ihdr.height; ++source_y) {
        const int read = spng_decode_row(ctx.get(), row.data(), row.size());
        if (read != 0 && read != SPNG_EOI) return {};
        for (; y < kSide && sample(y, ihdr.height) == source_y; ++y)
            for (int x = 0; x < kSide; ++x) {
                const std::uint8_t* p = row.data() + std::size_t(sample(x, ihdr.width)) * 4;
                scaled[std::size_t(y) * kSide + std::size_t(x)] =
                    Uint32(p[3]) << 24 | Uint32(p[0]) << 16 | Uint32(p[1]) << 8 | p[2];
            }
    }
    return scaled;
}

void BM_LargePngRows(benchmark::State& state) {
    const bool spng = state.range(0) != 0;
    NoiseBrush brush(1, 4096);
    const auto file = std::filesystem::path(brush.directory()) / brush.key / "texture.png";
    // Both must give the same stamp, or they would not be doing the same work.
    const auto ours = brushes::decode_png_scaled(file, kSide, kSide, kTextureLimits);
    const auto theirs = spng_scaled(file);
    bool same = ours && theirs.size() == std::size_t(kSide) * kSide;
    for (int y = 0; same && y < kSide; ++y)
        same = std::memcmp(static_cast<const std::uint8_t*>((*ours)->pixels) + std::size_t(y) * (*ours)->pitch,
                           theirs.data() + std::size_t(y) * kSide, kSide * 4) == 0;
    if (!same) {
        state.SkipWithError("the two readers give different stamps");
        return;
    }
    for (auto _ : state) {
        if (spng)
            benchmark::DoNotOptimize(spng_scaled(file));
        else
            benchmark::DoNotOptimize(brushes::decode_png_scaled(file, kSide, kSide, kTextureLimits));
    }
    state.SetLabel(spng ? "libspng" : "libpng");
}
BENCHMARK(BM_LargePngRows)->ArgName("spng")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlapad
