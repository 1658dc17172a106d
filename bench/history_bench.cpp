// The edit history on a 3840 x 2160 picture, with no window: recording a cell
// stroke and a clear (time and bytes per step), and undo against redo.
#include "model/sheet.h"
#include "tools/toolbox.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace vorlapad {
namespace {

constexpr int kWidth = 3840, kHeight = 2160;

// cell 0: freehand.
std::unique_ptr<Sheet> make_sheet(int cell) {
    CanvasSettings settings{"bench", kWidth, kHeight};
    settings.grid_mode = cell > 0;
    settings.cell_size = cell > 0 ? cell : 1;
    return Sheet::create(settings).value();
}

// A quick drag: a press and ten motions up to 150 pixels apart, joined cell by cell in grid mode.
void stroke(Sheet& sheet, std::mt19937& random) {
    Toolbox tools(sheet);
    SDL_Point at{int(random() % kWidth), int(random() % kHeight)};
    tools.press(at, Button::Left);
    std::uniform_int_distribution<int> step(-150, 150);
    for (int k = 0; k < 10; ++k) {
        at = {std::clamp(at.x + step(random), 0, kWidth - 1), std::clamp(at.y + step(random), 0, kHeight - 1)};
        tools.move(at);
    }
    // Left open: the caller's record_step() closes it as the release would.
}

void BM_HistoryGridStrokeStep(benchmark::State& state) {
    const int cell = int(state.range(0));
    auto sheet = make_sheet(cell);
    std::mt19937 random(3);
    double step_bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (sheet->history().states() > 500) sheet = make_sheet(cell);
        stroke(*sheet, random);
        const std::size_t before = sheet->history().bytes_used();
        state.ResumeTiming();
        sheet->record_step();  // the release: records the step
        step_bytes = double(sheet->history().bytes_used() - before);
    }
    state.counters["bytes_per_step"] = step_bytes;
}
BENCHMARK(BM_HistoryGridStrokeStep)->ArgName("cell")->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_HistoryClearStep(benchmark::State& state) {
    const int cell = int(state.range(0));
    std::unique_ptr<Sheet> sheet;
    double step_bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh sheet before the budget starts dropping steps, so the bytes are the step's own.
        if (!sheet || sheet->history().states() > 4) sheet = make_sheet(cell);
        const std::size_t before = sheet->history().bytes_used();
        state.ResumeTiming();
        sheet->clear();
        step_bytes = double(sheet->history().bytes_used() - before);
    }
    state.counters["bytes_per_step"] = step_bytes;
}
BENCHMARK(BM_HistoryClearStep)->ArgName("cell")->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// Clears come from a person's clicks, a moment apart: the history prepares
// ahead of need meanwhile, and the wait stands for that moment, untimed.
void person_pause(benchmark::State& state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    state.ResumeTiming();
}

// Clear, then its undo, on the largest picture: what the panel waits for
// while the canvas lock is held.
void BM_ClearLargePicture(benchmark::State& state) {
    CanvasSettings settings{"bench", 8192, 4096};
    auto sheet = Sheet::create(settings).value();
    sheet->clear();  // the history holds its base and one whole step from here on
    for (auto _ : state) {
        person_pause(state);
        benchmark::DoNotOptimize(sheet->clear());
    }
}
BENCHMARK(BM_ClearLargePicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The first Clear of a project just made, untouched or after one stroke (its
// first undo step, from which the history keeps a spare ready): nothing in
// the history was written before, so every buffer it takes is new to the process.
void BM_FirstClearLargePicture(benchmark::State& state) {
    CanvasSettings settings{"bench", 8192, 4096};
    std::mt19937 random(3);
    for (auto _ : state) {
        state.PauseTiming();
        auto sheet = Sheet::create(settings).value();
        if (state.range(0)) {
            stroke(*sheet, random);
            sheet->record_step();
        }
        state.ResumeTiming();
        person_pause(state);
        benchmark::DoNotOptimize(sheet->clear());
        state.PauseTiming();
        sheet.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstClearLargePicture)
    ->ArgName("after_stroke")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_UndoClearLargePicture(benchmark::State& state) {
    CanvasSettings settings{"bench", 8192, 4096};
    auto sheet = Sheet::create(settings).value();
    sheet->clear();
    for (auto _ : state) {
        state.PauseTiming();
        sheet->clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(sheet->undo());
    }
}
BENCHMARK(BM_UndoClearLargePicture)->Unit(benchmark::kMillisecond)->UseRealTime();

// The copy an export takes of the largest picture: its rows under the canvas
// lock, then made RGB on the export's worker.
void BM_CopyLargePicture(benchmark::State& state) {
    CanvasSettings settings{"bench", 8192, 4096};
    auto sheet = Sheet::create(settings).value();
    for (auto _ : state) benchmark::DoNotOptimize(sheet->copy_pixels());
}
BENCHMARK(BM_CopyLargePicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyLargePictureToRgb(benchmark::State& state) {
    CanvasSettings settings{"bench", 8192, 4096};
    const PixelCopy pixels = Sheet::create(settings).value()->copy_pixels();
    for (auto _ : state) benchmark::DoNotOptimize(pixels.rgb());
}
BENCHMARK(BM_CopyLargePictureToRgb)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening a picture of the largest size: the history's first state is the
// picture, copied once.
void BM_OpenLargePicture(benchmark::State& state) {
    CanvasSettings settings{"bench", 8192, 4096};
    SurfacePtr picture(SDL_CreateRGBSurfaceWithFormat(0, 8192, 4096, 32, SDL_PIXELFORMAT_ARGB8888));
    SDL_FillRect(picture.get(), nullptr, 0xFF336699);
    for (auto _ : state) {
        state.PauseTiming();
        auto sheet = Sheet::create(settings).value();
        state.ResumeTiming();
        benchmark::DoNotOptimize(sheet->start_from(picture.get()));
        state.PauseTiming();
        sheet.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenLargePicture)->Unit(benchmark::kMillisecond)->UseRealTime();

// Undo timed and redo untimed, or the other way round: the two should cost the same.
void undo_or_redo(benchmark::State& state, bool time_redo) {
    const int cell = int(state.range(0));
    auto sheet = make_sheet(cell);
    std::mt19937 random(5);
    for (int i = 0; i < 20; ++i) {
        stroke(*sheet, random);
        sheet->record_step();
    }
    for (auto _ : state) {
        if (time_redo) {
            state.PauseTiming();
            sheet->undo();
            state.ResumeTiming();
            benchmark::DoNotOptimize(sheet->redo());
        } else {
            benchmark::DoNotOptimize(sheet->undo());
            state.PauseTiming();
            sheet->redo();
            state.ResumeTiming();
        }
    }
}

void BM_HistoryUndo(benchmark::State& state) { undo_or_redo(state, false); }
void BM_HistoryRedo(benchmark::State& state) { undo_or_redo(state, true); }
BENCHMARK(BM_HistoryUndo)->ArgName("cell")->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryRedo)->ArgName("cell")->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorlapad
