#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vorlapad {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
    fs::path path;
    TempFolder() {
        path = fs::temp_directory_path() / ("vorlapad-lock-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) +
                                            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::optional<FileLock> take(const fs::path& path) {
    auto taken = FileLock::try_take(path.string());
    EXPECT_TRUE(taken.ok()) << taken.error();
    return taken.ok() ? std::move(taken).value() : std::nullopt;
}

// Two holders never share it: the second is told no while the first lives,
// and has it once the first is gone.
TEST(FileLock, OneHolderAtATime) {
    TempFolder folder;
    const fs::path path = folder.path / "a.lock";
    {
        std::optional<FileLock> first = take(path);
        ASSERT_TRUE(first);
        EXPECT_TRUE(fs::exists(path));
        EXPECT_FALSE(take(path));
        // Moving the lock keeps it held.
        FileLock moved = std::move(*first);
        first.reset();
        EXPECT_FALSE(take(path));
    }
    std::optional<FileLock> again = take(path);
    EXPECT_TRUE(again);
    // Another file is another lock.
    EXPECT_TRUE(take(folder.path / "b.lock"));
}

TEST(FileLock, RemoveTakesTheFileAway) {
    TempFolder folder;
    const fs::path path = folder.path / "a.lock";
    std::optional<FileLock> lock = take(path);
    ASSERT_TRUE(lock);
    lock->remove();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(take(path));
}

TEST(FileLock, AFolderOrAMissingParentIsAnError) {
    TempFolder folder;
    fs::create_directories(folder.path / "folder.lock");
    EXPECT_FALSE(FileLock::try_take((folder.path / "folder.lock").string()).ok());
    EXPECT_FALSE(FileLock::try_take((folder.path / "missing" / "a.lock").string()).ok());
}

#ifndef _WIN32
// A link planted at the lock's name is never followed to make or lock its target.
TEST(FileLock, ALinkIsRefused) {
    TempFolder folder;
    fs::create_symlink(folder.path / "target", folder.path / "link.lock");
    EXPECT_FALSE(FileLock::try_take((folder.path / "link.lock").string()).ok());
    EXPECT_FALSE(fs::exists(folder.path / "target"));
}
#endif

}  // namespace
}  // namespace vorlapad
