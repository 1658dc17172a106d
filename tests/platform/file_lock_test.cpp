#include "platform/file_lock.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

// lock_holder (built beside this test) holding the lock of `path` in a
// process of its own, its input and output joined to this one.
class Holder {
public:
    explicit Holder(const fs::path& path) {
        const std::string exe = executable_folder().value_or(".") +
#ifdef _WIN32
                                "\\lock_holder.exe";
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE child_in = nullptr, child_out = nullptr;
        if (!CreatePipe(&child_in, &input_, &inherited, 0) || !CreatePipe(&output_, &child_out, &inherited, 0)) return;
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = child_in;
        startup.hStdOutput = child_out;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        auto line = windows_command_line({exe, path.string()});
        std::string command = line ? *line : std::string();  // CreateProcessA may write into it
        PROCESS_INFORMATION info{};
        if (line &&
            CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
            process_ = info.hProcess;
            CloseHandle(info.hThread);
        }
        CloseHandle(child_in);
        CloseHandle(child_out);
#else
                                "/lock_holder";
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string argument = path.string();
        char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(argument.c_str()), nullptr};
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
#endif
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() {
        kill();
        end_input();
#ifdef _WIN32
        if (output_) CloseHandle(output_);
#else
        if (output_ >= 0) ::close(output_);
#endif
    }

    // Its first line: "held" once it has the lock.
    std::string line() {
        std::string text;
        char c = 0;
        for (;;) {
#ifdef _WIN32
            DWORD got = 0;
            if (!output_ || !ReadFile(output_, &c, 1, &got, nullptr) || got != 1) break;
#else
            if (output_ < 0 || ::read(output_, &c, 1) != 1) break;
#endif
            if (c == '\n') break;
            if (c != '\r') text += c;
        }
        return text;
    }
    // It ends by itself, its lock still held.
    void end_input() {
#ifdef _WIN32
        if (input_) CloseHandle(input_);
        input_ = nullptr;
#else
        if (input_ >= 0) ::close(input_);
        input_ = -1;
#endif
    }
    // Ended from outside, as a crash or the task manager would; answers once it is gone.
    void kill() {
#ifdef _WIN32
        if (process_) TerminateProcess(process_, 9);
#else
        if (pid_ > 0) ::kill(pid_, SIGKILL);
#endif
        wait();
    }
    // Answers once it is gone.
    void wait() {
#ifdef _WIN32
        if (!process_) return;
        WaitForSingleObject(process_, INFINITE);
        CloseHandle(process_);
        process_ = nullptr;
#else
        if (pid_ <= 0) return;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
#endif
    }

private:
#ifdef _WIN32
    HANDLE process_ = nullptr, input_ = nullptr, output_ = nullptr;
#else
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
#endif
};

// A lock another program holds is held for as long as that program runs,
// and free once it is gone, however it went: killed, or ended without
// letting go.
TEST(FileLock, HeldWhileItsProgramRuns) {
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "ended");
        TempFolder folder;
        const fs::path path = folder.path / "other.lock";
        Holder holder(path);
        ASSERT_EQ(holder.line(), "held");
        EXPECT_FALSE(take(path));
        EXPECT_FALSE(take(path));  // asking does not take it either
        if (killed) {
            holder.kill();
        } else {
            holder.end_input();
            holder.wait();
        }
        std::optional<FileLock> mine = take(path);
        ASSERT_TRUE(mine);
        // and now the other way round: the other program is refused
        Holder refused(path);
        EXPECT_NE(refused.line(), "held");
    }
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
