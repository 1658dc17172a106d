#include "recovery/recovery_folder.h"
#include "recovery/recovery_writer.h"
#include "recovery_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vorlapad {
namespace {

using namespace testing_recovery;

void write_base(const std::string& path, const RecoverySettings& settings, std::uint8_t seed) {
    recovery_format::Header header;
    header.settings = settings;
    header.serial = 1;
    const Plane plane = patterned(settings, seed);
    std::vector<std::uint32_t> tiles(recovery_format::TileGrid{plane.width, plane.height}.count());
    for (std::size_t i = 0; i < tiles.size(); ++i) tiles[i] = std::uint32_t(i);
    ASSERT_TRUE(recovery_format::write_file(path, header, plane, tiles).ok());
}

std::vector<std::string> ids(const std::vector<LeftCopy>& copies) {
    std::vector<std::string> result;
    for (const LeftCopy& copy : copies) result.push_back(copy.id());
    return result;
}

#ifndef _WIN32
// A program that writes its copy and is then killed: no destructor runs, the
// system drops its lock. Answers its id.
std::string killed_program(const TempFolder& folder, const std::string& name) {
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    if (child == 0) {
        auto opened = RecoveryFolder::open(folder.path.string());
        if (!opened) _exit(1);
        RecoverySettings settings = freehand(90, 70);
        settings.name = name;
        write_base((*opened)->base_path(), settings, 4);
        const std::string id = (*opened)->id();
        if (write(pipe_ends[1], id.data(), id.size()) != ssize_t(id.size())) _exit(1);
        _exit(0);  // as a kill would: nothing cleaned up
    }
    close(pipe_ends[1]);
    char text[128] = {};
    const ssize_t length = read(pipe_ends[0], text, sizeof text);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return std::string(text, length > 0 ? std::size_t(length) : 0);
}

// Two programs at once never see each other's copy; a killed program's copy
// goes to exactly one of them, and back to the folder when that one says "Later".
TEST(RecoveryFolder, TwoProgramsNeverTakeEachOthers) {
    TempFolder folder;
    auto first = RecoveryFolder::open(folder.path.string());
    auto second = RecoveryFolder::open(folder.path.string());
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE((*first)->id(), (*second)->id());
    write_base((*first)->base_path(), freehand(50, 40), 1);
    write_base((*second)->base_path(), freehand(60, 40), 2);
    EXPECT_TRUE((*first)->left_copies().empty());
    EXPECT_TRUE((*second)->left_copies().empty());

    const std::string dead = killed_program(folder, "Killed");
    ASSERT_FALSE(dead.empty());
    {
        std::vector<LeftCopy> taken = (*first)->left_copies();
        ASSERT_EQ(ids(taken), std::vector<std::string>{dead});
        auto copy = taken[0].read();
        ASSERT_TRUE(copy.ok()) << copy.error();
        EXPECT_EQ(copy->settings.name, "Killed");
        // While the first offers it, the second does not.
        EXPECT_TRUE((*second)->left_copies().empty());
    }
    std::vector<LeftCopy> later = (*second)->left_copies();
    ASSERT_EQ(ids(later), std::vector<std::string>{dead});
    later[0].discard();
    EXPECT_TRUE((*first)->left_copies().empty());
    // Their own copies stayed.
    EXPECT_TRUE(fs::exists((*first)->base_path()));
    EXPECT_TRUE(fs::exists((*second)->base_path()));
}
#endif

// A program that ended with its copy still there (any end but a clean one)
// leaves it to the next; its lock file went with it.
TEST(RecoveryFolder, ACopyOutlivesItsProgram) {
    TempFolder folder;
    std::string id;
    {
        auto gone = RecoveryFolder::open(folder.path.string());
        ASSERT_TRUE(gone.ok());
        id = (*gone)->id();
        write_base((*gone)->base_path(), freehand(20, 20), 1);
    }
    auto next = RecoveryFolder::open(folder.path.string());
    ASSERT_TRUE(next.ok());
    std::vector<LeftCopy> copies = (*next)->left_copies();
    ASSERT_EQ(ids(copies), std::vector<std::string>{id});
    copies[0].discard();
    EXPECT_TRUE((*next)->left_copies().empty());
    EXPECT_TRUE(fs::is_empty(folder.path) || fs::exists(folder / ((*next)->id() + ".lock")));
}

// At most a few left copies are kept, the newest; the rest go.
TEST(RecoveryFolder, KeepsTheNewestFew) {
    TempFolder folder;
    const auto now = fs::file_time_type::clock::now();
    std::vector<std::string> made;
    for (int i = 0; i < 5; ++i) {
        const std::string id = "dead" + std::to_string(i);
        write_base(folder / (id + ".base"), freehand(10, 10), std::uint8_t(i));
        fs::last_write_time(folder / (id + ".base"), now - std::chrono::hours(10 - i));
        made.push_back(id);
    }
    auto program = RecoveryFolder::open(folder.path.string());
    ASSERT_TRUE(program.ok());
    EXPECT_EQ(ids((*program)->left_copies()), (std::vector<std::string>{"dead4", "dead3", "dead2"}));
    EXPECT_FALSE(fs::exists(folder / "dead0.base"));
    EXPECT_FALSE(fs::exists(folder / "dead1.base"));
}

// What a program killed while writing its first copy leaves is no copy, and goes.
TEST(RecoveryFolder, NoBaseNoCopy) {
    TempFolder folder;
    write_bytes(folder / "cut.base.tmp", {1, 2, 3});
    write_bytes(folder / "cut.base.spill", {5, 6});
    write_bytes(folder / "cut.lock", {});
    write_bytes(folder / "orphan.changes", {4});
    auto program = RecoveryFolder::open(folder.path.string());
    ASSERT_TRUE(program.ok());
    EXPECT_TRUE((*program)->left_copies().empty());
    for (const char* gone : {"cut.base.tmp", "cut.base.spill", "cut.lock", "orphan.changes", "orphan.lock"})
        EXPECT_FALSE(fs::exists(folder / gone)) << gone;
}

TEST(RecoveryFolder, AFolderThatCannotBeMadeIsAnError) {
    TempFolder folder;
    write_bytes(folder / "file", {1});
    auto opened = RecoveryFolder::open(folder / "file" + "/recovery");
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().find("recovery folder"), std::string::npos) << opened.error();
}

// The writer thread writes what it is handed and removes it on a clean end;
// a copy it cannot write is reported once, not at every hand-over.
TEST(RecoveryWriter, WritesRemovesAndReportsOnce) {
    TempFolder folder;
    const RecoverySettings settings = freehand(100, 80);
    const Plane plane = patterned(settings, 3);
    auto hand_over = [&] {
        ChangeTracker tracker(plane.width, plane.height, 4);
        HandOver h;
        h.settings = settings;
        h.tiles = tracker.take(plane.bytes.data(), plane.row_bytes(), SIZE_MAX);
        h.complete = true;
        return h;
    };
    {
        std::vector<std::string> reports;
        RecoveryWriter writer(folder / "a.base", folder / "a.changes",
                              [&](const std::string& error) { reports.push_back(error); });
        writer.hand_over(hand_over());
        writer.wait_idle();
        EXPECT_TRUE(writer.ready());
        auto copy = read_recovery_copy(folder / "a.base", folder / "a.changes");
        ASSERT_TRUE(copy.ok()) << copy.error();
        EXPECT_EQ(copy->plane.bytes, plane.bytes);
        EXPECT_GT(writer.bytes_written(), 0u);
        writer.remove();
        writer.wait_idle();
        EXPECT_FALSE(fs::exists(folder / "a.base"));
        EXPECT_TRUE(reports.empty());
    }
    std::vector<std::string> reports;
    RecoveryWriter writer(folder / "missing/a.base", folder / "missing/a.changes",
                          [&](const std::string& error) { reports.push_back(error); });
    writer.hand_over(hand_over());
    writer.hand_over(hand_over());
    writer.wait_idle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Cannot write the recovery copy"), std::string::npos) << reports[0];
    fs::create_directories(folder.path / "missing");
    writer.hand_over(hand_over());
    writer.wait_idle();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(fs::exists(folder / "missing/a.base"));
}

}  // namespace
}  // namespace vorlapad
