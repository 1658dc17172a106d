// Moving a floating piece: one pointer event of a drag that moves a piece of
// 1000 × 1000 pixels over a 3840 × 2160 picture shown at 100 % in a window
// of that size, through the window's event loop (the move, the window's
// repaint of what changed, the outline, the present).
#include "bench_canvas.h"

#include "raster/raster.h"

#include <benchmark/benchmark.h>

namespace vorlapad {
namespace {

void BM_FloatingPieceMove(benchmark::State& state) {
    constexpr int kWidth = 3840, kHeight = 2160, kSide = 1000;
    auto canvas = open_canvas(kWidth, kHeight, false, 1);
    SurfacePtr piece(SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_ARGB8888));
    SDL_FillRect(piece.get(), nullptr, SDL_MapRGBA(piece->format, 200, 30, 30, 255));
    // Chosen first: choosing another tool puts a floating piece down.
    canvas->tools().choose(kSelectTool);
    canvas->sheet().float_picture(piece.get(), SDL_Point{0, 0});
    push_mouse(SDL_MOUSEBUTTONDOWN, {500, 500});
    canvas->pass();
    if (!canvas->sheet().floating()) state.SkipWithError("the piece is not floating");
    // Small steps, as a hand drags: the old and new rectangles overlap mostly.
    int x = 500, dx = 7;
    for (auto _ : state) {
        if (x + dx > kWidth - 600 || x + dx < 500) dx = -dx;
        x += dx;
        push_mouse(SDL_MOUSEMOTION, {x, 500 + (x / 7) % 300});
        canvas->pass();
    }
    // What one more move presents: the old and the new rectangle, not the window.
    canvas->sheet().take_damage();
    canvas->sheet().move_piece(SDL_Point{x + 5 - 500, 10});
    long long presented = 0;
    for (const SDL_Rect& rect : canvas->sheet().take_damage().rects()) presented += 1LL * rect.w * rect.h;
    state.counters["presented_px"] = double(presented);
}
BENCHMARK(BM_FloatingPieceMove)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlapad
