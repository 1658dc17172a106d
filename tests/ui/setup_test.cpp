/*
 * Drives the project setup form through its widgets and checks what comes out of it. A test builds
 * a Setup from hooks(), changes widgets found by their id, then submits the form or emits a
 * signal. The outcome is read in three places: printed lines caught by capture(), dialogs recorded
 * in `dialogs.shown`, and submitted parameters recorded in `started`. The later fixtures extend
 * the first one, adding the choice of a picture, then its alpha and the project settings stored in
 * a PNG. The temporary HOME has to be in place before a Setup is built, which the fixture's
 * members see to.
 */
#include "ui/setup.h"

#include "raster/png_writer.h"
#include "ui_test_support.h"

#include <SDL_image.h>
#include <gmock/gmock.h>

namespace vorlapad {
namespace {

using namespace vorlapad::test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Setting the text emits the entry's change signal as typing does, so whatever the form has
// connected to it runs before this returns.
void set_text(const Setup& setup, const char* id, const char* text) {
    gtk_entry_set_text(GTK_ENTRY(widget(setup, id)), text);
}

// A temporary home folder on Linux, with every dialog answered.
class SetupTest : public testing::Test {
protected:
    // Builds the hooks that tie a Setup to this fixture. They capture `this`, so a Setup made from
    // them must not be used after the fixture is gone.
    SetupHooks hooks(std::string platform = "Linux") {
        SetupHooks h;
        h.ui_file = kSetupXml;
        h.platform = std::move(platform);
        // Records the parameters instead of opening a drawing window, so the size of `started`
        // tells whether a submit was accepted.
        h.start_project = [this](const ProjectParams& params) { started.push_back(params); };
        // The type is written vorlapad::Setup because testing::Test has a member called Setup, put
        // there to catch a misspelt SetUp, and inside a fixture the bare name would find that
        // member.
        h.folders = [this](vorlapad::Setup&) -> std::optional<ConfigPaths> {
            fs::create_directories(brush_dir());
            return ConfigPaths{config_dir(), brush_dir()};
        };
        return h;
    }
    std::string config_dir() const { return home.str() + "/.config/Vorlapad"; }
    std::string brush_dir() const { return config_dir() + "/brushes"; }

    TempDir home;
    // The initialiser reads home.str(), so `home` must stay declared above this member: members
    // are built in the order of their declaration and destroyed in reverse.
    ScopedEnv home_env{"HOME", home.str()};
    AnsweredDialogs dialogs;
    std::vector<ProjectParams> started;
};

TEST_F(SetupTest, AnUnsupportedPlatformIsRefusedWithADialogAndEndsTheProgram) {
    Output output = capture([&] {
        vorlapad::Setup setup(hooks("Plan9"));
        // A refused platform leaves no window but is an orderly end, hence the status 0.
        EXPECT_EQ(setup.window(), nullptr);
        EXPECT_EQ(setup.exit_status(), 0);
    });
    const std::string text = "Your operating system (Plan9) is not supported! Please use Windows, macOS or Linux.";
    EXPECT_THAT(output.out, ElementsAre("Error: " + text));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Error");
    EXPECT_EQ(dialogs.shown[0].text, text);
    EXPECT_EQ(dialogs.shown[0].type, GTK_MESSAGE_ERROR);
    // The `folders` hook would have created this directory, so its absence shows that the refusal
    // comes before any folder is made.
    EXPECT_FALSE(fs::exists(home.path() / ".config"));
}

// Typed form values and what the submit does with them.
struct SubmitCase {
    // The sizes are strings because the form hands on text as typed, and a case must be able to
    // hold text that is no number.
    const char* name;
    const char* width;
    const char* height;
    bool valid;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing case.
// Without it the struct would be printed as raw bytes.
void PrintTo(const SubmitCase& c, std::ostream* os) { *os << "'" << c.name << "' " << c.width << " x " << c.height; }

// Takes WithParamInterface rather than TestWithParam, since SetupTest already derives from
// testing::Test and a second such base would be ambiguous.
class SetupSubmit : public SetupTest, public testing::WithParamInterface<SubmitCase> {};

TEST_P(SetupSubmit, StartsAProjectOnlyWithAValidForm) {
    const SubmitCase& c = GetParam();
    // The optional lets the Setup be built inside the capture below and still live on after it, so
    // lines printed during construction stay out of the output checked for the submit.
    std::optional<vorlapad::Setup> setup;
    capture([&] { setup.emplace(hooks()); });
    set_text(*setup, "projectName", c.name);
    set_text(*setup, "windowWidth", c.width);
    set_text(*setup, "windowHeight", c.height);

    Output output = capture([&] { setup->on_submit_clicked(); });
    if (c.valid) {
        EXPECT_THAT(output.out, IsEmpty());
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].name, c.name);
        // The text is compared, not its number: "080" has to arrive as "080", with its leading
        // zero.
        EXPECT_EQ(started[0].width, c.width);
        EXPECT_EQ(started[0].height, c.height);
        EXPECT_THAT(dialogs.shown, IsEmpty());
    } else {
        EXPECT_THAT(output.out, ElementsAre("Error: Invalid input provided for project creation"));
        EXPECT_THAT(started, IsEmpty());
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].title, "Error");
        EXPECT_EQ(dialogs.shown[0].text,
                  "Invalid input provided.\nMake sure the project name only contains alphanumeric characters, "
                  "and the width and height are numbers.");
        EXPECT_EQ(dialogs.shown[0].parent, GTK_WINDOW(setup->window()));
        // The form stays as it was typed.
        EXPECT_NE(setup->window(), nullptr);
        // A refused submit must not clear or tidy the entries, so that a person can correct the
        // one that was wrong.
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(widget(*setup, "projectName"))), c.name);
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(widget(*setup, "windowWidth"))), c.width);
    }
}

// Letters and digits are not limited to ASCII: "Café2" and the Arabic-Indic "٨٠" are accepted, and
// so is a size of 0. A space, an empty field, a unit, a sign or a decimal point makes the form
// invalid, even when the other fields are good.
INSTANTIATE_TEST_SUITE_P(
    Table, SetupSubmit,
    testing::Values(SubmitCase{"Sketch1", "800", "600", true}, SubmitCase{"Café2", "080", "٨٠", true},
                    SubmitCase{"Sketch1", "0", "0", true}, SubmitCase{"Sketch 1", "800", "600", false},
                    SubmitCase{"", "800", "600", false}, SubmitCase{"Sketch1", "80px", "600", false},
                    SubmitCase{"Sketch1", "800", "-5", false}, SubmitCase{"Sketch1", "8.5", "600", false},
                    SubmitCase{"Sketch1", "", "600", false}));

TEST_F(SetupTest, SubmitHandsOverTheRawFormValues) {
    std::optional<vorlapad::Setup> setup;
    capture([&] { setup.emplace(hooks()); });
    set_text(*setup, "projectName", "Grid1");
    // The submit does not check the cell size, not even in grid mode, so this text must pass and
    // reach the parameters unchanged.
    set_text(*setup, "pixelSize", "not checked here");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget(*setup, "gridMode")), TRUE);
    const GdkRGBA background{0.5, 0.25, 1.0, 1.0}, grid{0.0, 1.0, 0.75, 1.0};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(widget(*setup, "backgroundColour")), &background);
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(widget(*setup, "gridColour")), &grid);

    capture([&] { setup->on_submit_clicked(); });
    ASSERT_EQ(started.size(), 1u);
    const ProjectParams& p = started[0];
    EXPECT_EQ(p.name, "Grid1");
    // The test never types a size, so 800 and 600 are the form's own defaults.
    EXPECT_EQ(p.width, "800");
    EXPECT_EQ(p.height, "600");
    EXPECT_FALSE(p.fullscreen);
    EXPECT_TRUE(p.grid_mode);
    EXPECT_EQ(p.pixel_size, "not checked here");
    // The channels must pass as real numbers. Rounding to 8 bits on the way would turn 0.5 into
    // 128 / 255, about 0.502, which this comparison would refuse.
    EXPECT_DOUBLE_EQ(p.background.red, 0.5);
    EXPECT_DOUBLE_EQ(p.background.green, 0.25);
    EXPECT_DOUBLE_EQ(p.background.blue, 1.0);
    EXPECT_DOUBLE_EQ(p.grid.red, 0.0);
    EXPECT_DOUBLE_EQ(p.grid.green, 1.0);
    EXPECT_DOUBLE_EQ(p.grid.blue, 0.75);
}

TEST_F(SetupTest, FullScreenUsesThePrimaryMonitorEvenOverTypedNonsense) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    // A display need not name a primary monitor, and then there is no size to compare with.
    if (!primary) GTEST_SKIP() << "this display has no primary monitor";
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(primary, &geometry);
    // GDK gives the geometry in application pixels, and the project needs device pixels: a width
    // of 1920 at a scale factor of 2 is expected as 3840.
    const int scale = gdk_monitor_get_scale_factor(primary);

    std::optional<vorlapad::Setup> setup;
    capture([&] { setup.emplace(hooks()); });
    // Both texts would make an ordinary submit fail, so a started project shows that full screen
    // bypasses the size fields altogether.
    set_text(*setup, "windowWidth", "wide");
    set_text(*setup, "windowHeight", "");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget(*setup, "fullscreen")), TRUE);
    Output output = capture([&] { setup->on_submit_clicked(); });

    EXPECT_THAT(output.out, IsEmpty());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(started[0].fullscreen);
    EXPECT_EQ(started[0].width, std::to_string(geometry.width * scale));
    EXPECT_EQ(started[0].height, std::to_string(geometry.height * scale));
}

TEST_F(SetupTest, WidthAndHeightAreInsensitiveWhileFullScreenIsTicked) {
    std::optional<vorlapad::Setup> setup;
    capture([&] { setup.emplace(hooks()); });
    // The third round ticks the box again after it was cleared, so both directions of the change
    // are covered, not just the first tick.
    for (const bool full : {true, false, true}) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget(*setup, "fullscreen")), full);
        for (const char* id : {"windowWidth", "windowHeight"})
            EXPECT_EQ(gtk_widget_get_sensitive(widget(*setup, id)), !full) << id << " with full screen " << full;
    }
}

TEST_F(SetupTest, CloseDestroysTheWindow) {
    std::optional<vorlapad::Setup> setup;
    capture([&] { setup.emplace(hooks()); });
    gtk_button_clicked(GTK_BUTTON(widget(*setup, "close")));
    // The Setup object outlives its window, and window() turns null instead of keeping a pointer
    // to the destroyed widget.
    EXPECT_EQ(setup->window(), nullptr);
    EXPECT_THAT(started, IsEmpty());
}

TEST_F(SetupTest, OpenConfigThatCannotStartIsReportedAndTheFormStays) {
    TempDir empty_path;
    // With PATH naming an empty folder, no program for opening folders can be found through it,
    // which makes the start fail on any machine.
    ScopedEnv path("PATH", empty_path.str());
    std::optional<vorlapad::Setup> setup;
    capture([&] { setup.emplace(hooks()); });
    Output output = capture([&] { gtk_button_clicked(GTK_BUTTON(widget(*setup, "openConfig"))); });
    ASSERT_EQ(output.out.size(), 1u);
    // Only the beginning is fixed, because the reason that follows depends on the system. The
    // dialog is compared with the printed line instead.
    EXPECT_THAT(output.out[0], testing::StartsWith("Error: Could not open the configuration folder: "));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Error");
    EXPECT_EQ("Error: " + dialogs.shown[0].text, output.out[0]);
    EXPECT_NE(setup->window(), nullptr);
}

TEST_F(SetupTest, BrushInstallerOffersBrushPackagesAndReportsTheOutcome) {
    std::optional<vorlapad::Setup> setup;
    capture([&] { setup.emplace(hooks()); });
    GtkFileChooser* installer = GTK_FILE_CHOOSER(widget(*setup, "brushInstaller"));
    GSList* filters = gtk_file_chooser_list_filters(installer);
    ASSERT_EQ(g_slist_length(filters), 1u);
    EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "Vorlapad brush files");
    // The list belongs to the caller but the filters in it to the chooser, so only the list is
    // freed, and not before its last use.
    g_slist_free(filters);

    const std::string package = home.str() + "/chalk.VORLABRUSH";
    write_file(package, "PK");
    ASSERT_TRUE(gtk_file_chooser_set_filename(installer, package.c_str()));
    // Setting the file name from code does not emit "file-set", which GTK keeps for a choice made
    // by the user, so the signal is sent by hand.
    Output output = capture([&] { g_signal_emit_by_name(installer, "file-set"); });
    EXPECT_THAT(output.out,
                ElementsAre("Installing brush: " + package, "The selected file is not a .vorlabrush file."));
}

TEST_F(SetupTest, ShowErrorIsAnErrorDialogOverTheForm) {
    std::optional<vorlapad::Setup> setup;
    capture([&] { setup.emplace(hooks()); });
    setup->show_error("The picture size 99999999999 x 1 is too large.");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Error");
    EXPECT_EQ(dialogs.shown[0].type, GTK_MESSAGE_ERROR);
    EXPECT_EQ(dialogs.shown[0].text, "The picture size 99999999999 x 1 is too large.");
    EXPECT_EQ(dialogs.shown[0].parent, GTK_WINDOW(setup->window()));
}

// A PNG of the given size, written by SDL.
void write_png(const std::string& path, int width, int height) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    // A fatal assertion leaves only this helper. The calling test runs on, and would then fail for
    // want of the file.
    ASSERT_NE(surface, nullptr);
    SDL_FillRect(surface, nullptr, 0xFF336699);
    ASSERT_EQ(IMG_SavePNG(surface, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(surface);
}

class SetupPicture : public SetupTest {
protected:
    void SetUp() override {
        // Built under capture so that lines printed at start-up do not mix with those of a choice
        // or a submit.
        capture([&] { setup.emplace(hooks()); });
    }

    // As the user would: pick the file in the chooser.
    Output choose(const std::string& path) {
        // Makes the two steps a real pick would: the chooser gets the file, then the signal runs
        // the form's handler. The lines that handler prints are returned.
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget(*setup, "pictureFile"));
        EXPECT_TRUE(gtk_file_chooser_set_filename(chooser, path.c_str()));
        return capture([&] { g_signal_emit_by_name(chooser, "file-set"); });
    }
    std::string text(const char* id) { return gtk_entry_get_text(GTK_ENTRY(widget(*setup, id))); }
    bool can_clear() { return gtk_widget_get_sensitive(widget(*setup, "clearPicture")); }
    // Empties `started` first, so the picture returned belongs to this submit. The text for a
    // refused submit keeps it apart from a blank project, whose picture is an empty string.
    std::string submitted_picture() {
        started.clear();
        capture([&] { setup->on_submit_clicked(); });
        return started.empty() ? "(not submitted)" : started.back().picture;
    }

    // As a member of the derived fixture it is destroyed before `started`, `dialogs` and `home` in
    // the base, which its hooks refer to.
    std::optional<vorlapad::Setup> setup;
};

TEST_F(SetupPicture, ChoosingFillsNameAndSizeFromTheHeaderAndClearingForgetsIt) {
    const std::string path = home.str() + "/holiday photo-2.png";
    write_png(path, 37, 21);
    EXPECT_FALSE(can_clear());
    EXPECT_EQ(submitted_picture(), "");

    Output output = choose(path);
    EXPECT_THAT(output.out, ElementsAre("Picture chosen: " + path + " (PNG, 37 x 21)"));
    // The space, the hyphen and the extension are dropped, because a project name with any of them
    // would fail the check made on submit.
    EXPECT_EQ(text("projectName"), "holidayphoto2");
    EXPECT_EQ(text("windowWidth"), "37");
    EXPECT_EQ(text("windowHeight"), "21");
    EXPECT_TRUE(can_clear());
    EXPECT_EQ(submitted_picture(), path);

    // The fields stay the user's to edit; clearing keeps them.
    set_text(*setup, "windowWidth", "50");
    Output cleared = capture([&] { gtk_button_clicked(GTK_BUTTON(widget(*setup, "clearPicture"))); });
    EXPECT_THAT(cleared.out, ElementsAre("Picture cleared: the project starts blank"));
    EXPECT_FALSE(can_clear());
    EXPECT_EQ(text("windowWidth"), "50");
    EXPECT_EQ(submitted_picture(), "");
    // The chooser itself must be emptied too, or it would go on showing a file that the form no
    // longer uses.
    EXPECT_EQ(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(widget(*setup, "pictureFile"))), nullptr);
    EXPECT_THAT(dialogs.shown, IsEmpty());
}

// In grid mode each pixel of the picture becomes a cell where the picture's
// size times the cell size fits the limit; the size follows the mode and the
// cell size until the person types one.
TEST_F(SetupPicture, InGridModeTheSizeGivesEachPixelACellWhereItFits) {
    const std::string path = home.str() + "/sprite.png";
    write_png(path, 37, 21);
    auto size = [&] { return text("windowWidth") + " x " + text("windowHeight"); };
    auto toggle = [&](bool on) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget(*setup, "gridMode")), on); };

    toggle(true);
    set_text(*setup, "pixelSize", "8");
    choose(path);
    // Each pixel becomes a cell of 8: 37 * 8 is 296 and 21 * 8 is 168.
    EXPECT_EQ(size(), "296 x 168");
    set_text(*setup, "pixelSize", "293");  // 10841 x 6153 fits the 2^26 pixels a picture may have, 294 would not
    EXPECT_EQ(size(), "10841 x 6153");
    // 294 would give 10878 x 6174, or 67160772 pixels against the limit of 67108864, so the size
    // falls back to the picture's own.
    set_text(*setup, "pixelSize", "294");
    EXPECT_EQ(size(), "37 x 21");
    // Text that is no number counts as no usable cell size and gives the picture's own size,
    // without an error while a person is still typing.
    set_text(*setup, "pixelSize", "no");
    EXPECT_EQ(size(), "37 x 21");
    set_text(*setup, "pixelSize", "3");
    EXPECT_EQ(size(), "111 x 63");
    toggle(false);
    EXPECT_EQ(size(), "37 x 21");

    toggle(true);
    // One typed side stops both from following. The height is still 63 from the cell size 3, where
    // a cell size of 4 would have made it 84.
    set_text(*setup, "windowWidth", "100");
    set_text(*setup, "pixelSize", "4");
    EXPECT_EQ(size(), "100 x 63") << "a typed size stays";
}

TEST_F(SetupPicture, ARefusedFileIsReportedAndLeavesTheFormAndTheEarlierPicture) {
    const std::string good = home.str() + "/good.png";
    write_png(good, 4, 3);
    std::string png = read_file(good);
    // A PNG starts with 8 signature bytes and a 25-byte IHDR chunk, 33 in all, with the width in
    // the four bytes from offset 16.
    std::string huge = png.substr(0, 33);
    // The length is given because the string starts with zero bytes, which would otherwise end it
    // at once. PNG stores the high byte first, so 4E 20 is 20000.
    huge.replace(16, 4, std::string("\0\0\x4E\x20", 4));  // 20000 wide

    // The second case stops after 20 bytes, just behind the width and before the height, so the
    // header is recognised but cannot be read to its end.
    const struct {
        const char* name;
        std::string contents;  // none: the file does not exist
        const char* reason;
    } cases[] = {
        {"notes.png", "not a picture at all", "it is not a PNG, JPEG, BMP or GIF picture"},
        {"cut.png", png.substr(0, 20), "it is truncated"},
        {"huge.png", huge, "it declares 20000 x 3 pixels"},
        {"gone.png", "", "it cannot be read"},
    };
    // Chosen once, before the loop, so that it has to survive each of the refusals in turn.
    choose(good);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home.str() + "/" + c.name;
        if (!c.contents.empty()) write_file(path, c.contents);
        set_text(*setup, "projectName", "Typed");
        set_text(*setup, "windowWidth", "123");
        // The form is shared by the cases, so dialogs from an earlier one must go before the count
        // below.
        dialogs.shown.clear();

        Output output = choose(path);
        const std::string text_shown = "Cannot open the picture " + path + ": ";
        ASSERT_EQ(output.out.size(), 1u);
        EXPECT_THAT(output.out[0], testing::StartsWith("Error: " + text_shown));
        EXPECT_THAT(output.out[0], HasSubstr(c.reason));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].title, "Error");
        EXPECT_EQ("Error: " + dialogs.shown[0].text, output.out[0]);
        EXPECT_EQ(dialogs.shown[0].parent, GTK_WINDOW(setup->window()));

        EXPECT_EQ(text("projectName"), "Typed");
        EXPECT_EQ(text("windowWidth"), "123");
        // The height was never typed: 3 comes from good.png, which is 4 x 3.
        EXPECT_EQ(text("windowHeight"), "3");
        EXPECT_EQ(setup->picture(), good);
        EXPECT_EQ(submitted_picture(), good);
    }
}

TEST_F(SetupPicture, OffersPicturesFirstAndAllFilesToo) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget(*setup, "pictureFile"));
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    ASSERT_EQ(g_slist_length(filters), 2u);
    // Borrowed from the chooser, which keeps its filters, so the pointer stays usable after the
    // list is freed below.
    GtkFileFilter* pictures = GTK_FILE_FILTER(filters->data);
    EXPECT_STREQ(gtk_file_filter_get_name(pictures), "Pictures (PNG, JPEG, BMP, GIF)");
    EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->next->data)), "All files");
    EXPECT_EQ(gtk_file_chooser_get_filter(chooser), pictures);
    g_slist_free(filters);

    const struct {
        const char* name;
        const char* type;
        bool shown;
    } files[] = {{"a.png", "image/png", true}, {"B.JPG", "image/jpeg", true},  {"c.gif", "image/gif", true},
                 {"d.bmp", "image/bmp", true}, {"e.txt", "text/plain", false}, {"f.tiff", "image/tiff", false}};
    for (const auto& f : files) {
        GtkFileFilterInfo info{};
        // Tells GTK which fields of `info` are filled in; a filter rule that needs another field
        // cannot match.
        info.contains = GtkFileFilterFlags(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_MIME_TYPE);
        info.display_name = f.name;
        info.mime_type = f.type;
        EXPECT_EQ(bool(gtk_file_filter_filter(pictures, &info)), f.shown) << f.name;
    }
}

TEST_F(SetupPicture, AFormPutBackAfterAFailedStartKeepsItsPicture) {
    ProjectParams params;
    params.name = "Again";
    params.width = "10";
    params.height = "20";
    // No file is written at this path, so fill() has to take the picture over without reading it.
    params.picture = home.str() + "/earlier.png";
    setup->fill(params);
    EXPECT_EQ(setup->picture(), params.picture);
    EXPECT_TRUE(can_clear());
    EXPECT_EQ(submitted_picture(), params.picture);
}

}  // namespace
}  // namespace vorlapad

namespace vorlapad {
namespace {

// A 2 x 3 PNG, RGBA when `alpha`, with a project chunk of `text` unless empty.
void write_project_png(const std::string& path, bool alpha, const std::string& text) {
    PngOptions options;
    options.alpha = alpha;
    if (!text.empty()) {
        options.keyword = kProjectKeyword;
        options.text = text;
    }
    // Three or four bytes a pixel, so 18 or 24 in all. The value 128 also goes into the alpha
    // bytes, which makes the RGBA picture partly transparent.
    const std::vector<std::uint8_t> pixels(2 * 3 * (alpha ? 4 : 3), 128);
    std::string file;
    // The qualified name means the writer from raster/png_writer.h, not the SDL helper of the same
    // name above. It hands the file over in pieces, which the callback joins in order.
    auto written = vorlapad::write_png(
        pixels, 2, 3,
        [&file](std::span<const std::uint8_t> bytes) -> Result<void> {
            file.append(bytes.begin(), bytes.end());
            return {};
        },
        options);
    ASSERT_TRUE(written) << written.error();
    write_file(path, file);
}

class SetupTransparency : public SetupPicture {
protected:
    bool active(const char* id) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget(*setup, id))); }
    // Like submitted_picture() but returns all the parameters; a refused submit gives default
    // ones.
    ProjectParams submitted() {
        started.clear();
        capture([&] { setup->on_submit_clicked(); });
        return started.empty() ? ProjectParams{} : started.back();
    }
};

// A picture that can hold alpha ticks the box; a person may untick it to
// compose over the background.
TEST_F(SetupTransparency, ThePicturesAlphaTicksTheBoxAndAPersonMayUntickIt) {
    const std::string sprite = home.str() + "/sprite.png", photo = home.str() + "/photo.png";
    write_project_png(sprite, true, "");
    write_project_png(photo, false, "");
    EXPECT_FALSE(active("transparentBackground"));
    EXPECT_FALSE(submitted().transparent);

    choose(sprite);
    EXPECT_TRUE(active("transparentBackground"));
    EXPECT_TRUE(submitted().transparent);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget(*setup, "transparentBackground")), FALSE);
    EXPECT_FALSE(submitted().transparent) << "composed over the background as before";

    // Choosing the same file again ticks the box again: a choice goes by the file and does not
    // remember the earlier untick.
    choose(sprite);
    EXPECT_TRUE(active("transparentBackground"));
    choose(photo);
    EXPECT_FALSE(active("transparentBackground"));

    // A blank project may be transparent too, and the box comes back with the input.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget(*setup, "transparentBackground")), TRUE);
    ProjectParams params = submitted();
    EXPECT_TRUE(params.transparent);
    // Changed so that fill() has something to undo: the box is still ticked from above and must
    // follow the parameters.
    params.transparent = false;
    setup->fill(params);
    EXPECT_FALSE(active("transparentBackground"));
}

TEST_F(SetupTransparency, TheProjectChunkFillsTheForm) {
    // In the first case 2 x 3 pixels with cells of 16 give 32 x 48. In the second the cells are
    // already drawn in the picture, so its size stays 2 x 3 and nothing is multiplied. In the
    // freehand case the cell size is not put into the form, and the field stays empty.
    const struct {
        const char* name;
        std::string text;
        bool grid, transparent;
        const char* cell;
        const char* size;
    } cases[] = {
        {"one pixel a cell", "grid=1 cell=16 grid-colour=#102030 one-pixel-per-cell=1 transparent=0", true, false, "16",
         "32 x 48"},
        {"grid as drawn keeps the picture's size",
         "grid=1 cell=2 grid-colour=#102030 one-pixel-per-cell=0 transparent=0", true, false, "2", "2 x 3"},
        {"transparent freehand", "grid=0 cell=1 grid-colour=#000000 one-pixel-per-cell=0 transparent=1", false, true,
         "", "2 x 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home.str() + "/chunk.png";
        // The file has alpha in each case, so an unticked box shows that transparent=0 in the
        // chunk outweighs the picture's own alpha.
        write_project_png(path, true, c.text);
        // The form is shared by the cases, so the grid mode and cell size left by the one before
        // are reset; otherwise they could pass for values read from the chunk.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget(*setup, "gridMode")), FALSE);
        set_text(*setup, "pixelSize", "");
        Output output = choose(path);
        EXPECT_THAT(output.out, ElementsAre("Picture chosen: " + path + " (PNG, 2 x 3)"));
        EXPECT_EQ(active("gridMode"), c.grid);
        EXPECT_EQ(active("transparentBackground"), c.transparent);
        EXPECT_EQ(text("pixelSize"), c.cell);
        EXPECT_EQ(text("windowWidth") + " x " + text("windowHeight"), c.size);
        if (c.grid) {
            GdkRGBA grid{};
            gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(widget(*setup, "gridColour")), &grid);
            // Green is the middle byte of #102030, so it must come back as 0x20 once the chooser's
            // real number is turned into a byte.
            EXPECT_EQ(channel_from_real(grid.green), 0x20);
        }
    }
}

TEST_F(SetupTransparency, AnUnsoundChunkIsIgnoredWithALine) {
    const std::string path = home.str() + "/hostile.png";
    // One bad value, the cell size -4, discards the whole chunk: grid=1 and transparent=1 must
    // have no effect either. The picture has no alpha, so a ticked box could only come from the
    // chunk.
    write_project_png(path, false, "grid=1 cell=-4 grid-colour=#000000 one-pixel-per-cell=1 transparent=1");
    set_text(*setup, "pixelSize", "5");
    Output output = choose(path);
    EXPECT_THAT(output.out, ElementsAre("Project settings in " + path +
                                            " ignored: its cell size is not a whole number from 1 to 16384",
                                        "Picture chosen: " + path + " (PNG, 2 x 3)"));
    EXPECT_FALSE(active("gridMode"));
    EXPECT_FALSE(active("transparentBackground"));
    // The 5 typed beforehand is still there, and the picture is used with its own size as if it
    // had no chunk.
    EXPECT_EQ(text("pixelSize"), "5");
    EXPECT_EQ(text("windowWidth"), "2");
    EXPECT_THAT(dialogs.shown, IsEmpty());
}

}  // namespace
}  // namespace vorlapad
