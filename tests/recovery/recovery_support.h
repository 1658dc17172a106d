// A temporary folder per test, and planes of known pixels.
#pragma once

#include "recovery/recovery_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vorlapad::testing_recovery {

namespace fs = std::filesystem;

// The path is built from the running test's suite and name, so it must be created inside a test:
// current_test_info() is null elsewhere. Two of these alive in one test would share a folder, and
// the second would empty the first's.
struct TempFolder {
    fs::path path;
    TempFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path = fs::temp_directory_path() /
               ("vorlapad-recovery-" + std::string(test->test_suite_name()) + "-" + test->name());
        // A run that died before its destructor leaves files under this same name; they must not
        // reach the new run.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        // A test may have taken away write permission, which would make the removal fail. The
        // error_code overloads keep the destructor from throwing.
        fs::permissions(path, fs::perms::owner_all, ignored);
        fs::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline RecoverySettings freehand(int width, int height) {
    RecoverySettings settings;
    settings.name = "Sketch";
    settings.width = width;
    settings.height = height;
    settings.background = {250, 240, 230};
    settings.document = "/home/ann/sketch.png";
    return settings;
}

inline RecoverySettings grid(int width, int height, int cell) {
    RecoverySettings settings = freehand(width, height);
    settings.name = "Sprite";
    settings.grid_mode = true;
    settings.cell_size = cell;
    settings.grid_colour = {10, 20, 30};
    settings.document.clear();
    return settings;
}

// Every byte differs from its neighbours, so a tile laid at the wrong place shows.
inline Plane patterned(const RecoverySettings& settings, std::uint8_t seed) {
    Plane plane = plane_for(settings).value();
    plane.bytes.resize(plane.row_bytes() * plane.height);
    // Steps of 7 alone repeat after 256 bytes; i / 977 shifts the pattern now and then. With seed
    // 1, bytes 0, 1 and 977 are 1, 8 and 185.
    for (std::size_t i = 0; i < plane.bytes.size(); ++i) plane.bytes[i] = std::uint8_t(i * 7 + i / 977 + seed);
    return plane;
}

inline std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an error.
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace vorlapad::testing_recovery
