// Raster operations at the sizes the drawing window meets: a full-HD cell
// repaint every frame, pen lines per pointer event, a brush stamp per event.
#include "raster/raster.h"

#include <benchmark/benchmark.h>

namespace vorlapad {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The window surface is usually 32-bit without alpha.
SurfacePtr screen_surface() {
    return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888));
}

CellGrid varied_cells(int pixel_size) {
    CellGrid grid(kWidth / pixel_size, kHeight / pixel_size, {});
    for (int row = 0; row < grid.height; ++row) {
        for (int column = 0; column < grid.width; ++column) {
            grid.at(row, column) = {std::uint8_t(row * 3), std::uint8_t(column * 5), std::uint8_t(row ^ column)};
        }
    }
    return grid;
}

// Args: cell size, grid lines shown.
void BM_PaintCells(benchmark::State& state) {
    const int pixel_size = int(state.range(0));
    const bool grid_lines = state.range(1) != 0;
    auto surface = screen_surface();
    const CellGrid grid = varied_cells(pixel_size);
    for (auto _ : state) {
        paint_cells(surface.get(), grid, pixel_size);
        if (grid_lines) {
            draw_grid_lines(surface.get(), pixel_size, {128, 128, 128});
        }
        benchmark::DoNotOptimize(surface->pixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(grid.cells.size()));
}
BENCHMARK(BM_PaintCells)->ArgNames({"cell", "grid"})->ArgsProduct({{1, 4, 16}, {0, 1}})->Unit(benchmark::kMillisecond);

// What one SDL_FillRect per cell costs, for comparison with BM_PaintCells.
void BM_PaintCellsFillRectPerCell(benchmark::State& state) {
    const int pixel_size = int(state.range(0));
    auto surface = screen_surface();
    const CellGrid grid = varied_cells(pixel_size);
    for (auto _ : state) {
        for (int row = 0; row < grid.height; ++row) {
            for (int column = 0; column < grid.width; ++column) {
                const Rgb c = grid.at(row, column).rgb();
                SDL_Rect cell{column * pixel_size, row * pixel_size, pixel_size, pixel_size};
                SDL_FillRect(surface.get(), &cell, SDL_MapRGB(surface->format, c.r, c.g, c.b));
            }
        }
        benchmark::DoNotOptimize(surface->pixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintCellsFillRectPerCell)->ArgName("cell")->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// A 50-pixel pen line between two pointer events. Arg: width.
void BM_WideLine(benchmark::State& state) {
    const int width = int(state.range(0));
    auto surface = screen_surface();
    for (auto _ : state) {
        benchmark::DoNotOptimize(wide_line(surface.get(), {900, 500}, {950, 520}, width, {40, 40, 40}));
    }
}
BENCHMARK(BM_WideLine)->ArgName("width")->Arg(8)->Arg(128)->Unit(benchmark::kMicrosecond);

// A line whose end points lie far outside the surface costs what its visible part costs.
void BM_WideLineFarOutside(benchmark::State& state) {
    auto surface = screen_surface();
    for (auto _ : state) {
        benchmark::DoNotOptimize(wide_line(surface.get(), {-1000000000, 300}, {1000000000, 700}, 8, {40, 40, 40}));
    }
}
BENCHMARK(BM_WideLineFarOutside)->Unit(benchmark::kMicrosecond);

// One brush stamp's texture work: a 256 x 256 texture to a 36 x 36 stamp
// (pen size 32), tinted and rotated by a different angle each time.
void BM_StampTexture(benchmark::State& state) {
    SurfacePtr texture(SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_ARGB8888));
    for (int y = 0; y < 256; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(texture->pixels) + y * texture->pitch);
        for (int x = 0; x < 256; ++x) {
            row[x] = Uint32((x + y) & 0xFF) << 24 | 0x00FFFFFF;
        }
    }
    int degrees = 0;
    for (auto _ : state) {
        SurfacePtr scaled = scale_nearest(texture.get(), 36, 36);
        tint(scaled.get(), {200, 40, 90});
        SurfacePtr rotated = rotate_degrees(scaled.get(), degrees);
        benchmark::DoNotOptimize(rotated.get());
        degrees = (degrees + 37) % 361;
    }
}
BENCHMARK(BM_StampTexture)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorlapad
