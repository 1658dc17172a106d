// Keeping a recovery copy of a 3840 x 2160 picture being drawn on: the canvas
// thread's share per pass (marking what changed, and on a hand-over pass
// copying the changed tiles), and the disk a minute of continuous drawing
// writes. Strokes are drawn on a real sheet; only the recovery work is timed.
#include "model/sheet.h"
#include "recovery/change_tracker.h"
#include "recovery/recovery_writer.h"
#include "tools/toolbox.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>

namespace vorlapad {
namespace {

constexpr int kWidth = 3840, kHeight = 2160;
// Passes between two hand-overs: 3 s at 60 passes a second.
constexpr int kPassesPerHandOver = 180;

// The canvas thread's own CPU time: on a machine shared with builds, wall
// time mostly measures the wait for a core.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// `noisy`: started from a picture of random pixels, which deflate cannot
// shrink (a photograph is between the two).
std::unique_ptr<Sheet> make_sheet(bool noisy = false) {
    CanvasSettings settings{"bench", kWidth, kHeight};
    auto sheet = Sheet::create(settings).value();
    sheet->set_pen_size(12);
    if (noisy) {
        SurfacePtr picture(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888));
        std::mt19937 random(11);
        for (int y = 0; y < kHeight; ++y) {
            auto* row =
                reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(picture->pixels) + y * picture->pitch);
            for (int x = 0; x < kWidth; ++x) row[x] = 0xff000000u | (random() & 0xffffffu);
        }
        sheet->start_from(picture.get());
        sheet->take_damage();
    }
    return sheet;
}

// One pass of a continuous drag: four motion events of up to 12 pixels each,
// wandering over the picture (a person drawing, not scribbling across it).
struct Drag {
    std::mt19937 random{5};
    SDL_Point at{kWidth / 2, kHeight / 2};
    double angle = 0;
    std::unique_ptr<Toolbox> tools;
    void pass(Sheet& sheet) {
        if (!tools) tools = std::make_unique<Toolbox>(sheet);
        if (!tools->is_drawing()) tools->press(at, Button::Left);
        for (int k = 0; k < 4; ++k) {
            angle += std::uniform_real_distribution<double>(-0.5, 0.5)(random);
            at = {std::clamp(int(at.x + 12 * std::cos(angle)), 0, kWidth - 1),
                  std::clamp(int(at.y + 12 * std::sin(angle)), 0, kHeight - 1)};
            if (at.x == 0 || at.y == 0 || at.x == kWidth - 1 || at.y == kHeight - 1) angle += 3.14159;
            tools->move(at);
        }
        // A stroke ends now and then, as a person lifts the pen.
        if (random() % 60 == 0) tools->release(Button::Left);
    }
};

void note_damage(Sheet& sheet, ChangeTracker& tracker) {
    const Damage damage = sheet.take_damage();
    for (const SDL_Rect& r : damage.rects()) tracker.note(r.x, r.y, r.w, r.h);
}

std::vector<TileCopy> take(Sheet& sheet, ChangeTracker& tracker) {
    SDL_Surface* surface = sheet.surface();
    return tracker.take(static_cast<const std::uint8_t*>(surface->pixels), std::size_t(surface->pitch),
                        ChangeTracker::kPassBudget);
}

// A pass of drawing that hands nothing over: the marks alone.
void BM_RecoveryMarkPass(benchmark::State& state) {
    auto sheet = make_sheet();
    ChangeTracker tracker(kWidth, kHeight, 4);
    Drag drag;
    for (auto _ : state) {
        drag.pass(*sheet);
        const double start = thread_seconds();
        note_damage(*sheet, tracker);
        state.SetIterationTime(thread_seconds() - start);
    }
}
BENCHMARK(BM_RecoveryMarkPass)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The pass that hands over three seconds of drawing: marks and tile copies.
void BM_RecoveryHandOverPass(benchmark::State& state) {
    auto sheet = make_sheet();
    ChangeTracker tracker(kWidth, kHeight, 4);
    take(*sheet, tracker);
    while (tracker.pending()) take(*sheet, tracker);
    Drag drag;
    std::size_t bytes = 0, passes = 0;
    for (auto _ : state) {
        for (int i = 0; i + 1 < kPassesPerHandOver; ++i) {
            drag.pass(*sheet);
            note_damage(*sheet, tracker);
        }
        drag.pass(*sheet);
        const double start = thread_seconds();
        note_damage(*sheet, tracker);
        std::vector<TileCopy> tiles = take(*sheet, tracker);
        state.SetIterationTime(thread_seconds() - start);
        for (const TileCopy& tile : tiles) bytes += tile.bytes.size();
        ++passes;
        benchmark::DoNotOptimize(tiles.data());
    }
    state.counters["KiB_per_hand_over"] = double(bytes) / 1024 / double(passes);
}
BENCHMARK(BM_RecoveryHandOverPass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// After a Clear every tile has changed: each pass copies one budget's worth.
void BM_RecoveryWholePicturePass(benchmark::State& state) {
    auto sheet = make_sheet();
    ChangeTracker tracker(kWidth, kHeight, 4);
    int passes = 0, hand_overs = 0;
    for (auto _ : state) {
        if (!tracker.pending()) {
            tracker.note_all();
            ++hand_overs;
        }
        const double start = thread_seconds();
        std::vector<TileCopy> tiles = take(*sheet, tracker);
        state.SetIterationTime(thread_seconds() - start);
        benchmark::DoNotOptimize(tiles.data());
        ++passes;
    }
    state.counters["passes_per_picture"] = double(passes) / std::max(1, hand_overs);
}
BENCHMARK(BM_RecoveryWholePicturePass)->UseManualTime()->Unit(benchmark::kMillisecond);

// A minute of continuous drawing (60 passes a second) handed over every three
// seconds to the writer's copy, which writes the files: the bytes it writes.
void BM_RecoveryDiskPerMinute(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "vorlapad-recovery-bench";
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        auto sheet = make_sheet(state.range(0) != 0);
        ChangeTracker tracker(kWidth, kHeight, 4);
        RecoveryMirror mirror((folder / "a.base").string(), (folder / "a.changes").string());
        RecoverySettings settings;
        settings.name = "bench";
        settings.width = kWidth;
        settings.height = kHeight;
        Drag drag;
        bool handing_over = false;  // a hand-over larger than a pass's budget goes on
        for (int pass = 0; pass < 60 * 60; ++pass) {
            drag.pass(*sheet);
            note_damage(*sheet, tracker);
            if (pass % kPassesPerHandOver != 0 && !handing_over) continue;
            HandOver hand_over;
            hand_over.settings = settings;
            hand_over.layout = PixelLayout{};
            hand_over.tiles = take(*sheet, tracker);
            hand_over.complete = !tracker.pending();
            handing_over = !hand_over.complete;
            if (!mirror.apply(std::move(hand_over))) state.SkipWithError("the copy could not be written");
        }
        state.counters["MiB_per_minute"] = double(mirror.bytes_written()) / (1 << 20);
        state.counters["put_aside_MiB"] = double(mirror.bytes_put_aside()) / (1 << 20);
        std::error_code ignored;
        state.counters["base_MiB"] = double(std::filesystem::file_size(folder / "a.base", ignored)) / (1 << 20);
        mirror.remove_files();
    }
    std::filesystem::remove_all(folder);
}
// 0: drawing on a blank picture, 1: on a picture of noise.
BENCHMARK(BM_RecoveryDiskPerMinute)->Unit(benchmark::kSecond)->Iterations(1)->Arg(0)->Arg(1);

}  // namespace
}  // namespace vorlapad
