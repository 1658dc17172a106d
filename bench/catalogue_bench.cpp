// The brush list at every project start: 20 brush folders whose
// properties.json is about 1 MiB each (a long description and a large array
// that the list never shows), listed as the options window lists them.
#include "brushes/catalogue.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vorlapad {
namespace {

namespace fs = std::filesystem;

const fs::path& brush_folder() {
    static const fs::path folder = [] {
        const fs::path root = fs::temp_directory_path() / "vorlapad-bench-brushes";
        fs::remove_all(root);
        std::string padding = "[";
        for (int i = 0; i < 100000; ++i) padding += std::to_string(i % 997) + ",";
        padding += "0]";
        for (int i = 0; i < 20; ++i) {
            const fs::path brush = root / ("[Bench] Brush " + std::to_string(i));
            fs::create_directories(brush);
            std::ofstream(brush / "properties.json")
                << "{\"name\": \"Brush " << i << "\", \"author\": \"Bench\", \"description\": \""
                << std::string(400000, 'd') << "\", \"padding\": " << padding
                << ", \"drawLine\": true, \"lineSize\": 3, \"useColour\": true, \"rotate\": false, "
                   "\"textureAmount\": 1}";
        }
        return root;
    }();
    return folder;
}

void BM_ScanCatalogueOf20LargeBrushes(benchmark::State& state) {
    const fs::path& folder = brush_folder();
    for (auto _ : state) {
        auto catalogue = brushes::scan_catalogue(folder);
        if (catalogue.entries.size() != 21) state.SkipWithError("a brush is missing from the list");
        benchmark::DoNotOptimize(catalogue);
    }
}
BENCHMARK(BM_ScanCatalogueOf20LargeBrushes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlapad
