// The brush list at every project start: 20 or 200 brush folders whose
// properties.json is about 1 MiB each (a long description and a large array
// that the list never shows), listed as the options window's worker lists them.
#include "brushes/catalogue.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace vorlapad {
namespace {

namespace fs = std::filesystem;

// Made once per count, kept for the run.
fs::path brush_folder(int count) {
    const fs::path root = fs::temp_directory_path() / ("vorlapad-bench-brushes-" + std::to_string(count));
    static std::set<int> made;
    if (made.insert(count).second) {
        fs::remove_all(root);
        std::string padding = "[";
        for (int i = 0; i < 100000; ++i) padding += std::to_string(i % 997) + ",";
        padding += "0]";
        for (int i = 0; i < count; ++i) {
            const fs::path brush = root / ("[Bench] Brush " + std::to_string(i));
            fs::create_directories(brush);
            std::ofstream(brush / "properties.json")
                << "{\"name\": \"Brush " << i << "\", \"author\": \"Bench\", \"description\": \""
                << std::string(400000, 'd') << "\", \"padding\": " << padding
                << ", \"drawLine\": true, \"lineSize\": 3, \"useColour\": true, \"rotate\": false, "
                   "\"textureAmount\": 1}";
        }
    }
    return root;
}

void BM_ScanCatalogueOfLargeBrushes(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const fs::path folder = brush_folder(count);
    for (auto _ : state) {
        auto catalogue = brushes::scan_catalogue(folder);
        if (catalogue.entries.size() != std::size_t(count) + 1) state.SkipWithError("a brush is missing from the list");
        benchmark::DoNotOptimize(catalogue);
    }
}
BENCHMARK(BM_ScanCatalogueOfLargeBrushes)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlapad
