/*
 * Checks the platform layer mostly through functions that take the platform's name and the
 * environment as arguments, so the rules for Linux, macOS and Windows are all tested on whichever
 * machine runs them. The remaining tests touch the real system: they start programs, create
 * folders under the temporary directory and resolve a resource path. Results are checked for ok()
 * before their value or error is read.
 */
#include "app/platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vorlapad {
namespace {

namespace fs = std::filesystem;

struct ConfigCase {
    const char* platform;
    const char* home;
    // Absent is an unset variable and "" one that is set but empty; on Windows both leave the
    // program without folders.
    std::optional<std::string> appdata;
    std::optional<std::string> config_dir;
    std::optional<std::string> brushDirectory;
};

TEST(ConfigPaths, FollowThePlatform) {
    // On Windows the last part of APPDATA is replaced: C:\Users\ann\AppData\Roaming leads to its
    // sibling Local, and then Vorlapad below that. A separator at the end, of home or of APPDATA,
    // changes nothing. The brushes folder is joined with a forward slash on every platform, so
    // Windows paths come out mixed.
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
        SCOPED_TRACE(std::string(c.platform) + " " + c.home + " " + c.appdata.value_or("(unset)"));
        ConfigPaths paths = config_paths(c.platform, c.home, c.appdata);
        EXPECT_EQ(paths.config_dir, c.config_dir);
        EXPECT_EQ(paths.brushDirectory, c.brushDirectory);
    }
}

TEST(Platform, OnlyThreeAreSupported) {
    EXPECT_TRUE(platform_supported("Linux"));
    EXPECT_TRUE(platform_supported("Darwin"));
    EXPECT_TRUE(platform_supported("Windows"));
    // The comparison is exact, case included: "linux" is refused although "Linux" is supported.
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
    // On any other system the name itself is left open, but it must not pass for one of the
    // supported three.
    EXPECT_FALSE(platform_supported(platform_name()));
#endif
}

TEST(OpenConfig, CommandPerPlatform) {
    using Command = std::vector<std::string>;
    EXPECT_EQ(open_config_command("Linux", "/home/ann/.config/Vorlapad"),
              (Command{"xdg-open", "/home/ann/.config/Vorlapad"}));
    // Choosing the command does not check for support: a name that is neither Darwin nor Windows
    // gets xdg-open.
    EXPECT_EQ(open_config_command("FreeBSD", "/x"), (Command{"xdg-open", "/x"}));
    EXPECT_EQ(open_config_command("Darwin", "/Users/ann/Library/Application Support/Vorlapad"),
              (Command{"open", "-R", "/Users/ann/Library/Application Support/Vorlapad"}));
    // The path is normalised for Explorer: the forward slash is turned, the "." part dropped and
    // the doubled backslash reduced to one.
    EXPECT_EQ(open_config_command("Windows", "C:/Users/ann\\AppData\\.\\Local\\\\Vorlapad"),
              (Command{"explorer", "/select,", "C:\\Users\\ann\\AppData\\Local\\Vorlapad"}));
}

TEST(RunAndWait, StartsWithoutAShellAndReportsWhatCannotStart) {
    // A program that starts and then fails is still an ok result, with its exit status as the
    // value; an error is kept for one that could not be started.
    auto status = run_and_wait({"sh", "-c", "exit 3"});
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status.value(), 3);

    // An argument is passed as it is, never interpreted by a shell.
    fs::path marker = fs::temp_directory_path() / "vorlapad-run-and-wait-marker";
    // A marker left by an earlier run would make the check below fail for no reason.
    fs::remove(marker);
    // If a shell read this line, it would end echo at the semicolon and run touch, which would
    // create the marker.
    auto echoed = run_and_wait({"echo", "; touch " + marker.string()});
    ASSERT_TRUE(echoed.ok());
    EXPECT_FALSE(fs::exists(marker));

    auto missing = run_and_wait({"vorlapad-no-such-command-here", "x"});
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("vorlapad-no-such-command-here"), std::string::npos);
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder.
        // Ids are reused, so whatever an earlier run left under this name is removed first.
        dir = fs::temp_directory_path() / ("vorlapad-platform-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(TempDir, CheckDirectoryCreatesOnlyWhatIsMissing) {
    std::string nested = (dir / "a/b/brushes").string();
    auto created = checkDirectory(nested);
    ASSERT_TRUE(created.ok()) << created.error();
    // The value tells whether the call created the folder. Here a, b and brushes were all missing,
    // and one call makes the three of them.
    EXPECT_TRUE(created.value());
    EXPECT_TRUE(fs::is_directory(nested));

    auto again = checkDirectory(nested);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again.value());

    // Something already at the path is left alone, even a plain file.
    std::string file = (dir / "brushes").string();
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before checkDirectory looks at it.
    std::ofstream(file) << "not a folder";
    auto beside = checkDirectory(file);
    ASSERT_TRUE(beside.ok());
    EXPECT_FALSE(beside.value());
    EXPECT_TRUE(fs::is_regular_file(file));

    // A plain file in the way of a parent cannot be worked around.
    auto blocked = checkDirectory(file + "/inner");
    EXPECT_FALSE(blocked.ok());
}

TEST(ResourcePath, ResolvesBesideTheProgramOrTheWorkingDirectory) {
    // Only the form of the path is checked, absolute and ending in gtk/setup.xml, so the test does
    // not depend on the file being there.
    std::string path = get_resource_path("gtk/setup.xml");
    EXPECT_TRUE(fs::path(path).is_absolute());
    EXPECT_EQ(fs::path(path).filename(), "setup.xml");
    EXPECT_EQ(fs::path(path).parent_path().filename(), "gtk");
}

}  // namespace
}  // namespace vorlapad
