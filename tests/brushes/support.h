// Temporary folders, file helpers and tree snapshots for the brush tests.
#pragma once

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

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vorlapad-brushes-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        if (!made) throw std::runtime_error("mkdtemp failed");
        path_ = fs::canonical(made);
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline void write_file(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

inline std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
