// Starting a project from a picture: decoding a full-HD PNG, checking and
// decoding a full-HD GIF, composing it into the window's surface, sampling it
// into cells.
#include "raster/image_file.h"
#include "raster/opened_picture.h"
#include "tests/support/picture_bytes.h"

#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace vorlapad {
namespace {

// Times each step of opening a picture on its own, at one shared size. Every benchmark builds its
// input before the timed loop: varied_picture() supplies pixels, which png_bytes() also encodes,
// and gif_bytes() supplies encoded noise. The loading and checking benchmarks report an error
// instead of a time when the input is refused.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

SurfacePtr varied_picture() {
    SurfacePtr picture(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888));
    auto* pixels = static_cast<Uint32*>(picture->pixels);
    // The sum peaks at 1919 * 7 + 1079 * 131 = 154782, far below the alpha bits, so every pixel
    // has alpha 0x80 exactly and is half transparent. The pitch is in bytes, hence the division by
    // 4 to step in pixels.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pixels[y * (picture->pitch / 4) + x] = Uint32(x * 7 + y * 131) | 0x80000000u;
    return picture;
}

// Encodes through a temporary file and reads it back, so the benchmark decodes from memory and no
// disk access is timed.
std::vector<std::uint8_t> png_bytes() {
    const auto file = std::filesystem::temp_directory_path() / "vorlapad-open-bench.png";
    auto picture = varied_picture();
    IMG_SavePNG(picture.get(), file.c_str());
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(file);
    return bytes;
}

void BM_LoadPng(benchmark::State& state) {
    const auto bytes = png_bytes();
    for (auto _ : state) {
        auto image = load_image(bytes);
        if (!image) state.SkipWithError(image.error().c_str());
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond);

// Noise keeps the LZW table filling and clearing, the worst case for the check.
std::vector<std::uint8_t> gif_bytes() {
    std::vector<std::uint8_t> indices(std::size_t(kWidth) * kHeight);
    std::uint32_t noise = 1;
    // The product wraps modulo 2^32, and the top byte is taken because the low bits of such a
    // generator repeat quickly. The first index is 1103527590 >> 24 = 65.
    for (auto& index : indices) index = std::uint8_t((noise = noise * 1103515245 + 12345) >> 24);
    return test::grey_gif(kWidth, kHeight, indices);
}

// What choosing a GIF in the file chooser costs: the header and every frame's codes.
void BM_CheckGifHeader(benchmark::State& state) {
    const auto bytes = gif_bytes();
    for (auto _ : state) {
        auto header = read_image_header(bytes);
        if (!header) state.SkipWithError(header.error().c_str());
        benchmark::DoNotOptimize(header);
    }
}
BENCHMARK(BM_CheckGifHeader)->Unit(benchmark::kMillisecond);

// Decodes the same bytes that BM_CheckGifHeader checks, so the two times can be set side by side.
void BM_LoadGif(benchmark::State& state) {
    const auto bytes = gif_bytes();
    for (auto _ : state) {
        auto image = load_image(bytes);
        if (!image) state.SkipWithError(image.error().c_str());
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_LoadGif)->Unit(benchmark::kMillisecond);

void BM_ComposeOver(benchmark::State& state) {
    auto picture = varied_picture();
    SurfacePtr screen(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888));
    for (auto _ : state) {
        // The half-transparent source makes each pixel a real blend with white, not a plain copy.
        compose_over(screen.get(), picture.get(), {255, 255, 255});
        benchmark::DoNotOptimize(screen->pixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComposeOver)->Unit(benchmark::kMillisecond);

void BM_SampleCells(benchmark::State& state) {
    auto picture = varied_picture();
    for (auto _ : state) {
        // 480 x 270 cells of 4 pixels cover the picture exactly, with no remainder at the edges.
        auto cells = sample_cells(picture.get(), kWidth / 4, kHeight / 4, 4, {255, 255, 255});
        benchmark::DoNotOptimize(cells.cells.data());
    }
}
BENCHMARK(BM_SampleCells)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlapad
