/*
 * Builds brush folders in a temporary directory, runs scan_catalogue on them and compares the
 * entries and messages that come back. In the table test each Item both makes its folder and
 * states what the scan should do with it; the test then lists the directory itself to put those
 * expectations in the scan's order. The remaining tests cover the wording of a message, a
 * directory that cannot be listed, and a scan that ends early through a stop token or the brush
 * limit.
 */
#include "brushes/catalogue.h"

#include "brushes/properties.h"
#include "support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vorlapad::brushes {
namespace {

namespace fs = std::filesystem;
using testing::kFixtures;
using testing::TempDir;
using testing::write_file;

// Listed means an entry and no message, Error a message and no entry, and Skipped neither of the
// two.
enum class Expect { Listed, Skipped, Error };

// One entry of a brush folder: how to make it and what the scan should do with it.
struct Item {
    // Serves as the folder or file name and as the lookup key in the test, so it must be unique
    // within a row.
    std::string name;
    std::function<void(const fs::path&)> make;
    Expect expect;
    // Read for Listed items alone; the others leave it empty.
    CatalogueEntry entry{};
};

// The contents of the fixture folder land directly in the target, not one level below it. The
// closure keeps the bare folder pointer until the test runs, so pass a string literal.
Item fixture(std::string name, const char* folder, Expect expect, CatalogueEntry entry = {}) {
    return {std::move(name),
            [folder](const fs::path& at) {
                fs::create_directories(at);
                fs::copy(kFixtures / folder, at, fs::copy_options::recursive);
            },
            expect, std::move(entry)};
}

// Nothing here creates the brush folder, so this relies on write_file making missing parent
// folders.
Item properties(std::string name, std::string json_text, Expect expect, CatalogueEntry entry = {}) {
    return {std::move(name), [json_text](const fs::path& at) { write_file(at / kPropertiesFile, json_text); }, expect,
            std::move(entry)};
}

// For odd directory contents that should leave no trace in the result, not even a message.
Item made(std::string name, std::function<void(const fs::path&)> make) {
    return {std::move(name), std::move(make), Expect::Skipped, {}};
}

// Expected as the first entry of every scan in these tests, including one that fails or is
// stopped.
const CatalogueEntry kDefault{"Default", "The default brush."};

struct CatalogueRow {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* label;
    std::vector<Item> items;
};

// Test names and failure messages show the row's label, not its bytes.
void PrintTo(const CatalogueRow& row, std::ostream* out) { *out << row.label; }

std::vector<CatalogueRow> rows() {
    // What good/full yields. Several rows put that fixture beside folders that fail or are
    // skipped, so seeing this entry proves the scan went on past them.
    const CatalogueEntry round{"[Ada] Soft Round", "A soft round brush."};
    return {
        {"EmptyDirectory", {}},
        {"EmptyObjectTakesTheDefaults",
         {fixture("mine", "good/empty-object", Expect::Listed, {"[Unknown] Custom", "A custom brush."})}},
        {"InvalidJsonIsReportedAndTheScanGoesOn",
         {fixture("a", "good/full", Expect::Listed, round), fixture("b", "bad/invalid-json", Expect::Error),
          fixture("c", "good/cjk", Expect::Listed, {"[山田] 筆", "墨の筆。"})}},
        {"TopLevelValuesThatAreNotObjects",
         {fixture("array", "bad/top-level-array", Expect::Error),
          fixture("string", "bad/top-level-string", Expect::Error), fixture("empty", "bad/empty-file", Expect::Error)}},
        {"NonStringNameAndAuthor",
         {fixture("odd", "good/non-string", Expect::Listed, {"[true] 5", "A custom brush."}),
          properties("nulls", R"({"name": null, "author": 1.5, "description": false})", Expect::Listed,
                     {"[1.5] Custom", "false"})}},
        {"SilentSkips",
         {made("no-properties", [](const fs::path& at) { write_file(at / "texture.png", "png"); }),
          made("empty-folder", [](const fs::path& at) { fs::create_directories(at); }),
          made("plain-file.json", [](const fs::path& at) { write_file(at, "{}"); }),
          made("properties-is-a-folder",
               [](const fs::path& at) { fs::create_directories(at / kPropertiesFile / "x"); }),
          made("nested-only", [](const fs::path& at) { write_file(at / "inner" / kPropertiesFile, "{}"); }),
          fixture("kept", "good/full", Expect::Listed, round)}},
        {"LeftoversOfInstallationsAreNotListed",
         {fixture(".temp", "good/full", Expect::Skipped), fixture(".install-k3x9q2", "good/full", Expect::Skipped),
          fixture("kept", "good/full", Expect::Listed, round)}},
        {"HugeOrDeepPropertiesAreReportedAndSkipped",
         {properties("deep", R"({"name": )" + std::string(100000, '[') + std::string(100000, ']') + "}", Expect::Error),
          properties("huge", R"({"description": ")" + std::string(2 << 20, 'x') + R"("})", Expect::Error),
          fixture("kept", "good/full", Expect::Listed, round)}},
        {"KeysTheListDoesNotShowAreStillChecked",
         {properties("deep-padding",
                     R"({"name": "A", "padding": )" + std::string(100, '[') + std::string(100, ']') + "}",
                     Expect::Error),
          properties("bad-padding", R"({"name": "B", "padding": [1, 2,]})", Expect::Error),
          properties("big-padding", R"({"padding": [[1, {"x": "y"}], 2], "name": "C", "author": "D"})", Expect::Listed,
                     {"[D] C", "A custom brush."})}},
        {"TwoFoldersWithTheSameKeyAreBothListed",
         {properties("twin-1", R"({"name": "Twin", "author": "Ann", "description": "one"})", Expect::Listed,
                     {"[Ann] Twin", "one"}),
          properties("twin-2", R"({"name": "Twin", "author": "Ann", "description": "two"})", Expect::Listed,
                     {"[Ann] Twin", "two"})}},
        {"OtherScripts",
         {fixture("[Иван] Кисть", "good/cyrillic", Expect::Listed, {"[Иван] Кисть", "Мягкая кисть."}),
          fixture("[山田] 筆", "good/cjk", Expect::Listed, {"[山田] 筆", "墨の筆。"})}},
        {"KeyComesFromTheFileNotTheFolderName", {fixture("[Someone] Else", "good/full", Expect::Listed, round)}},
    };
}

class CatalogueTable : public ::testing::TestWithParam<CatalogueRow> {};

TEST_P(CatalogueTable, ListsInDirectoryOrder) {
    TempDir temp;
    const fs::path brushes = temp.path() / "brushes";
    fs::create_directories(brushes);
    // Points into the row's own items, which stay unchanged while the test runs.
    std::map<std::string, const Item*> by_name;
    for (const Item& item : GetParam().items) {
        item.make(brushes / item.name);
        by_name[item.name] = &item;
    }

    // The scan does not sort, so the expectation follows the listing order.
    std::vector<CatalogueEntry> expected{kDefault};
    // Prefixes only, because the reason after the colon depends on what went wrong.
    std::vector<std::string> expected_prefixes;
    for (const auto& entry : fs::directory_iterator(brushes)) {
        // If the listing gives c, a, b for the invalid JSON row, the expected entries are the
        // default, c's and a's, with one message for b. A name that no item made throws in at()
        // and fails the test.
        const Item& item = *by_name.at(entry.path().filename().string());
        if (item.expect == Expect::Listed) expected.push_back(item.entry);
        if (item.expect == Expect::Error) {
            expected_prefixes.push_back("Error reading " + (entry.path() / kPropertiesFile).string() + ": ");
        }
    }

    Catalogue catalogue = scan_catalogue(brushes);
    // Compares whole lists, so an extra, missing or reordered entry fails as well as a wrong text.
    EXPECT_EQ(catalogue.entries, expected);
    // Must stop the test on a mismatch, since the loop below indexes messages by the expected
    // count.
    ASSERT_EQ(catalogue.messages.size(), expected_prefixes.size());
    for (std::size_t i = 0; i < expected_prefixes.size(); ++i) {
        const std::string& message = catalogue.messages[i];
        EXPECT_TRUE(message.starts_with(expected_prefixes[i])) << message;
        EXPECT_GT(message.size(), expected_prefixes[i].size()) << "no reason given: " << message;
    }
}

// A label ends up in a name such as Fixtures/CatalogueTable.ListsInDirectoryOrder/EmptyDirectory.
INSTANTIATE_TEST_SUITE_P(Fixtures, CatalogueTable, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Catalogue, MessageNamesTheFileAndTheReason) {
    TempDir temp;
    // Only the maker is used here; the expectation passed along is never read.
    fixture("bad", "bad/invalid-json", Expect::Error).make(temp.path() / "bad");
    Catalogue catalogue = scan_catalogue(temp.path());
    ASSERT_EQ(catalogue.messages.size(), 1u);
    // With a start position of 0, rfind can match at the very beginning or not at all, so this is
    // a prefix test that leaves the parser's further details open.
    EXPECT_EQ(
        catalogue.messages[0].rfind(
            "Error reading " + (temp.path() / "bad" / kPropertiesFile).string() + ": invalid JSON: parse error", 0),
        0u)
        << catalogue.messages[0];
}

TEST(Catalogue, UnlistableDirectoryGivesDefaultAloneAndOneMessage) {
    TempDir temp;
    write_file(temp.path() / "plain", "not a folder");
    for (const fs::path& directory : {temp.path() / "missing", temp.path() / "plain"}) {
        SCOPED_TRACE(directory.string());
        Catalogue catalogue;
        // The result is assigned to a variable declared outside the macro, so that it can be
        // checked afterwards.
        ASSERT_NO_THROW(catalogue = scan_catalogue(directory));
        EXPECT_EQ(catalogue.entries, std::vector<CatalogueEntry>{kDefault});
        ASSERT_EQ(catalogue.messages.size(), 1u);
        EXPECT_NE(catalogue.messages[0].find(directory.string()), std::string::npos) << catalogue.messages[0];
    }
}

// A stop asked for before the listing ends it before the first folder; a folder
// of more brushes than the list takes lists the first ones and says so.
TEST(Catalogue, ListingStopsWhenAskedAndAtTheBrushLimit) {
    TempDir temp;
    // The bound is inclusive, which makes one folder more than the list takes.
    for (std::size_t i = 0; i <= kMaxListedBrushes; ++i) {
        write_file(temp.path() / std::to_string(i) / kPropertiesFile, R"({"name": ")" + std::to_string(i) + R"("})");
    }
    std::stop_source stopped;
    // Requested before the scan starts, so the token is already set at its first check.
    stopped.request_stop();
    Catalogue catalogue = scan_catalogue(temp.path(), stopped.get_token());
    EXPECT_EQ(catalogue.entries, std::vector<CatalogueEntry>{kDefault});
    // Being stopped is not reported as an error.
    EXPECT_TRUE(catalogue.messages.empty());

    catalogue = scan_catalogue(temp.path());
    // The default brush comes on top of the limit and does not use up a place in it.
    EXPECT_EQ(catalogue.entries.size(), 1 + kMaxListedBrushes);
    // The number is spelled out, so this line also ties kMaxListedBrushes to 1000.
    EXPECT_EQ(catalogue.messages,
              std::vector<std::string>{"Listed the first 1000 brushes of " + temp.path().string() + " only"});
}

}  // namespace
}  // namespace vorlapad::brushes
