/*
 * Installs packages generated on the spot and checks the reported outcome together with the files
 * on disk. A Maker writes one package, a PackageRow pairs it with the expected status, texts and
 * files, and PackageTable runs the rows through install_package. InstallerTest gives each test a
 * private folder tree and snapshots of it, taken before and after, so that unexpected writes show
 * up as differences. The later tests cover what depends on more than one call: repeated
 * installation, leftovers, locking, parallel installations and agreement with scan_catalogue.
 */
#include "brushes/installer.h"

#include "brushes/catalogue.h"
#include "packages.h"
#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace vorlapad::brushes {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Compared byte for byte with the installed file, so the line breaks and spaces inside the literal
// count too.
const std::string kGoodProperties = R"({
  "name": "Soft Round", "author": "Ada", "description": "A soft round brush.",
  "drawLine": true, "lineSize": 2, "useColour": true, "rotate": false, "textureAmount": 1
})";
const std::string kTexture = "\x89PNG\r\n\x1a\n not really a picture, never looked at";
const std::string kGoodLine = "Installed brush: Soft Round by Ada - A soft round brush.";
// The key puts the author first, in brackets, while the line above puts the name first. Both are
// derived from the same two properties.
const std::string kGoodKey = "[Ada] Soft Round";
const std::string kNoProperties = "Error: The brush package has no properties.json at its root, so it holds no brush.";
const std::string kNotAnArchive = "Error: The file is not a valid archive.";
const std::string kWrongExtension = "The selected file is not a .vorlabrush file.";

// Equals 1048576, the number that the size limit messages in the rows spell out.
constexpr std::uint64_t kMiB = 1 << 20;

// Takes raw JSON members without a trailing comma, so callers can pass values that are not
// strings. There is no description, hence the "A custom brush." in the expected lines.
std::string properties_with(const std::string& name_and_author) {
    return "{" + name_and_author + R"(, "drawLine": 1, "lineSize": 0, "useColour": 0,
        "rotate": 0, "textureAmount": 1})";
}

// Makes a package file at the given path.
using Maker = std::function<void(const fs::path&)>;

// The entries are copied into the closure, and the archive is written only when the maker is
// called with a path.
Maker zip_of(std::vector<ZipEntry> entries) {
    return [entries](const fs::path& at) { write_zip(at, entries); };
}

// For content that is no archive, or an archive whose bytes were laid out by hand.
Maker bytes_of(std::string bytes) {
    return [bytes](const fs::path& at) { write_file(at, bytes); };
}

Maker good_package() { return zip_of({file("properties.json", kGoodProperties), file("texture.png", kTexture)}); }

// A good package with some bytes of one stored entry changed after writing.
Maker corrupted(const std::string& marker) {
    // The marker's entry is stored rather than deflated, so its text appears unchanged in the file
    // and can be found there.
    return [marker](const fs::path& at) {
        write_zip(at, {file("properties.json", kGoodProperties), file("texture.png", marker, true)});
        std::string bytes = read_file(at);
        // Flips one bit in the middle. With 64 times 'Q', byte 32 turns from 0x51 into 0x71, a
        // 'q'. Lengths and headers stay as they were, so the checksum is what gives the change
        // away.
        bytes[find_once(bytes, marker) + marker.size() / 2] ^= 0x20;
        write_file(at, bytes);
    };
}

// A single deflated entry of zeros whose declared size (in the local header and
// in the central directory, which must agree) is rewritten to `declared`.
Maker lying_size(std::uint64_t actual, std::uint32_t declared) {
    return [actual, declared](const fs::path& at) {
        // The row that uses this packs 4 MiB of zeros and declares 100 bytes, so a limit that
        // trusted the declared size would let it through. The size has to be counted while
        // unpacking.
        write_zip(at, {file("properties.json", kGoodProperties, true), file("big.png", std::string(actual, '\0'))});
        std::string bytes = read_file(at);
        std::string size_field;
        // The field is searched for as raw bytes: 4 MiB is 0x00400000, which a zip header holds as
        // 00 00 40 00.
        put32(size_field, static_cast<std::uint32_t>(actual));
        std::string declared_field;
        put32(declared_field, declared);
        // The name follows each fixed-size header directly: a local header is 30
        // bytes with the size at 22, a central record 46 bytes with it at 24.
        std::size_t from = 0;
        int patched = 0;
        // Visits each place where the name occurs and moves on by one byte after a match, so the
        // copies in the local header and in the central directory are both reached.
        for (std::size_t at_name; (at_name = bytes.find("big.png", from)) != std::string::npos; from = at_name + 1) {
            // That is 8 bytes before the name in a local header; in a central record the field
            // lies 22 bytes before it.
            std::size_t local_field = at_name - 30 + 22;
            std::size_t central_field = at_name - 46 + 24;
            // Both the old size and the record's signature must match before anything is patched,
            // so a chance occurrence of the name elsewhere is left alone.
            if (bytes.compare(local_field, 4, size_field) == 0 && bytes.compare(at_name - 30, 4, "PK\x03\x04") == 0) {
                // Four bytes replace four bytes, so the offsets stored in the archive remain
                // valid.
                bytes.replace(local_field, 4, declared_field);
                ++patched;
            } else if (at_name >= 46 && bytes.compare(central_field, 4, size_field) == 0 &&
                       bytes.compare(at_name - 46, 4, "PK\x01\x02") == 0) {
                bytes.replace(central_field, 4, declared_field);
                ++patched;
            }
        }
        // Exactly one local and one central field must have changed. Otherwise the two headers
        // would disagree, or the archive would be an honest one, and the row would test something
        // else.
        if (patched != 2) throw std::runtime_error("size fields not found");
        write_file(at, bytes);
    };
}

// The rows fill this by position, so a new field belongs at the end with a default, or else the
// existing rows shift their values.
struct PackageRow {
    const char* label;
    std::string file_name;
    Maker make;  // nullptr: no file at all
    InstallStatus status;
    std::string line;
    // Set where the text goes on with a reason from the system or the JSON parser that the row
    // does not pin down.
    bool line_is_prefix = false;
    // Expected for packages that install and for those whose contents hold no usable brush. A
    // wrong extension, an unreadable file, a damaged archive or an exceeded limit gives the line
    // alone.
    bool dialog = false;
    // Rows lower single limits here, so that a small package is enough to cross them.
    InstallLimits limits{};
    std::string key{};                           // Installed rows: the folder made
    std::map<std::string, std::string> files{};  // ... and everything in it ("<dir>" for folders)
    // Long texts are cut harder in the dialog than in the line. A description of 5000 characters
    // keeps 1999 and an ellipsis in the line, but 199 and an ellipsis in the dialog.
    std::optional<std::string> dialog_text{};    // when it is not the line's own text
};

// Test names and failure messages show the row's label, not its bytes.
void PrintTo(const PackageRow& row, std::ostream* out) { *out << row.label; }

const std::map<std::string, std::string> kGoodFiles{{"properties.json", kGoodProperties}, {"texture.png", kTexture}};

// Inserting into a map keeps entries that are already there, so a file given in `more` would win
// over the good package's file of the same name.
std::map<std::string, std::string> good_files_and(std::map<std::string, std::string> more) {
    more.insert(kGoodFiles.begin(), kGoodFiles.end());
    return more;
}

// Some rows sit right at a limit. In KeyTooLong the key is "[Ada] " with 6 bytes plus a name of
// 250, which makes 256 against the 255 allowed. In AllEntriesTogetherPastTheCap each picture has
// 409600 bytes and passes by itself, but three of them make 1228800, more than the total of
// 1048576.
std::vector<PackageRow> package_rows() {
    using S = InstallStatus;
    // The properties file and five textures make six entries, one more than the cap of 5 in the
    // row that uses them.
    std::vector<ZipEntry> too_many{file("properties.json", kGoodProperties)};
    for (int i = 1; i <= 5; ++i) too_many.push_back(file("texture" + std::to_string(i) + ".png", kTexture));
    // Entry names are cleaned, not resolved: ".." parts, drive letters and leading slashes are
    // dropped and a backslash separates like a slash. So "a/../../x2" lands at "a/x2" and "C:\x"
    // at "x". The NUL row passes its length of 12 explicitly, since the string would otherwise end
    // at the NUL; its name becomes a folder "nul " with "x" inside. In the symlink row the link
    // "up" is never made, so "up/escape" goes into an ordinary folder.
    return {
        // Packages that install.
        {"GoodPackage",
         "soft.vorlabrush",
         zip_of({file("properties.json", kGoodProperties), file("texture.png", kTexture), folder("notes/"),
                 file("notes/readme.txt", "hello")}),
         S::Installed,
         kGoodLine,
         false,
         true,
         {},
         kGoodKey,
         good_files_and({{"notes", "<dir>"}, {"notes/readme.txt", "hello"}})},
        {"NoNameNoAuthor",
         "plain.vorlabrush",
         zip_of({file("properties.json", R"({"description": "Plain."})")}),
         S::Installed,
         "Installed brush: Custom by Unknown - Plain.",
         false,
         true,
         {},
         "[Unknown] Custom",
         {{"properties.json", R"({"description": "Plain."})"}}},
        {"NonStringNameAndAuthor",
         "odd.vorlabrush",
         zip_of({file("properties.json", R"({"name": 5, "author": null, "description": [1]})")}),
         S::Installed,
         "Installed brush: 5 by Unknown - [1]",
         false,
         true,
         {},
         "[Unknown] 5",
         {{"properties.json", R"({"name": 5, "author": null, "description": [1]})"}}},
        {"NamesInOtherScripts",
         "кисть.vorlabrush",
         zip_of({file("properties.json", properties_with(R"("name": "Кисть", "author": "山田")"))}),
         S::Installed,
         "Installed brush: Кисть by 山田 - A custom brush.",
         false,
         true,
         {},
         "[山田] Кисть",
         {{"properties.json", properties_with(R"("name": "Кисть", "author": "山田")")}}},
        {"ClimbingNamesLandInsideUnderTheirRemainingNames",
         "climb.vorlabrush",
         zip_of({file("properties.json", kGoodProperties), file("texture.png", kTexture), file("../evil", "e1"),
                 file("/abs/evil", "e2"), file("./dot/./file", "e3"), file("../../../../../../tmp/evil-too", "e4")}),
         S::Installed,
         kGoodLine,
         false,
         true,
         {},
         kGoodKey,
         good_files_and({{"evil", "e1"},
                         {"abs", "<dir>"},
                         {"abs/evil", "e2"},
                         {"dot", "<dir>"},
                         {"dot/file", "e3"},
                         {"tmp", "<dir>"},
                         {"tmp/evil-too", "e4"}})},
        {"DrivesAndBackslashes",
         "drive.vorlabrush",
         zip_of({file("properties.json", kGoodProperties), file("texture.png", kTexture), file("C:\\x", "c"),
                 file("a/../../x2", "a"), file("b\\..\\..\\y", "b"), file("D:/z", "d")}),
         S::Installed,
         kGoodLine,
         false,
         true,
         {},
         kGoodKey,
         good_files_and({{"x", "c"}, {"a", "<dir>"}, {"a/x2", "a"}, {"b", "<dir>"}, {"b/y", "b"}, {"z", "d"}})},
        {"SymlinkEntriesAreSkipped",
         "link.vorlabrush",
         zip_of({file("properties.json", kGoodProperties), file("texture.png", kTexture), link("passwd", "/etc/passwd"),
                 link("up", "../.."), file("up/escape", "u")}),
         S::Installed,
         kGoodLine,
         false,
         true,
         {},
         kGoodKey,
         good_files_and({{"up", "<dir>"}, {"up/escape", "u"}})},
        {"ControlCharactersInNamesAreSkipped",
         "control.vorlabrush",
         // libzip will not write such names, so the archive is laid by hand.
         bytes_of(plain_archive({{"properties.json", kGoodProperties},
                                 {"texture.png", kTexture},
                                 {"bell\x07.png", "x"},
                                 {"line\nbreak", "y"},
                                 {"del\x7f", "z"}})),
         S::Installed,
         kGoodLine,
         false,
         true,
         {},
         kGoodKey,
         kGoodFiles},
        {"NulInANameIsReadAsABlank",
         "nul.vorlabrush",
         bytes_of(plain_archive({{"properties.json", kGoodProperties},
                                 {"texture.png", kTexture},
                                 {std::string("nul\0/../../x", 12), "n"}})),
         S::Installed,
         kGoodLine,
         false,
         true,
         {},
         kGoodKey,
         good_files_and({{"nul ", "<dir>"}, {"nul /x", "n"}})},
        {"LaterEntryWithTheSameCleanNameWins",
         "twice.vorlabrush",
         zip_of(
             {file("properties.json", kGoodProperties), file("texture.png", "first"), file("./texture.png", kTexture)}),
         S::Installed,
         kGoodLine,
         false,
         true,
         {},
         kGoodKey,
         kGoodFiles},

        // Not a package at all.
        {"UpperCaseExtension", "soft.VORLABRUSH", good_package(), S::WrongExtension, kWrongExtension},
        {"ZipExtensionAfterTheRightOne", "soft.vorlabrush.zip", good_package(), S::WrongExtension, kWrongExtension},
        {"TextFileRenamed", "notes.vorlabrush", bytes_of("just some text\n"), S::NotAnArchive, kNotAnArchive},
        {"EmptyFile", "empty.vorlabrush", bytes_of(""), S::NotAnArchive, kNotAnArchive},
        {"TruncatedArchive", "cut.vorlabrush",
         [](const fs::path& at) {
             good_package()(at);
             std::string bytes = read_file(at);
             // A zip archive keeps its central directory at the end, so the first half alone has
             // lost the index needed to open it.
             write_file(at, bytes.substr(0, bytes.size() / 2));
         },
         S::NotAnArchive, kNotAnArchive},
        {"DuplicateNames", "dup.vorlabrush",
         bytes_of(plain_archive({{"properties.json", kGoodProperties}, {"properties.json", "{}"}})), S::NotAnArchive,
         kNotAnArchive},
        {"MissingFile", "gone.vorlabrush", nullptr, S::Failed, "An error occurred: ", true},
        {"FolderNamedLikeAPackage", "folder.vorlabrush", [](const fs::path& at) { fs::create_directories(at); },
         S::Failed, "An error occurred: ", true},

        // Damaged or hostile archives.
        {"CrcError", "crc.vorlabrush", corrupted(std::string(64, 'Q')), S::Failed,
         "An error occurred: 'texture.png': CRC error"},
        {"EncryptedEntry", "locked.vorlabrush",
         zip_of({file("properties.json", kGoodProperties), encrypted("texture.png", kTexture, "secret")}), S::Failed,
         "An error occurred: 'texture.png': No password provided"},
        {"MoreEntriesThanTheCap",
         "many.vorlabrush",
         zip_of(too_many),
         S::Refused,
         "An error occurred: the package has 6 entries, more than 5",
         false,
         false,
         {.max_entries = 5}},
        {"EntryInflatesPastTheCap",
         "bomb.vorlabrush",
         zip_of({file("properties.json", kGoodProperties), file("big.png", std::string(4 * kMiB, '\0'))}),
         S::Refused,
         "An error occurred: 'big.png' unpacks to more than 1048576 bytes",
         false,
         false,
         {.max_entry_bytes = kMiB}},
        {"DeclaredSizeLies",
         "liar.vorlabrush",
         lying_size(4 * kMiB, 100),
         S::Refused,
         "An error occurred: 'big.png' unpacks to more than 1048576 bytes",
         false,
         false,
         {.max_entry_bytes = kMiB}},
        {"AllEntriesTogetherPastTheCap",
         "sum.vorlabrush",
         zip_of({file("properties.json", kGoodProperties), file("a.png", std::string(400 << 10, 'a')),
                 file("b.png", std::string(400 << 10, 'b')), file("c.png", std::string(400 << 10, 'c'))}),
         S::Refused,
         "An error occurred: the package unpacks to more than 1048576 bytes",
         false,
         false,
         {.max_entry_bytes = kMiB, .max_total_bytes = kMiB}},
        {"OverlappingEntries", "overlap.vorlabrush", bytes_of(overlapping_archive()), S::Refused,
         "An error occurred: the package's entries overlap"},

        // Archives that hold no usable brush.
        {"EntriesInASubFolder", "nested.vorlabrush",
         zip_of(
             {folder("brush/"), file("brush/properties.json", kGoodProperties), file("brush/texture.png", kTexture)}),
         S::Refused, kNoProperties, false, true},
        {"PropertiesIsAFolder", "dir.vorlabrush", zip_of({folder("properties.json/"), file("properties.json/x", "{}")}),
         S::Refused, kNoProperties, false, true},
        {"InvalidJson", "broken.vorlabrush", zip_of({file("properties.json", R"({"name": "x",)")}), S::Refused,
         "Error: The brush package's properties.json cannot be read: invalid JSON: parse error", true, true},
        {"TopLevelArray", "array.vorlabrush", zip_of({file("properties.json", R"([{"name": "x"}])")}), S::Refused,
         "Error: The brush package's properties.json cannot be read: the top-level value is "
         "array, not an object",
         false, true},
        {"KeyWithSlash", "slash.vorlabrush",
         zip_of({file("properties.json", properties_with(R"("name": "../../evil", "author": "Ada")"))}), S::Refused,
         "Error: The brush '../../evil' by 'Ada' cannot be installed: its name or author "
         "contains a slash.",
         false, true},
        {"KeyWithBackslash", "backslash.vorlabrush",
         zip_of({file("properties.json", properties_with(R"("name": "Ink", "author": "a\\b")"))}), S::Refused,
         "Error: The brush 'Ink' by 'a\\b' cannot be installed: its name or author contains a "
         "slash.",
         false, true},
        {"KeyWithControlCharacter", "newline.vorlabrush",
         zip_of({file("properties.json", properties_with(R"("name": "two\nlines", "author": "Ada")"))}), S::Refused,
         "Error: The brush 'two\nlines' by 'Ada' cannot be installed: its name or author "
         "contains a control character.",
         false, true},
        {"KeyTooLong",
         "long.vorlabrush",
         zip_of({file("properties.json",
                      properties_with(R"("name": ")" + std::string(250, 'n') + R"(", "author": "Ada")"))}),
         S::Refused,
         "Error: The brush '" + std::string(250, 'n') +
             "' by 'Ada' cannot be installed: its name and author are longer than 255 bytes "
             "together.",
         false,
         true,
         {},
         {},
         {},
         "Error: The brush '" + std::string(199, 'n') +
             "…' by 'Ada' cannot be installed: its name and author are longer than 255 bytes together."},
        {"LongDescriptionIsShortenedForTheDialogAndTheLine",
         "long-text.vorlabrush",
         zip_of({file("properties.json", R"({"description": ")" + std::string(5000, 'd') + R"("})")}),
         S::Installed,
         "Installed brush: Custom by Unknown - " + std::string(1999, 'd') + "…",
         false,
         true,
         {},
         "[Unknown] Custom",
         {{"properties.json", R"({"description": ")" + std::string(5000, 'd') + R"("})"}},
         "Success! Installed brush: \n\nCustom by Unknown - " + std::string(199, 'd') + "…"},
        {"DeepJsonInName", "deep.vorlabrush",
         zip_of({file("properties.json", R"({"name": )" + std::string(100000, '[') + std::string(100000, ']') + "}")}),
         S::Refused, "Error: The brush package's properties.json cannot be read: the JSON nests deeper than 64 levels",
         false, true},
    };
}

// Each test runs in a folder of its own, as the working directory too, so that
// anything written by a relative path or by climbing out of brushDirectory lands
// where the snapshot sees it.
class InstallerTest : public ::testing::Test {
protected:
    // Brushes, packages and the working directory become neighbours under one root, so a path that
    // climbs out of any of them still ends up in a folder that is compared.
    void SetUp() override {
        root = temp.path();
        brushes = root / "brushes";
        packages = root / "packages";
        fs::create_directories(brushes);
        fs::create_directories(packages);
        fs::create_directories(root / "cwd");
        // Gives the outside snapshot a file that no installation has a reason to touch.
        write_file(root / "sentinel", "outside");
        // Must be read before the working directory changes, because TearDown goes back to it.
        previous_cwd = fs::current_path();
        fs::current_path(root / "cwd");
    }
    // Leaves the temporary folder before the fixture and its TempDir are destroyed, and gives
    // later tests in the process their usual working directory.
    void TearDown() override { fs::current_path(previous_cwd); }

    // A snapshot maps relative paths to file contents, with "<dir>" for folders. This one covers
    // the whole root except the brushes, so a change to the package file itself would show as
    // well.
    Snapshot outside() const { return snapshot(root, brushes); }
    // The lock file is left out because it may remain after an installation; otherwise the exact
    // comparisons below would all have to account for it.
    Snapshot inside() const { return snapshot(brushes, brushes / kInstallLockFile); }

    // Probes for the hostile names' targets outside the test's own folder.
    static void expect_no_stray_files() {
        EXPECT_FALSE(fs::exists("/abs/evil"));
        // The system's temporary folder need not be /tmp, so both places are checked.
        EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "evil-too"));
        EXPECT_FALSE(fs::exists("/tmp/evil-too"));
    }

    TempDir temp;
    fs::path root, brushes, packages, previous_cwd;
};

// The base fixture is an ordinary one, so the row parameter is mixed in through the interface
// class.
class PackageTable : public InstallerTest, public ::testing::WithParamInterface<PackageRow> {};

TEST_P(PackageTable, OutcomeAndEveryByteWritten) {
    const PackageRow& row = GetParam();
    const fs::path package = packages / row.file_name;
    // Without a maker the path stays unused, which is how the missing file row works.
    if (row.make) row.make(package);
    // Taken after the package is written and before it is installed, so that any difference comes
    // from install_package.
    const Snapshot outside_before = outside();
    // The folder has to start empty, since the comparison at the end expects the new brush and
    // nothing else.
    ASSERT_TRUE(inside().empty());

    InstallOutcome result = install_package(package, brushes, row.limits);

    EXPECT_EQ(result.status, row.status);
    if (row.line_is_prefix) {
        EXPECT_TRUE(result.line.starts_with(row.line)) << result.line;
        // The prefix alone is not enough: some reason has to follow it.
        EXPECT_GT(result.line.size(), row.line.size()) << "no reason given";
    } else {
        EXPECT_EQ(result.line, row.line);
    }
    // Checks both directions, so a dialog where none is expected fails too.
    EXPECT_EQ(result.dialog.has_value(), row.dialog) << result.dialog.value_or("");
    // An explicit text in the row comes first. Without one, a success dialog is derived from the
    // line, and any other dialog must repeat the line as it is.
    if (result.dialog && row.dialog_text) {
        EXPECT_EQ(*result.dialog, *row.dialog_text);
    } else if (result.dialog && row.status == InstallStatus::Installed) {
        // Cuts off "Installed brush: ", so for the good package the dialog ends in "Soft Round by
        // Ada - A soft round brush." after the blank line.
        EXPECT_EQ(*result.dialog,
                  "Success! Installed brush: \n\n" + result.line.substr(std::string("Installed brush: ").size()));
    } else if (result.dialog) {
        EXPECT_EQ(*result.dialog, result.line);
    }

    // Nothing outside brushDirectory changed, and inside it there is the new
    // brush folder or nothing at all: no staging folder, no half-made copy.
    EXPECT_EQ(outside(), outside_before);
    expect_no_stray_files();
    // Stays empty for every status but Installed, which means that a failed or refused package
    // must leave nothing behind.
    Snapshot expected;
    if (row.status == InstallStatus::Installed) {
        EXPECT_EQ(result.key, row.key);
        expected[row.key] = "<dir>";
        // The row's paths are relative to the brush folder and the snapshot's to the directory
        // above it, hence the key in front.
        for (const auto& [name, bytes] : row.files) expected[row.key + "/" + name] = bytes;
    }
    EXPECT_EQ(inside(), expected);
}

INSTANTIATE_TEST_SUITE_P(Packages, PackageTable, ::testing::ValuesIn(package_rows()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(InstallerTest, SameKeyTwiceLeavesTheFirstUntouched) {
    good_package()(packages / "first.vorlabrush");
    // Same name and author, so the same key, but another description, other texture bytes and one
    // more file. Any overwriting or merging would be visible in the snapshot.
    zip_of({file("properties.json", R"({"name": "Soft Round", "author": "Ada", "description": "Different."})"),
            file("texture.png", "other bytes"), file("extra.png", "more")})(packages / "second.vorlabrush");

    ASSERT_EQ(install_package(packages / "first.vorlabrush", brushes).status, InstallStatus::Installed);
    const Snapshot after_first = inside();
    const Snapshot outside_before = outside();

    // The first round repeats the very same package, the second brings the different one. Both
    // must be turned away, because the key decides and not the contents.
    for (const char* again : {"first.vorlabrush", "second.vorlabrush"}) {
        SCOPED_TRACE(again);
        InstallOutcome result = install_package(packages / again, brushes);
        EXPECT_EQ(result.status, InstallStatus::AlreadyInstalled);
        EXPECT_EQ(result.line, "The brush 'Soft Round' by 'Ada' is already installed.");
        // Compares an optional with a string, so this fails as well when there is no dialog.
        EXPECT_EQ(result.dialog, result.line);
        EXPECT_EQ(result.key, kGoodKey);
        // Also shows that nothing from the rejected attempt's staging remains.
        EXPECT_EQ(inside(), after_first);
        EXPECT_EQ(outside(), outside_before);
    }
}

TEST_F(InstallerTest, StaleStagingAndCopiesAreRemovedFirst) {
    // If old staging files were mixed with the new package, this name or the stray picture below
    // could end up in the installed brush.
    write_file(brushes / ".temp" / "properties.json", R"({"name": "Stale"})");
    write_file(brushes / ".temp" / "junk.png", "left over");
    // A second kind of leftover, a folder with the ".install-" prefix and an ending that varies.
    write_file(brushes / ".install-0badc0de" / "properties.json", "{}");
    good_package()(packages / "soft.vorlabrush");

    InstallOutcome result = install_package(packages / "soft.vorlabrush", brushes);

    EXPECT_EQ(result.status, InstallStatus::Installed) << result.line;
    // Lists the new brush alone, so both stale folders have to be gone.
    Snapshot expected{{kGoodKey, "<dir>"}};
    for (const auto& [name, bytes] : kGoodFiles) expected[kGoodKey + "/" + name] = bytes;
    EXPECT_EQ(inside(), expected);
}

TEST_F(InstallerTest, StaleStagingIsRemovedEvenWhenTheFileIsRefused) {
    write_file(brushes / ".temp" / "properties.json", "{}");
    // No soft.png exists. The result is still WrongExtension and not Failed, so the name is judged
    // before a missing file matters, and the cleaning up happens even on this early exit.
    InstallOutcome result = install_package(packages / "soft.png", brushes);
    EXPECT_EQ(result.status, InstallStatus::WrongExtension);
    EXPECT_TRUE(inside().empty());
}

TEST_F(InstallerTest, InstalledBrushesAreNotTouched) {
    // Another brush, and something in the way of the new one's folder name.
    write_file(brushes / "[Bo] Other" / "properties.json", R"({"name": "Other", "author": "Bo"})");
    // The path is taken, but by a file, so this is not a brush that is already installed.
    write_file(brushes / kGoodKey, "a plain file, not a brush");
    good_package()(packages / "soft.vorlabrush");
    const Snapshot before = inside();

    InstallOutcome result = install_package(packages / "soft.vorlabrush", brushes);

    // Failed and not AlreadyInstalled, because what stands in the way is not a brush folder.
    EXPECT_EQ(result.status, InstallStatus::Failed);
    EXPECT_TRUE(result.line.starts_with("An error occurred: ")) << result.line;
    // The other brush and the plain file keep their bytes, and the failed attempt removes its own
    // working folders.
    EXPECT_EQ(inside(), before);
}

TEST_F(InstallerTest, MissingBrushDirectoryIsNotCreated) {
    good_package()(packages / "soft.vorlabrush");
    // This removes empty folders only, which works because SetUp leaves the brush folder empty.
    fs::remove(brushes);
    const Snapshot before = outside();

    InstallOutcome result = install_package(packages / "soft.vorlabrush", brushes);

    EXPECT_EQ(result.status, InstallStatus::Failed);
    EXPECT_TRUE(result.line.starts_with("An error occurred: ")) << result.line;
    EXPECT_FALSE(fs::exists(brushes));
    // Failing must not create the folder, nor put files anywhere else under the root.
    EXPECT_EQ(outside(), before);
}

TEST_F(InstallerTest, LeftoversAreRemovedOnlyWhileNoInstallationRuns) {
    write_file(brushes / ".install-a1b2c3" / "properties.json", R"({"name": "Half"})");
    write_file(brushes / ".temp" / "texture.png", "left over");
    const Snapshot before = inside();
    {
        // Holds the lock in shared mode, as a running installation would. It is released at the
        // end of this block.
        auto installing = InstallationLock::shared(brushes);
        ASSERT_TRUE(installing.ok()) << installing.error();
        // Finding an installation under way counts as success: the call returns without an error
        // and removes nothing.
        ASSERT_TRUE(remove_leftovers(brushes).ok());
        EXPECT_EQ(inside(), before);
    }
    // The same call now clears both kinds of leftovers, since the lock is free.
    ASSERT_TRUE(remove_leftovers(brushes).ok());
    EXPECT_TRUE(inside().empty());
}

// Two program instances install at once while a third starts and clears
// leftovers: each installation ends with its own brush and its own message.
TEST_F(InstallerTest, InstallationsSideBySideDoNotDisturbEachOther) {
    std::vector<ZipEntry> many_files;
    // With the properties file this makes 151 files per brush, the number counted at the end of
    // each round. Unpacking that many leaves time for the two installations and the clearing to
    // overlap.
    for (int i = 0; i < 150; ++i) many_files.push_back(file("texture" + std::to_string(i) + ".png", kTexture));
    const std::vector<std::string> names{"North", "South"};
    for (const std::string& name : names) {
        // A copy for each name, so that the second package does not also receive the first one's
        // properties file.
        auto entries = many_files;
        entries.push_back(file("properties.json", properties_with(R"("name": ")" + name + R"(", "author": "Ada")")));
        write_zip(packages / (name + ".vorlabrush"), entries);
    }
    // How the threads interleave differs from run to run, so the race is repeated from an empty
    // folder.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(brushes);
        fs::create_directories(brushes);
        // Sized before the threads start. Each thread writes its own element, so the vector never
        // moves and needs no mutex.
        std::vector<InstallOutcome> results(names.size());
        std::atomic<int> finished{0};
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The index is captured by value because the loop goes on changing it while the thread
            // runs; everything else is shared by reference.
            threads.emplace_back([&, i] {
                results[i] = install_package(packages / (names[i] + ".vorlabrush"), brushes);
                // Counted after the result is stored. The main thread clears leftovers again and
                // again until both have been counted.
                ++finished;
            });
        }
        while (finished < static_cast<int>(names.size())) ASSERT_TRUE(remove_leftovers(brushes).ok());
        // The results are read after this point, when no thread can still be writing them.
        for (auto& thread : threads) thread.join();

        Snapshot folders;
        // Keeps the top level alone, where the brush folders are and where a forgotten staging
        // folder would appear too.
        for (const auto& [path, what] : inside()) {
            if (path.find('/') == std::string::npos) folders[path] = what;
        }
        Snapshot expected;
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(results[i].status, InstallStatus::Installed) << results[i].line;
            EXPECT_EQ(results[i].line, "Installed brush: " + names[i] + " by Ada - A custom brush.");
            expected["[Ada] " + names[i]] = "<dir>";
            // Counts the files of each brush, so files lost to the clearing, or mixed in from the
            // other package, are noticed.
            EXPECT_EQ(std::distance(fs::directory_iterator(brushes / ("[Ada] " + names[i])), fs::directory_iterator()),
                      151);
        }
        EXPECT_EQ(folders, expected);
    }
}

// The installer and the catalogue name a brush by the same rule, so the drawing
// window, which looks a brush up by its catalogue key, finds the installed folder.
TEST_F(InstallerTest, CatalogueKeysNameTheInstalledFolders) {
    // These cover text, numbers, booleans, null, arrays, objects, other scripts and empty strings.
    // They must all give different keys, or a later package would be refused as already installed.
    const char* name_and_author[] = {
        R"("name": "Soft Round", "author": "Ada")", R"("name": 5, "author": true)",
        R"("name": null, "author": 2.5)",           R"("name": "筆", "author": "Иван")",
        R"("name": ["x"], "author": {"a": 1})",     R"("name": "", "author": "")",
    };
    int n = 0;
    for (const char* fields : name_and_author) {
        // The file name is a plain counter, so it cannot be the source of the folder's name.
        fs::path package = packages / ("p" + std::to_string(n++) + ".vorlabrush");
        zip_of({file("properties.json", properties_with(fields))})(package);
        InstallOutcome result = install_package(package, brushes);
        ASSERT_EQ(result.status, InstallStatus::Installed) << fields << ": " << result.line;
    }

    Catalogue catalogue = scan_catalogue(brushes);
    EXPECT_TRUE(catalogue.messages.empty());
    // Six brushes and the default one make seven entries.
    ASSERT_EQ(catalogue.entries.size(), 1 + std::size(name_and_author));
    // Starts at 1 to pass over the default brush, which has no folder here.
    for (std::size_t i = 1; i < catalogue.entries.size(); ++i) {
        const std::string& key = catalogue.entries[i].key;
        // The key is used as a folder name without any change, so a difference in how the two
        // sides treat null or an empty name would fail here.
        EXPECT_TRUE(fs::is_regular_file(brushes / key / "properties.json")) << key;
    }
}

}  // namespace
}  // namespace vorlapad::brushes
