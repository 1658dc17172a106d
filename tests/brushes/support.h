// Temporary folders, file helpers and tree snapshots for the brush tests.
#pragma once

#include "support/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

namespace vorlapad::brushes::testing {
namespace fs = std::filesystem;

inline const fs::path kFixtures = fs::path(VORLAPAD_FIXTURES) / "brushes";

using vorlapad::test::read_file;
using vorlapad::test::TempDir;
using vorlapad::test::write_file;

// Every path under `root` (relative, generic form) with what it is: a file's
// bytes, "<dir>", "<symlink>" or "<other>". Links are recorded, never followed.
// Paths under `skip` are left out.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot snapshot(const fs::path& root, const fs::path& skip = {}) {
    Snapshot result;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(root, ec))) return result;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (!skip.empty() && path == skip) {
            it.disable_recursion_pending();
            continue;
        }
        std::string key = path.lexically_relative(root).generic_string();
        auto status = it->symlink_status();
        if (fs::is_symlink(status)) {
            result[key] = "<symlink>";
        } else if (fs::is_directory(status)) {
            result[key] = "<dir>";
        } else if (fs::is_regular_file(status)) {
            result[key] = read_file(path);
        } else {
            result[key] = "<other>";
        }
    }
    return result;
}

}  // namespace vorlapad::brushes::testing
