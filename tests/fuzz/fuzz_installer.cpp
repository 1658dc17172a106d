// Brush packages from anywhere: the bytes become a package file, which is
// installed into a fresh brush folder. Afterwards nothing may exist outside
// that folder but the package itself, no link may have been made anywhere,
// and the brush folder holds at most the lock file and one brush.
#include "brushes/installer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path make_root() {
    std::string pattern = (fs::temp_directory_path() / "vorlapad-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "fuzz_installer: %s\n", why.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlapad::brushes;
    static const fs::path root = make_root();
    const fs::path package = root / "package.vorlabrush";
    const fs::path brushes = root / "brushes";
    std::error_code ec;
    fs::remove_all(brushes, ec);
    fs::create_directories(brushes);
    std::ofstream(package, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);

    InstallLimits limits;
    limits.max_entries = 64;
    limits.max_entry_bytes = 1 << 20;
    limits.max_total_bytes = 2 << 20;
    const InstallOutcome outcome = install_package(package, brushes, limits);
    if (outcome.line.empty()) fail("an outcome without a line");

    int brush_folders = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (fs::is_symlink(it->symlink_status())) fail("a link was made: " + path.string());
        const fs::path relative = path.lexically_relative(root);
        const std::string top = relative.begin()->string();
        if (relative == "package.vorlabrush") continue;
        if (top != "brushes") fail("written outside the brush folder: " + path.string());
        if (relative.parent_path() != "brushes") continue;
        const std::string name = path.filename().string();
        if (name == kInstallLockFile) continue;
        if (name.starts_with(".")) fail("a private folder was left: " + path.string());
        ++brush_folders;
    }
    if (brush_folders != (outcome.status == InstallStatus::Installed ? 1 : 0)) {
        fail(std::to_string(brush_folders) + " brush folders after: " + outcome.line);
    }
    return 0;
}
