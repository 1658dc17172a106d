/*
 * Checks the code that differs between operating systems: folders, command lines, starting
 * programs, available memory and thread priority. Functions that take the platform's name and
 * variables as arguments are run through tables, so the rules of other systems are tested on
 * whichever one builds this. Those that ask the running system sit behind #if blocks with
 * expectations for that system. Tests that write files to check folders share a fixture with a
 * fresh folder per test. The address space limit and the lowered priority are applied in a child
 * process and a worker thread, because they would otherwise stay in force for later tests.
 */
#include "platform/platform.h"
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if defined(_WIN32)
#include <windows.h>
// windows.h first
#include <shellapi.h>
#endif

namespace vorlapad {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
// Takes UTF-8 because the command line under test is UTF-8, while the system's parser wants
// UTF-16.
std::wstring to_wide(const std::string& utf8) {
    // UTF-16 never needs more units than UTF-8 has bytes, so this is room enough. The explicit
    // length keeps a terminating nul out of the result, and empty text makes the call return 0,
    // which resizes to empty.
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                    static_cast<int>(wide.size())));
    return wide;
}

std::string to_utf8(const std::wstring& wide) {
    // A UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair four, so four per
    // unit cannot fall short. The resize then cuts to what was written.
    std::string utf8(wide.size() * 4, '\0');
    utf8.resize(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, nullptr));
    return utf8;
}
#endif

// An unset appdata means that the variable does not exist; an unset expected path means that no
// path may be returned.
struct ConfigCase {
    const char* platform;
    const char* home;
    std::optional<std::string> appdata;
    std::optional<std::string> config_dir;
    std::optional<std::string> brushDirectory;
};

// On Windows the expected folder is Local, the sibling of the Roaming folder passed in, and
// without a value there is no fallback to the home folder. An empty variable counts as unset.
// Trailing separators must not be doubled, and the brushes folder is joined with a forward slash
// even on Windows.
TEST(ConfigPaths, FollowThePlatform) {
    const ConfigCase cases[] = {
        {"Linux", "/home/ann", std::nullopt, "/home/ann/.config/Vorlapad", "/home/ann/.config/Vorlapad/brushes"},
        {"Linux", "/home/ann/", "C:\\ignored", "/home/ann/.config/Vorlapad", "/home/ann/.config/Vorlapad/brushes"},
        {"Darwin", "/Users/ann", std::nullopt, "/Users/ann/Library/Application Support/Vorlapad",
         "/Users/ann/Library/Application Support/Vorlapad/brushes"},
        {"Windows", "C:\\Users\\ann", "C:\\Users\\ann\\AppData\\Roaming", "C:\\Users\\ann\\AppData\\Local\\Vorlapad",
         "C:\\Users\\ann\\AppData\\Local\\Vorlapad/brushes"},
        {"Windows", "C:\\Users\\ann", "C:\\Users\\ann\\AppData\\Roaming\\", "C:\\Users\\ann\\AppData\\Local\\Vorlapad",
         "C:\\Users\\ann\\AppData\\Local\\Vorlapad/brushes"},
        {"Windows", "C:\\Users\\ann", std::nullopt, std::nullopt, std::nullopt},
        {"Windows", "C:\\Users\\ann", "", std::nullopt, std::nullopt},
    };
    for (const ConfigCase& c : cases) {
        // Names the row in a failure, as the expectations below are the same lines for each of
        // them.
        SCOPED_TRACE(std::string(c.platform) + " " + c.home + " " + c.appdata.value_or("(unset)"));
        ConfigPaths paths = config_paths(c.platform, c.home, c.appdata);
        EXPECT_EQ(paths.config_dir, c.config_dir);
        EXPECT_EQ(paths.brushDirectory, c.brushDirectory);
    }
}

// Linux and FreeBSD prefer an absolute state_home and otherwise build on the home folder; with
// neither there is no recovery folder. Windows depends on local_appdata alone and joins with
// backslashes. Roots are the edge case for trimming separators: "/" must not give "//.local", and
// "C:\" must keep the one it has.
TEST(RecoveryFolder, FollowsThePlatformAndItsVariables) {
    struct Case {
        const char* platform;
        const char* home;
        std::optional<std::string> state_home;
        std::optional<std::string> local_appdata;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"Linux", "/home/ann", std::nullopt, std::nullopt, "/home/ann/.local/state/Vorlapad/recovery"},
        {"Linux", "/home/ann/", "", std::nullopt, "/home/ann/.local/state/Vorlapad/recovery"},
        {"Linux", "/home/ann", "/var/state/ann//", "C:\\ignored", "/var/state/ann/Vorlapad/recovery"},
        // A relative value would follow the working directory: ignored.
        {"Linux", "/home/ann", "state", std::nullopt, "/home/ann/.local/state/Vorlapad/recovery"},
        {"FreeBSD", "/", std::nullopt, std::nullopt, "/.local/state/Vorlapad/recovery"},
        {"Linux", "", std::nullopt, std::nullopt, std::nullopt},
        {"Darwin", "/Users/ann", "/ignored", std::nullopt, "/Users/ann/Library/Application Support/Vorlapad/recovery"},
        {"Windows", "C:\\Users\\ann", std::nullopt, "C:\\Users\\ann\\AppData\\Local",
         "C:\\Users\\ann\\AppData\\Local\\Vorlapad\\recovery"},
        {"Windows", "C:\\Users\\ann", "/ignored", "D:\\Local\\\\", "D:\\Local\\Vorlapad\\recovery"},
        {"Windows", "C:\\Users\\ann", std::nullopt, "C:\\", "C:\\Vorlapad\\recovery"},
        {"Windows", "C:\\Users\\ann", std::nullopt, std::nullopt, std::nullopt},
        {"Windows", "C:\\Users\\ann", std::nullopt, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + c.home + " " + c.state_home.value_or("(unset)") + " " +
                     c.local_appdata.value_or("(unset)"));
        EXPECT_EQ(recovery_folder(c.platform, c.home, c.state_home, c.local_appdata), c.folder);
    }
}

// The match is exact, including case: "linux" is refused like an unknown system.
TEST(Platform, OnlyThreeAreSupported) {
    EXPECT_TRUE(platform_supported("Linux"));
    EXPECT_TRUE(platform_supported("Darwin"));
    EXPECT_TRUE(platform_supported("Windows"));
    for (const char* other : {"FreeBSD", "", "linux", "SunOS"}) EXPECT_FALSE(platform_supported(other)) << other;
    EXPECT_EQ(unsupported_platform_text("FreeBSD"),
              "Your operating system (FreeBSD) is not supported! Please use Windows, macOS or Linux.");
}

TEST(Platform, NameIsTheOneThisBuildTargets) {
#if defined(_WIN32)
    EXPECT_EQ(platform_name(), "Windows");
#elif defined(__APPLE__)
    EXPECT_EQ(platform_name(), "Darwin");
#elif defined(__linux__)
    EXPECT_EQ(platform_name(), "Linux");
#else
    // On another target the exact name is left open, but it must be one that the program refuses.
    EXPECT_FALSE(platform_supported(platform_name()));
#endif
}

// The Mac and Windows commands show the folder selected in its parent, while xdg-open opens it and
// also serves systems that are not supported.
TEST(OpenConfig, CommandPerPlatform) {
    using Command = std::vector<std::string>;
    EXPECT_EQ(open_config_command("Linux", "/home/ann/.config/Vorlapad"),
              (Command{"xdg-open", "/home/ann/.config/Vorlapad"}));
    EXPECT_EQ(open_config_command("FreeBSD", "/x"), (Command{"xdg-open", "/x"}));
    EXPECT_EQ(open_config_command("Darwin", "/Users/ann/Library/Application Support/Vorlapad"),
              (Command{"open", "-R", "/Users/ann/Library/Application Support/Vorlapad"}));
    // The path mixes separators and has a "." part and a doubled backslash; the expected one has
    // single backslashes throughout and no "." part.
    EXPECT_EQ(open_config_command("Windows", "C:/Users/ann\\AppData\\.\\Local\\\\Vorlapad"),
              (Command{"explorer", "/select,", "C:\\Users\\ann\\AppData\\Local\\Vorlapad"}));
}

// Quotes are added when an argument is empty, as it would otherwise vanish from the line, or holds
// a blank, a tab or a quote. Backslashes are doubled just where a quote follows, the closing one
// included, so C:\My Files\x\y keeps its single ones inside the quotes.
TEST(WindowsCommandLine, QuotesEachArgumentForTheCRuntime) {
    struct Case {
        const char* argument;
        const char* quoted;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"/select,", "/select,"},
        {"C:\\Users\\ann", "C:\\Users\\ann"},  // backslashes without a quote stay as they are
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},  // a trailing backslash would eat the closing quote
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},                    // two backslashes before a quote: five
        {"C:\\My Files\\x\\y", "\"C:\\My Files\\x\\y\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(windows_quote_argument(c.argument), c.quoted);
    }

    // A switch without blanks stays bare while the path beside it is quoted; the program's own
    // name follows the same rule in the next check.
    auto line = windows_command_line({"explorer", "/select,", "C:\\Users\\ann smith\\AppData\\Local\\Vorlapad"});
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(*line, "explorer /select, \"C:\\Users\\ann smith\\AppData\\Local\\Vorlapad\"");
    auto spaced = windows_command_line({"C:\\Program Files\\app.exe", "x"});
    ASSERT_TRUE(spaced.ok());
    EXPECT_EQ(*spaced, "\"C:\\Program Files\\app.exe\" x");
    // Without a first element there is no program to name. A quote inside the program's name is an
    // error because Windows parses the first token without backslash escapes, so it could not be
    // written there.
    EXPECT_FALSE(windows_command_line({}).ok());
    EXPECT_FALSE(windows_command_line({"bad\"name", "x"}).ok());
}

#if defined(_WIN32)
// The system's own parser must read every quoted argument back unchanged.
TEST(WindowsCommandLine, RoundTripsThroughTheSystemParser) {
    // The first entry is an ordinary program path, since the parser reads the first token by
    // simpler rules; the awkward values come after it. They cover backslashes at the end, before a
    // blank and before a quote, plus text outside ASCII.
    const std::vector<std::string> argv = {"C:\\Program Files\\app.exe",
                                           "",
                                           "plain",
                                           "two words",
                                           "end\\",
                                           "end with space\\ ",
                                           "a\\\\\"b",
                                           "\"",
                                           "\\\\server\\share\\",
                                           "tab\tand\nnewline",
                                           "\xc3\xa4rger"};
    auto line = windows_command_line(argv);
    ASSERT_TRUE(line.ok());
    const std::wstring wide = to_wide(*line);
    int count = 0;
    wchar_t** parsed = CommandLineToArgvW(wide.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    std::vector<std::string> back;
    for (int i = 0; i < count; ++i) back.push_back(to_utf8(parsed[i]));
    // The parser returns the pointers and the strings in one block, so they are copied into back
    // before it is released.
    LocalFree(parsed);
    EXPECT_EQ(back, argv);
}

TEST(RunAndWait, StartsWithoutAShellAndReportsWhatCannotStart) {
    // The exit code has to come back unchanged: 3 cannot be confused with success or with a
    // general failure of 1.
    auto status = run_and_wait({"cmd", "/c", "exit 3"});
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status.value(), 3);

    // A program that cannot be started is an error naming it, not an exit status, so callers can
    // tell it from a program that ran and failed.
    auto missing = run_and_wait({"vorlapad-no-such-command-here", "x"});
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("vorlapad-no-such-command-here"), std::string::npos);
}

TEST(Platform, HomeAndExecutableFolderComeFromTheSystem) {
    const auto profile = environment("USERPROFILE");
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(home_folder(), *profile);
    const auto local = environment("LOCALAPPDATA");
    ASSERT_TRUE(local.has_value());
    // Expects the same folder by two routes: config_paths derives it from APPDATA, and
    // LOCALAPPDATA names it directly. This holds where Local and Roaming are siblings, as in a
    // standard profile.
    EXPECT_EQ(config_paths(platform_name(), home_folder(), environment("APPDATA")).config_dir, *local + "\\Vorlapad");
    EXPECT_EQ(recovery_folder(), *local + "\\Vorlapad\\recovery");

    const auto folder = executable_folder();
    ASSERT_TRUE(folder.has_value());
    // The folder comes back as UTF-8; going through u8string stops the path from being read in the
    // local code page. The test program must keep the name platform_tests.exe.
    EXPECT_TRUE(fs::exists(fs::path(std::u8string(folder->begin(), folder->end())) / "platform_tests.exe"));
}
#else
TEST(RunAndWait, StartsWithoutAShellAndReportsWhatCannotStart) {
    auto status = run_and_wait({"sh", "-c", "exit 3"});
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status.value(), 3);

    // An argument is passed as it is, never interpreted by a shell.
    fs::path marker = fs::temp_directory_path() / "vorlapad-run-and-wait-marker";
    // A marker left by an earlier run would look like a command that a shell had run.
    fs::remove(marker);
    // A shell would end the echo at the semicolon and run touch; as a plain argument the whole
    // text is merely printed.
    auto echoed = run_and_wait({"echo", "; touch " + marker.string()});
    ASSERT_TRUE(echoed.ok());
    EXPECT_FALSE(fs::exists(marker));

    // A failed start must come back as an error with the command's name in it, not as an exit
    // status of the child.
    auto missing = run_and_wait({"vorlapad-no-such-command-here", "x"});
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("vorlapad-no-such-command-here"), std::string::npos);
}

TEST(Platform, ExecutableFolderHoldsThisTest) {
    const auto folder = executable_folder();
    ASSERT_TRUE(folder.has_value());
    // Depends on the name of the test program: renaming the build target breaks this check.
    EXPECT_TRUE(fs::exists(fs::path(*folder) / "platform_tests"));
}
#endif

// Gives a test a folder of its own, named after the test, so tests of this fixture do not meet in
// one place.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vorlapad-platform-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that crashed never reached TearDown, so leftovers are cleared before the folder is
        // made.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// The result has two levels: ok() says whether the path could be dealt with, and the value says
// whether a folder was created by this call. The second call on the same path therefore succeeds
// with false.
TEST_F(TempDir, CheckDirectoryCreatesOnlyWhatIsMissing) {
    std::string nested = (dir / "a/b/brushes").string();
    auto created = checkDirectory(nested);
    ASSERT_TRUE(created.ok()) << created.error();
    EXPECT_TRUE(created.value());
    EXPECT_TRUE(fs::is_directory(nested));

    auto again = checkDirectory(nested);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again.value());

    // Something already at the path is left alone, even a plain file.
    std::string file = (dir / "brushes").string();
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is checked.
    std::ofstream(file) << "not a folder";
    auto beside = checkDirectory(file);
    ASSERT_TRUE(beside.ok());
    EXPECT_FALSE(beside.value());
    EXPECT_TRUE(fs::is_regular_file(file));

    // Paths are UTF-8 on every system, never the local code page.
    const std::string accented = (dir / "brushes-").string() + "\xc3\xa4\xe6\x97\xa5";
    auto made = checkDirectory(accented);
    ASSERT_TRUE(made.ok()) << made.error();
    // Spells the same two letters as code points, U+00E4 and U+65E5, so the folder is looked up
    // independently of the raw bytes passed in.
    EXPECT_TRUE(fs::is_directory(fs::path(dir / u8"brushes-\u00e4\u65e5")));

    // A plain file in the way of a parent cannot be worked around.
    auto blocked = checkDirectory(file + "/inner");
    EXPECT_FALSE(blocked.ok());
}

// A base folder counts when it holds gtk/setup.xml. The files are added from the lowest priority
// to the highest, so each new one has to win over what was found before.
TEST_F(TempDir, ResourcesBesideTheProgramThenInstalledThenWorkingFolder) {
    auto touch = [](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "<interface/>";
    };
    const fs::path bin = dir / "prefix" / "bin";
    const fs::path share = dir / "prefix" / "share" / "vorlapad";
    fs::create_directories(bin);
    const std::string cwd = (dir / "cwd").string();

    // The bin folder exists but holds no resources yet, so its presence alone must not be enough.
    // The working folder is returned without a check: it was never created.
    EXPECT_EQ(resource_base_for(bin.string(), cwd), cwd);
    EXPECT_EQ(resource_base_for(std::nullopt, cwd), cwd);

    touch(share / "gtk" / "setup.xml");
    // Comparing as paths forgives a repeated separator but not a leftover ".." between bin and
    // share.
    EXPECT_EQ(fs::path(resource_base_for(bin.string(), cwd)), share);

    // A build tree keeps its resources beside the program; they win.
    touch(bin / "gtk" / "setup.xml");
    EXPECT_EQ(fs::path(resource_base_for(bin.string(), cwd)), bin);
}

TEST(ResourcePath, IsAbsoluteAndKeepsTheRelativePart) {
    std::string path = get_resource_path("gtk/setup.xml");
    EXPECT_TRUE(fs::path(path).is_absolute());
    EXPECT_EQ(fs::path(path).filename(), "setup.xml");
    EXPECT_EQ(fs::path(path).parent_path().filename(), "gtk");
}

// The unit kB in meminfo means 1024 bytes, so 7 kB is 7168. A missing key, another unit or a
// number above 64 bits gives no value rather than 0, which would read as no memory left.
TEST(AvailableMemory, IsMemAvailableOfMeminfoInBytes) {
    const struct {
        const char* what;
        std::string text;
        std::optional<std::uint64_t> bytes;
    } rows[] = {
        {"as Linux writes it",
         "MemTotal:       24683912 kB\nMemFree:        19213852 kB\nMemAvailable:   21774380 kB\n",
         std::uint64_t(21774380) << 10},
        {"last line without a newline", "MemTotal: 10 kB\nMemAvailable: 7 kB", 7 * 1024},
        {"an older kernel without it", "MemTotal:       24683912 kB\nMemFree:        19213852 kB\n", std::nullopt},
        {"not a number", "MemAvailable:   lots kB\n", std::nullopt},
        {"another unit", "MemAvailable:   7 MB\n", std::nullopt},
        {"a prefix of another key", "XMemAvailable: 7 kB\n", std::nullopt},
        {"beyond 64 bits", "MemAvailable: 99999999999999999999 kB\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(meminfo_available(row.text), row.bytes) << row.what;
}

#if defined(__linux__)
// Under ulimit -v an allocation fails long before the machine runs short.
TEST(AvailableMemory, IsNoMoreThanAnAddressSpaceLimitLeaves) {
    const auto unlimited = available_memory();
    ASSERT_TRUE(unlimited.has_value());
    EXPECT_GT(*unlimited, 0u);
    // The limit would stay on the whole process, so a child takes it. The child reports through
    // its exit status, because a failed assertion there would return into the test runner and run
    // the remaining tests twice.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ifstream status("/proc/self/status");
        std::uint64_t used_kib = 0;
        // VmSize is the address space already in use. The number starts after the seven characters
        // of the key; stoull skips the blanks before it and stops at the unit.
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) used_kib = std::stoull(line.substr(7));
        // The limit counts the total, so 64 MiB are added to what is in use: 200000 KiB in use
        // gives 204800000 + 67108864 = 271908864 bytes.
        const rlimit limit{(used_kib << 10) + (std::uint64_t(64) << 20), RLIM_INFINITY};
        // A size of 0 means that the line was not found, and a limit built on it would be
        // meaningless. _exit skips the exit handlers and buffers inherited from the parent.
        if (used_kib == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        const auto capped = available_memory();
        // At most 64 MiB can be left. The lower bound of 32 MiB allows for what the child has
        // mapped since the size was read, yet still rejects an answer near zero.
        _exit(capped && *capped <= (std::uint64_t(64) << 20) && *capped > (std::uint64_t(32) << 20) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has a meaning only after a normal exit; a child killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the limit could not be set; 1: the headroom was not seen";
}
#endif

// A worker that steps back must not take the GTK thread (or the process) with it.
TEST(RunBehindThePerson, LowersTheCallingThreadAlone) {
#if defined(__linux__) || defined(_WIN32)
#if defined(_WIN32)
    // Windows counts upward for more important threads and Linux nice values count downward. The
    // minus sign makes a larger number mean further behind on both.
    auto priority = [] { return -GetThreadPriority(GetCurrentThread()); };
#else
    // Linux keeps a nice value per thread, so the thread's own id is asked for; the process id
    // would give the main thread's value.
    auto priority = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); };
#endif
    const int before = priority();
    // 19 is the weakest nice value, so the worker could not go lower and the comparison would fail
    // without a fault.
    if (before >= 19) GTEST_SKIP() << "already the lowest priority";
    // Starts equal to before, so a worker that changes nothing fails the strict comparison. The
    // join makes the value readable here without a lock.
    int worker = before;
    std::thread([&] {
        run_behind_the_person();
        worker = priority();
    }).join();
    EXPECT_GT(worker, before);
    // Read again on this thread after the worker has ended: a change for the whole process would
    // show here.
    EXPECT_EQ(priority(), before);
#else
    GTEST_SKIP() << "no per-thread priority here";
#endif
}

}  // namespace
}  // namespace vorlapad
