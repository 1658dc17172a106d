/*
 * Builds the real setup form inside capture, under a temporary home folder, and then compares the
 * printed lines, the dialogs, the exit status and the folders on disk. The fixture supplies the
 * hooks, the home folder and the recorded dialogs, and is built anew for each test, so every test
 * begins without a configuration. Output is examined after capture returns, when the form has
 * already been destroyed. The table at the end feeds the same form UI files it cannot use.
 */
#include "app/app.h"

#include "ui/ui_test_support.h"

#include <gmock/gmock.h>

namespace vorlapad {
namespace {

using namespace vorlapad::test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The setup form as the program builds it, with its configuration folders in
// a temporary home folder on Linux, and every dialog answered.
class SetupTest : public testing::Test {
protected:
    // The platform is only a name handed to the form, so a test can take the Windows path on any
    // machine. The folders hook is the program's own set_up_configuration, which is why these
    // tests find real folders on disk afterwards.
    SetupHooks hooks(std::string platform = "Linux") {
        SetupHooks h;
        h.ui_file = kSetupXml;
        h.platform = std::move(platform);
        h.folders = set_up_configuration;
        return h;
    }
    std::string config_dir() const { return home.str() + "/.config/Vorlapad"; }
    std::string brush_dir() const { return config_dir() + "/brushes"; }

    TempDir home;
    // Must stay below home: members are initialised in the order they are declared, and this one
    // reads home.str(). Destruction runs the other way, so it ends before the folder does.
    ScopedEnv home_env{"HOME", home.str()};
    AnsweredDialogs dialogs;
};

TEST_F(SetupTest, FirstStartCreatesTheFoldersAndASecondStartFindsThem) {
    Output first = capture([&] {
        vorlapad::Setup setup(hooks());
        EXPECT_NE(setup.window(), nullptr);
        EXPECT_EQ(setup.exit_status(), std::nullopt);
        EXPECT_EQ(setup.folders().config_dir, config_dir());
        EXPECT_EQ(setup.folders().brushDirectory, brush_dir());
    });
    // ElementsAre accepts exactly these lines in this order, so an additional line printed at
    // start fails the test too.
    EXPECT_THAT(first.out, ElementsAre("Using configuration directory: " + config_dir(),
                                       "Directory '" + brush_dir() + "' not found - created."));
    EXPECT_TRUE(fs::is_directory(brush_dir()));

    // The first form is gone by now but its folders remain, so only the line naming the
    // configuration directory is left to print.
    Output second = capture([&] { vorlapad::Setup setup(hooks()); });
    EXPECT_THAT(second.out, ElementsAre("Using configuration directory: " + config_dir()));
    EXPECT_THAT(dialogs.shown, IsEmpty());
}

TEST_F(SetupTest, APlainFileNamedBrushesIsLeftAlone) {
    // The name is taken before the form starts. An existing entry of any kind counts as present,
    // hence no "created" line below, no exit status and unchanged contents.
    write_file(brush_dir(), "not a folder");
    Output output = capture([&] {
        vorlapad::Setup setup(hooks());
        EXPECT_NE(setup.window(), nullptr);
        EXPECT_EQ(setup.exit_status(), std::nullopt);
    });
    EXPECT_THAT(output.out, ElementsAre("Using configuration directory: " + config_dir()));
    EXPECT_TRUE(fs::is_regular_file(brush_dir()));
    EXPECT_EQ(read_file(brush_dir()), "not a folder");
}

TEST_F(SetupTest, AConfigurationFolderThatCannotBeMadeEndsTheProgramWithAnError) {
    // With a plain file at .config no folder can be made beneath it, so creating .config/Vorlapad
    // fails whatever the permissions are.
    write_file(home.path() / ".config", "a file in the way");
    Output output = capture([&] {
        vorlapad::Setup setup(hooks());
        EXPECT_EQ(setup.exit_status(), 1);
    });
    EXPECT_THAT(output.out, IsEmpty());
    // Stops the test here if the count differs, because the next lines index err[0].
    ASSERT_EQ(output.err.size(), 1u);
    EXPECT_THAT(output.err[0], testing::StartsWith("Error: "));
    EXPECT_THAT(output.err[0], HasSubstr(config_dir()));
    // started from a menu, the person sees no standard error
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].type, GTK_MESSAGE_ERROR);
    // The dialog carries the same text as the error line without its "Error: " prefix, so the two
    // must be changed together.
    EXPECT_EQ("Error: " + dialogs.shown[0].text, output.err[0]);
}

TEST_F(SetupTest, WindowsWithoutAppdataRunsWithoutBrushesAndSaysSoWhenAskedToInstall) {
    ScopedEnv appdata("APPDATA", std::nullopt);
    std::optional<Output> output;
    output = capture([&] {
        vorlapad::Setup setup(hooks("Windows"));
        EXPECT_NE(setup.window(), nullptr);
        EXPECT_EQ(setup.exit_status(), std::nullopt);
        EXPECT_EQ(setup.folders().config_dir, std::nullopt);
        EXPECT_EQ(setup.folders().brushDirectory, std::nullopt);

        const std::string package = home.str() + "/chalk.vorlabrush";
        write_file(package, "PK");
        // An ASSERT in a lambda returns from the lambda only, not from the test. If the chooser
        // refuses the file, the form's two handlers are skipped and the line count after capture
        // fails as well.
        ASSERT_TRUE(gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(widget(setup, "brushInstaller")), package.c_str()));
        setup.on_brush_set();
        setup.on_open_config_clicked();
        EXPECT_NE(setup.window(), nullptr);
    });
    // The lines follow the order of the calls: the first comes from building the form, the next
    // two from on_brush_set, the last from on_open_config_clicked. That last error goes to
    // standard output, unlike the one that ends the program at start.
    ASSERT_EQ(output->out.size(), 4u);
    EXPECT_THAT(output->out[0], HasSubstr("APPDATA"));
    EXPECT_EQ(output->out[1], "Installing brush: " + home.str() + "/chalk.vorlabrush");
    EXPECT_THAT(output->out[2], HasSubstr("cannot be installed"));
    EXPECT_THAT(output->out[3], testing::StartsWith("Error: Could not open the configuration folder: "));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].title, "Installing brush...");
    // The refusal is both printed and shown, word for word; the "Installing brush" line before it
    // has no dialog.
    EXPECT_EQ(dialogs.shown[0].text, output->out[2]);
    EXPECT_EQ(dialogs.shown[1].title, "Error");
}

// Broken UI files: each must end the program with its own message.
struct BrokenFile {
    const char* name;
    const char* xml;  // null: the file does not exist
    // Also decides whether the two configuration lines are expected before out.
    bool has_window;
    std::vector<std::string> out;
    // True: exactly one line on standard error, beginning with "Error: ". The rest of its wording
    // is left open, since only the prefix is compared.
    bool error_line;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BrokenFile.
void PrintTo(const BrokenFile& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface and not TestWithParam, because SetupTest already derives from
// testing::Test and a second copy of that base would be ambiguous.
class SetupBrokenFile : public SetupTest, public testing::WithParamInterface<BrokenFile> {};

TEST_P(SetupBrokenFile, EndsTheProgramWithItsMessage) {
    const BrokenFile& c = GetParam();
    TempDir folder;
    const std::string path = folder.str() + "/setup.xml";
    // A null xml writes nothing, so the path handed to the form names a file that does not exist.
    if (c.xml) write_file(path, c.xml);
    SetupHooks h = hooks();
    h.ui_file = path;
    Output output = capture([&] {
        vorlapad::Setup setup(h);
        EXPECT_EQ(setup.window() != nullptr, c.has_window);
        // Needed beside the next line: an empty optional also compares unequal to 0, so that check
        // alone would pass for a form that never asked to end.
        EXPECT_TRUE(setup.exit_status().has_value());
        EXPECT_NE(setup.exit_status(), 0);
    });
    // The configuration lines come first whenever the window was found.
    std::vector<std::string> expected;
    // For example, NoWindow expects its one message alone, while WindowOnly expects the two
    // configuration lines and then its own two, four in all.
    if (c.has_window) {
        expected = {"Using configuration directory: " + config_dir(),
                    "Directory '" + brush_dir() + "' not found - created."};
    }
    expected.insert(expected.end(), c.out.begin(), c.out.end());
    EXPECT_EQ(output.out, expected);
    EXPECT_EQ(output.err.size(), c.error_line ? 1u : 0u);
    if (c.error_line && !output.err.empty()) {
        EXPECT_THAT(output.err[0], testing::StartsWith("Error: "));
    }
}

// The names become part of the test names, so they must be unique and hold only letters and
// digits. WrongKind expects the same list as WindowOnly although its projectName exists: a label
// under that id counts as missing.
INSTANTIATE_TEST_SUITE_P(
    Table, SetupBrokenFile,
    testing::Values(
        BrokenFile{"Missing", nullptr, false, {}, true}, BrokenFile{"NotXml", "this is not a UI file", false, {}, true},
        BrokenFile{"NoWindow",
                   R"(<interface><object class="GtkEntry" id="projectName"/></interface>)",
                   false,
                   {"Could not find setupWindow in the XML file."},
                   false},
        BrokenFile{"WindowOnly",
                   R"(<interface><object class="GtkWindow" id="setupWindow"/></interface>)",
                   true,
                   {"One or more widgets not found in setup.xml. Closing.",
                    "Missing or of the wrong kind: projectName, windowWidth, windowHeight, backgroundColour, "
                    "fullscreen, transparentBackground, createCanvas, close, gridMode, gridColour, pixelSize, "
                    "cellCount, brushInstaller, openConfig, "
                    "pictureFile, clearPicture, pastePicture"},
                   false},
        BrokenFile{"WrongKind",
                   R"(<interface><object class="GtkWindow" id="setupWindow"><child>
                        <object class="GtkLabel" id="projectName"/></child></object></interface>)",
                   true,
                   {"One or more widgets not found in setup.xml. Closing.",
                    "Missing or of the wrong kind: projectName, windowWidth, windowHeight, backgroundColour, "
                    "fullscreen, transparentBackground, createCanvas, close, gridMode, gridColour, pixelSize, "
                    "cellCount, brushInstaller, openConfig, "
                    "pictureFile, clearPicture, pastePicture"},
                   false}),
    [](const testing::TestParamInfo<BrokenFile>& info) { return info.param.name; });

}  // namespace
}  // namespace vorlapad
