/*
 * Exports small pictures to real files in a temporary folder and checks both the content and what
 * happened to the folder. The first tests cover the format, the quality and the pixels, reading
 * the result back as raw bytes, with gdk-pixbuf or with load_image. The later ones prepare the
 * folder first, with a read-only file, a pipe, a link or an old temporary, then export and look at
 * contents, permissions and the names left over. ExportTemporaries runs its tests under both ways
 * of writing, through a switch that outlasts a single test and so has to be put back.
 */
#include "ui/export.h"

#include "raster/image_file.h"
#include "tools/toolbox.h"
#include "ui_test_support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace vorlapad {
namespace {

using namespace vorlapad::test;

// 3 x 2: red, green, blue / white, black, grey.
Picture small_picture() {
    // Three bytes a pixel, 3 * 2 * 3 = 18 in all, with no alpha.
    return Picture{3, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128}};
}

// A file name, the format string it must lead to, and the bytes the written file must begin with.
// `magic` is a std::string so that its length says how much of the file to compare.
struct FormatCase {
    const char* file;
    const char* format;
    std::string magic;
};

// gtest finds this by argument-dependent lookup and shows the file name in a failure, where it
// would otherwise dump the struct's bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.file; }

class ExportFormat : public testing::TestWithParam<FormatCase> {};

// The format answered for the name and the format really written are checked separately: "a.gif"
// must answer "png" and also begin with PNG's signature.
TEST_P(ExportFormat, FollowsTheExtensionWithPngForAnythingElse) {
    const FormatCase& c = GetParam();
    EXPECT_STREQ(image_format_for(c.file), c.format);

    TempDir folder;
    const std::string path = folder.str() + "/" + c.file;
    ASSERT_TRUE(export_picture(small_picture(), path).ok());
    EXPECT_EQ(read_file(path).substr(0, c.magic.size()), c.magic);

    GError* error = nullptr;
    // gdk-pixbuf recognises a picture by its content, not its name, so PNG data in "a.gif" or
    // "noext" still opens.
    GdkPixbuf* read_back = gdk_pixbuf_new_from_file(path.c_str(), &error);
    ASSERT_NE(read_back, nullptr) << (error ? error->message : "");
    EXPECT_EQ(gdk_pixbuf_get_width(read_back), 3);
    EXPECT_EQ(gdk_pixbuf_get_height(read_back), 2);
    g_object_unref(read_back);
}

// The last extension decides, in either case of letters: "a.png.txt" counts as txt and gets PNG
// only as the fallback.
INSTANTIATE_TEST_SUITE_P(Table, ExportFormat,
                         testing::Values(FormatCase{"a.png", "png", "\x89PNG"}, FormatCase{"a.PNG", "png", "\x89PNG"},
                                         FormatCase{"a.bmp", "bmp", "BM"}, FormatCase{"a.BMP", "bmp", "BM"},
                                         FormatCase{"a.jpg", "jpeg", "\xFF\xD8\xFF"},
                                         FormatCase{"a.jpeg", "jpeg", "\xFF\xD8\xFF"},
                                         FormatCase{"a.gif", "png", "\x89PNG"}, FormatCase{"noext", "png", "\x89PNG"},
                                         FormatCase{"a.png.txt", "png", "\x89PNG"}));

// The export dialog's file type: the name's extension follows it.
TEST(Export, NameForFormatReplacesAnImageExtensionOrAddsOne) {
    // An extension that already names the format stays as typed, so "photo.JPEG" is kept for jpeg.
    // One that is no image's is part of the name: "notes.txt" becomes "notes.txt.bmp". A leading
    // dot starts a name, not an extension, hence ".png.jpg".
    const struct {
        const char *name, *format, *expected;
    } cases[] = {
        {"photo.png", "jpeg", "photo.jpg"},
        {"photo.jpg", "png", "photo.png"},
        {"photo.JPEG", "jpeg", "photo.JPEG"},
        {"scan.Png", "bmp", "scan.bmp"},
        {"anim.gif", "png", "anim.png"},
        {"notes.txt", "bmp", "notes.txt.bmp"},
        {"noextension", "jpeg", "noextension.jpg"},
        {"my.photo.bmp", "png", "my.photo.png"},
        {".png", "jpeg", ".png.jpg"},
        {"", "png", ".png"},
    };
    for (const auto& c : cases) EXPECT_EQ(name_for_format(c.name, c.format), c.expected) << c.name << " " << c.format;
}

// Noise, so that the quality shows in the size.
TEST(Export, JpegQualityDefaultsToNinetyAndIsWhatIsWritten) {
    Picture noise;
    noise.width = noise.height = 64;
    std::uint32_t state = 12345;
    // A fixed start makes every run encode the same 12288 bytes. The shift by 16 skips the low
    // bits, which repeat after few steps in a generator of this kind; the unsigned state wraps
    // around by design.
    for (int i = 0; i < 64 * 64 * 3; ++i) noise.rgb.push_back(std::uint8_t((state = state * 1103515245 + 12345) >> 16));
    TempDir folder;
    // With no quality given the argument is left out of the call, so the function's own default is
    // what gets tested. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    const auto written = [&](const std::string& name, std::optional<int> quality) {
        const std::string path = folder.str() + "/" + name;
        EXPECT_TRUE((quality ? export_picture(noise, path, *quality) : export_picture(noise, path)).ok()) << name;
        return read_file(path);
    };
    const std::string by_default = written("default.jpg", std::nullopt);
    EXPECT_EQ(by_default, written("ninety.jpg", 90));
    // Without this, a writer that ignored the quality would pass the comparison with 90.
    EXPECT_NE(by_default, written("ninety-five.jpg", 95));
    EXPECT_LT(written("thirty.jpg", 30).size(), by_default.size());
    // -5 is raised to 1, so both files hold the same bytes.
    EXPECT_EQ(written("below.jpg", -5), written("one.jpg", 1)) << "kept within 1 to 100";
}

TEST(Export, PngKeepsEveryPixelExactly) {
    TempDir folder;
    const std::string path = folder.str() + "/exact.png";
    const Picture picture = small_picture();
    ASSERT_TRUE(export_picture(picture, path).ok());
    GdkPixbuf* read_back = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_NE(read_back, nullptr);
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 2; ++y) {
        // Rows may be padded, so each one starts a whole rowstride after the last, not 3 pixels
        // after.
        const guchar* row = gdk_pixbuf_get_pixels(read_back) + y * gdk_pixbuf_get_rowstride(read_back);
        for (int x = 0; x < 3; ++x)
            rgb.insert(rgb.end(), row + x * gdk_pixbuf_get_n_channels(read_back),
                       row + x * gdk_pixbuf_get_n_channels(read_back) + 3);
    }
    // Only the first three bytes of each pixel were collected, so the comparison holds whether or
    // not the decoder adds an alpha channel.
    EXPECT_EQ(rgb, picture.rgb);
    g_object_unref(read_back);
}

// Grid art written one pixel a cell, then opened in grid mode at the size
// the form gives it (the picture's size times the cell size), is the same
// cells again: no grid line, no strip beyond the last cell, no sampling.
TEST(Export, OnePixelPerCellOpensBackAsTheSameCells) {
    constexpr int kCell = 6;
    // 33 x 24 pixels: five whole columns of 6 with a strip of 3 left over, and exactly four rows.
    const CanvasSettings settings{"art", 5 * kCell + 3, 4 * kCell, Rgb{250, 240, 230}, true, kCell, Rgb{0, 0, 0}};
    auto sheet = Sheet::create(settings).value();
    Toolbox tools(*sheet);
    sheet->toggle_grid();
    const std::pair<SDL_Point, Rgb> painted[] = {{{0, 0}, {255, 0, 0}}, {{4, 3}, {0, 0, 255}}, {{2, 1}, {1, 2, 3}}};
    for (const auto& [cell, colour] : painted) {
        sheet->set_pen_colour(colour);
        // The offset of (2, 3) puts the press well inside its cell: cell (4, 3) is pressed at (26,
        // 21), and 26 / 6 = 4, 21 / 6 = 3.
        tools.press({cell.x * kCell + 2, cell.y * kCell + 3}, Button::Left);
        tools.release(Button::Left);
    }
    sheet->repaint_cells();

    const Picture cells = sheet->copy_cells().value();
    // The strip of 3 pixels gives no sixth column.
    ASSERT_EQ(std::pair(cells.width, cells.height), std::pair(5, 4));
    TempDir folder;
    const std::string path = folder.str() + "/art.png";
    ASSERT_TRUE(export_picture(cells, path).ok());
    auto opened = load_image(path);
    ASSERT_TRUE(opened.ok()) << opened.error();

    CanvasSettings again = settings;
    // 30 wide, not the original 33: the file knows only its five columns.
    again.width = 5 * kCell;
    again.height = 4 * kCell;
    auto reopened = Sheet::create(again).value();
    reopened->start_from(opened.value().get());
    // Equal cells mean that unpainted cells came back with the background too, not just the three
    // painted ones.
    EXPECT_TRUE(reopened->cells().cells == sheet->cells().cells);

    const CanvasSettings freehand{"art", 8, 8};
    EXPECT_FALSE(Sheet::create(freehand).value()->copy_cells()) << "freehand mode has no cells to write";
}

TEST(Export, ReplacesAnExistingFileWhole) {
    TempDir folder;
    const std::string path = folder.str() + "/old.png";
    write_file(path, std::string(100000, 'x'));  // longer than the new picture
    ASSERT_TRUE(export_picture(small_picture(), path).ok());
    // gdk-pixbuf answers null for a file whose format it does not recognise, so the old run of x's
    // must be gone from the start of the file.
    EXPECT_NE(gdk_pixbuf_get_file_info(path.c_str(), nullptr, nullptr), nullptr);
    // A file overwritten in place without being shortened would still be 100000 bytes long.
    EXPECT_LT(fs::file_size(path), 100000u);
    // Counts the folder's entries: one means the picture alone, with no temporary beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// Three ways to fail: a folder that does not exist, a picture of no size, and too few bytes for
// the size. The last two aim at an existing file, which must keep its content.
TEST(Export, FailuresSayWhyAndTouchNothing) {
    TempDir folder;
    const std::string existing = folder.str() + "/keep.png";
    write_file(existing, "old picture");

    auto missing_folder = export_picture(small_picture(), folder.str() + "/no/such/folder/a.png");
    ASSERT_FALSE(missing_folder.ok());
    EXPECT_THAT(missing_folder.error(), testing::HasSubstr(folder.str() + "/no/such/folder/a.png"));

    auto empty = export_picture(Picture{}, existing);
    ASSERT_FALSE(empty.ok());
    // 4 x 4 pixels need 48 bytes and 10 are given, so the length has to be compared with the size
    // before any row is read.
    auto short_data = export_picture(Picture{4, 4, std::vector<std::uint8_t>(10)}, existing);
    ASSERT_FALSE(short_data.ok());

    EXPECT_EQ(read_file(existing), "old picture");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// Renaming over a file needs only the folder's permission: the file's own
// mode, and what kind of file it is, must be checked first.
TEST(Export, NeverReplacesAReadOnlyFileOrWhatIsNoRegularFile) {
    TempDir folder;
    const std::string read_only = folder.str() + "/read-only.png";
    write_file(read_only, "kept");
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string pipe = folder.str() + "/pipe.png";
    // Opening a pipe for writing waits until someone reads it, so an export that opened this one
    // before looking at its kind would hang here.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);

    auto refused = export_picture(small_picture(), read_only);
    ASSERT_FALSE(refused.ok());
    EXPECT_THAT(refused.error(), testing::HasSubstr("read-only"));
    EXPECT_EQ(read_file(read_only), "kept");
    // The refusal must not have loosened the mode on the way either.
    EXPECT_EQ(fs::status(read_only).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    auto not_regular = export_picture(small_picture(), pipe);
    ASSERT_FALSE(not_regular.ok());
    EXPECT_THAT(not_regular.error(), testing::HasSubstr("not a regular file"));
    EXPECT_TRUE(fs::is_fifo(pipe));
    // The two files made above and nothing else: a refused export leaves no temporary.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

// Ctrl+S writes again only to the very file written before.
TEST(Export, KnowsWhetherTheExportedFileIsStillThere) {
    // Each change is made between the export and the question. What counts is which file stands at
    // the path, not its content: new bytes written into the same file still answer true.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
        bool still;
    } rows[] = {
        {"untouched", [](const fs::path&) {}, true},
        {"rewritten in place", [](const fs::path& file) { write_file(file.string(), "new bytes"); }, true},
        {"removed", [](const fs::path& file) { fs::remove(file); }, false},
        {"replaced by another file",
         [](const fs::path& file) {
             // The other file is written while the first still exists, so the two cannot share an
             // inode number. Removing first and writing after could hand the old number out again.
             write_file(file.string() + ".other", "other");
             fs::rename(file.string() + ".other", file);
         },
         false},
        {"replaced by a link to it",
         [](const fs::path& file) {
             // The exported file still exists and opening the path still reaches it, yet the
             // answer must be false: the path itself has to be looked at without following the
             // link.
             fs::rename(file, file.string() + ".moved");
             // The target is a bare name, which a link resolves from its own folder.
             fs::create_symlink(file.filename().string() + ".moved", file);
         },
         false},
        {"replaced by a link to a device",
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_symlink("/dev/null", file);
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        const fs::path file = folder.path() / "kept.png";
        auto written = export_picture(small_picture(), file.string());
        ASSERT_TRUE(written.ok()) << written.error();
        EXPECT_EQ(written->path, file.string());
        row.change(file);
        // The question is put to the result of the export, which has to carry enough to know the
        // file again.
        EXPECT_EQ(is_still_exported(written.value()), row.still);
    }
}

// What the replaced file was stays true of it: who may read it, where a link
// leads, and any legal name.
TEST(Export, RespectsTheFileItReplaces) {
    // `make` prepares the chosen folder before the export. A `mode` of none means that the
    // permissions are not compared, as for a file that did not exist before.
    struct Row {
        const char* name;
        std::string file;                           // the name the user chose, in `chosen`
        std::function<void(const fs::path&)> make;  // given the chosen folder
        std::string written;                        // relative to the test folder: where the picture lands
        fs::perms mode;
    };
    // 255 bytes is the usual limit for one name on Linux, so a temporary named by adding anything
    // to this one could not be created.
    const std::string longest(251, 'n');  // + ".png" = 255 bytes
    const Row rows[] = {
        {"private file stays private", "secret.png",
         [](const fs::path& at) {
             write_file((at / "secret.png").string(), "old");
             fs::permissions(at / "secret.png", fs::perms::owner_read | fs::perms::owner_write);
         },
         "chosen/secret.png", fs::perms::owner_read | fs::perms::owner_write},
        {"group-readable file keeps its bits", "shared.png",
         [](const fs::path& at) {
             write_file((at / "shared.png").string(), "old");
             fs::permissions(at / "shared.png", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
         },
         "chosen/shared.png", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
        {"link into another folder is written through", "link.png",
         [](const fs::path& at) {
             // `real` lies beside `chosen`, inside the test folder, so the link leads out of the
             // chosen folder but not out of the temporary one.
             fs::create_directories(at / "../real");
             write_file((at / "../real/picture.png").string(), "old");
             fs::permissions(at / "../real/picture.png", fs::perms::owner_read | fs::perms::owner_write);
             fs::create_symlink("../real/picture.png", at / "link.png");
         },
         "real/picture.png", fs::perms::owner_read | fs::perms::owner_write},
        {"a 255-byte name", longest + ".png", [](const fs::path&) {}, "chosen/" + longest + ".png", fs::perms::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        const fs::path chosen = folder.path() / "chosen";
        fs::create_directories(chosen);
        row.make(chosen);
        const fs::path path = chosen / row.file;
        // Noted before the export, because renaming a new file over the path would silently turn a
        // link into a plain file.
        const bool was_link = fs::is_symlink(path);

        auto written = export_picture(small_picture(), path.string());
        ASSERT_TRUE(written.ok()) << written.error();

        const fs::path landed = folder.path() / row.written;
        // Read at the place where the picture should land, which for the link is its target and
        // not the path passed in.
        EXPECT_EQ(read_file(landed.string()).substr(0, 4), "\x89PNG");
        EXPECT_EQ(fs::is_symlink(path), was_link);
        if (row.mode != fs::perms::none) {
            EXPECT_EQ(fs::status(landed).permissions() & fs::perms::all, row.mode);
        }
        // No temporary file is left in either folder.
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            // Named temporaries begin with a dot, and none of the names made above do.
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
        }
    }
}

// Both ways of writing before the file takes its place: the system's unnamed
// files, and named temporaries where there are none.
class ExportTemporaries : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { use_unnamed_temporaries(GetParam()); }
    // The switch belongs to no test object, so without this the tests that follow would go on
    // writing with named temporaries.
    void TearDown() override { use_unnamed_temporaries(true); }
};

// A set, because a folder is listed in no particular order. Hidden names are included, which the
// checks for leftovers need.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A killed export leaves nothing that lasts: with unnamed files nothing at
// all, with named ones a temporary that the next export into the folder removes.
TEST_P(ExportTemporaries, AnExportKilledWhileWritingLeavesNothingBehind) {
    // A child process does the export and is killed while its file is partly written. The parent
    // then looks at the folder, and exports once more to see the leftovers removed.
    TempDir folder;
    const std::string path = folder.str() + "/noise.png";
    // Noise is slow to encode: the write lasts long enough to be caught in the middle.
    Picture noise{4000, 3000, std::vector<std::uint8_t>(std::size_t(4000) * 3000 * 3)};
    std::mt19937 random(33);
    for (auto& byte : noise.rgb) byte = std::uint8_t(random());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither runs the destructors that belong to the
    // parent, TempDir's among them, nor goes on with the other tests.
    if (child == 0) {
        export_picture(noise, path);
        _exit(0);
    }
    // Killed once its file in the folder holds some of the picture.
    const std::string fds = "/proc/" + std::to_string(child) + "/fd";
    bool caught = false;
    // At most 2000 looks with 5 ms between them, so some ten seconds before giving up.
    for (int tries = 0; tries < 2000 && !caught; ++tries) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fds, ec)) {
            // Each entry is a link to a file the child has open. An unnamed file also shows up
            // under its folder's path, so the same prefix finds both kinds. Entries can vanish
            // while being read; the error code keeps that from throwing.
            const fs::path target = fs::read_symlink(entry.path(), ec);
            struct stat file {};
            // stat follows the entry to the open file itself, which works even when that file has
            // no name in any folder.
            if (!ec && target.string().starts_with(folder.str() + "/") && stat(entry.path().c_str(), &file) == 0 &&
                S_ISREG(file.st_mode) && file.st_size > 0)
                caught = true;
        }
        if (!caught) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // SIGKILL cannot be caught, so the child gets no chance to clean up.
    kill(child, SIGKILL);
    int status = 0;
    // Collected before the checks below, so that a failing one does not leave a zombie behind.
    waitpid(child, &status, 0);
    ASSERT_TRUE(caught) << "the export ended before it could be caught writing";
    // Had the child finished by itself just before the signal, its export would be complete and
    // the rest would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::set<std::string> left = names_in(folder.path());
    if (GetParam()) {
        // The name after << is read only when the check fails, that is when the set has a first
        // element.
        EXPECT_TRUE(left.empty()) << *left.begin();
    }
    ASSERT_TRUE(export_picture(small_picture(), folder.str() + "/next.png").ok());
    // With named temporaries this shows that the second export removed the dead one; either way
    // "noise.png" never appeared.
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"next.png"});
}

// Only what a dead export left is removed: a temporary held by a running
// export, other names and anything but a regular file stay.
TEST_P(ExportTemporaries, RemovesOnlyTheTemporariesNoExportHolds) {
    TempDir folder;
    const fs::path at = folder.path();
    write_file(at / ".vorlapad-dead01", "half a picture");
    write_file(at / ".vorlapad-live01", "being written");
    // The lock stands in for a running export. flock ties it to this one opening of the file, so
    // the export conflicts with it even from within the same process.
    const int live = open((at / ".vorlapad-live01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    // Eight characters follow the prefix here and six in "dead01", so this is not the shape of a
    // temporary's name.
    write_file(at / ".vorlapad-longer01", "not one of ours");
    write_file(at / "vorlapad-abcdef", "not hidden");
    write_file(at / "kept.png", "what a link leads to");
    // The link, the folder and the pipe all have six characters after the prefix: their names
    // match, and only their kind can save them.
    fs::create_symlink("kept.png", at / ".vorlapad-link01");
    fs::create_directory(at / ".vorlapad-fold01");
    ASSERT_EQ(mkfifo((at / ".vorlapad-fifo01").c_str(), 0600), 0);

    ASSERT_TRUE(export_picture(small_picture(), (at / "new.png").string()).ok());
    // Closing gives up the lock, so it has to come after the export; earlier, "live01" would look
    // like a dead export's file.
    close(live);
    // Only ".vorlapad-dead01" is missing from the list.
    EXPECT_EQ(names_in(at),
              (std::set<std::string>{".vorlapad-live01", ".vorlapad-longer01", "vorlapad-abcdef", "kept.png",
                                     ".vorlapad-link01", ".vorlapad-fold01", ".vorlapad-fifo01", "new.png"}));
    // Neither the link's target nor the locked file was written to.
    EXPECT_EQ(read_file(at / "kept.png"), "what a link leads to");
    EXPECT_EQ(read_file(at / ".vorlapad-live01"), "being written");
}

INSTANTIATE_TEST_SUITE_P(UnnamedOrNamed, ExportTemporaries, testing::Bool(),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

}  // namespace
}  // namespace vorlapad
