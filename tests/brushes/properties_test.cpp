/*
 * Checks how a brush's properties JSON is read, described and turned into drawing settings. Text
 * passes through read_properties, which bounds it and parses it; the resulting object then goes to
 * describe for display text or to drawing_properties for typed values. Most tests walk a table of
 * rows and tag each failure with the row's input, so a new case is usually one more row. Results
 * must be tested with ok() before the value or error() is used, hence the fatal ASSERT in front of
 * those reads.
 */
#include "brushes/properties.h"

#include "support.h"

#include <gtest/gtest.h>

#include <map>

namespace vorlapad::brushes {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::kFixtures;
using testing::TempDir;

TEST(TruthValue, FollowsTheRuleForEveryKindOfValue) {
    struct Row {
        const char* json_text;
        bool expected;
    };
    // Zero, null and empty values are false, everything else is true. Only emptiness counts for
    // strings and containers, not content, so "no", "0", [0] and an object holding false are all
    // true. The last number is the largest unsigned 64-bit integer, which does not fit a signed
    // one.
    const Row rows[] = {
        {"false", false},
        {"0", false},
        {"0.0", false},
        {"-0.0", false},
        {"null", false},
        {"\"\"", false},
        {"[]", false},
        {"{}", false},
        {"true", true},
        {"1", true},
        {"-1", true},
        {"0.5", true},
        {"\"no\"", true},
        {"\"0\"", true},
        {"[0]", true},
        {"{\"a\": false}", true},
        {"18446744073709551615", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(truth_value(json::parse(row.json_text)), row.expected) << row.json_text;
    }
}

TEST(Describe, TakesStringsAsTheyAreAndWritesOtherValuesAsJsonText) {
    struct Row {
        const char* properties;
        BrushDescription expected;
    };
    // A null counts as a missing key and gets the default, but an empty string is kept as it is,
    // and false becomes the text "false" instead of falling back. Arrays and objects are written
    // as compact JSON with no spaces. Keys are case-sensitive, so "Name" is ignored.
    const Row rows[] = {
        {R"({})", {"Custom", "Unknown", "A custom brush."}},
        {R"({"name": "Ink", "author": "Ada", "description": "Wet."})", {"Ink", "Ada", "Wet."}},
        {R"({"name": null, "author": null, "description": null})", {"Custom", "Unknown", "A custom brush."}},
        {R"({"name": "", "author": ""})", {"", "", "A custom brush."}},
        {R"({"name": 5, "author": true, "description": 2.5})", {"5", "true", "2.5"}},
        {R"({"name": -7, "author": false})", {"-7", "false", "A custom brush."}},
        {R"({"name": ["a", 1], "author": {"x": 1}})", {"[\"a\",1]", "{\"x\":1}", "A custom brush."}},
        {R"({"name": "Кисть", "author": "山田"})", {"Кисть", "山田", "A custom brush."}},
        {R"({"Name": "wrong case", "drawLine": true})", {"Custom", "Unknown", "A custom brush."}},
    };
    for (const Row& row : rows) {
        BrushDescription got = describe(json::parse(row.properties));
        EXPECT_EQ(got.name, row.expected.name) << row.properties;
        EXPECT_EQ(got.author, row.expected.author) << row.properties;
        EXPECT_EQ(got.description, row.expected.description) << row.properties;
    }
}

// A document whose top level is no object still gives a usable description, not an error.
// Comparing the brush key covers author and name in one go.
TEST(Describe, NonObjectGivesTheDefaults) {
    for (const char* text : {"[]", "\"name\"", "null", "3"}) {
        BrushDescription got = describe(json::parse(text));
        EXPECT_EQ(brush_key(got), "[Unknown] Custom") << text;
        EXPECT_EQ(got.description, "A custom brush.") << text;
    }
}

TEST(BrushKey, IsAuthorInBracketsThenName) {
    EXPECT_EQ(brush_key({"Soft Round", "Ada", "x"}), "[Ada] Soft Round");
    EXPECT_EQ(brush_key(BrushDescription{}), "[Unknown] Custom");
    // Empty parts are not replaced by defaults here: the brackets and the separating space stay,
    // so the key ends in a space.
    EXPECT_EQ(brush_key({"", "", ""}), "[] ");
    EXPECT_EQ(brush_key(describe(json::parse(R"({"name": 5})"))), "[Unknown] 5");
}

// One row per fixture folder: what the reader and the description make of it.
struct ReadRow {
    // Relative to the brush fixtures folder; the file name is appended when the row runs.
    const char* folder;
    bool readable;
    const char* key_or_error;  // the brush key, or a part of the error message
    // nullptr in unreadable rows, whose branch does not look at it.
    const char* description;
};

TEST(ReadProperties, FixtureTable) {
    const ReadRow rows[] = {
        {"good/full", true, "[Ada] Soft Round", "A soft round brush."},
        {"good/empty-object", true, "[Unknown] Custom", "A custom brush."},
        {"good/non-string", true, "[true] 5", "A custom brush."},
        {"good/cyrillic", true, "[Иван] Кисть", "Мягкая кисть."},
        {"good/cjk", true, "[山田] 筆", "墨の筆。"},
        {"good/byte-order-mark", true, "[Bo] Marked", "A custom brush."},
        {"bad/invalid-json", false, "invalid JSON: parse error", nullptr},
        {"bad/empty-file", false, "invalid JSON: parse error", nullptr},
        {"bad/top-level-array", false, "the top-level value is array, not an object", nullptr},
        {"bad/top-level-string", false, "the top-level value is string, not an object", nullptr},
        {"bad/no-such-folder", false, "cannot open the file: No such file or directory", nullptr},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.folder);
        auto properties = read_properties(kFixtures / row.folder / kPropertiesFile);
        // Fatal because both branches below depend on it: reading the value of a failed result, or
        // the error of a good one, would make no sense. The message asks for error() only when
        // there is one.
        ASSERT_EQ(properties.ok(), row.readable) << (properties.ok() ? "" : properties.error());
        if (row.readable) {
            BrushDescription brush = describe(*properties);
            EXPECT_EQ(brush_key(brush), row.key_or_error);
            EXPECT_EQ(brush.description, row.description);
        } else {
            EXPECT_NE(properties.error().find(row.key_or_error), std::string::npos) << properties.error();
            // nlohmann puts a tag like "[json.exception.parse_error.101]" in front of its
            // messages. The reader has to strip it while keeping the readable "parse error" part
            // that the table looks for.
            EXPECT_EQ(properties.error().find("json.exception"), std::string::npos)
                << "library tag left in: " << properties.error();
        }
    }
}

// Wraps `depth` nested arrays in one object, so the text has depth + 1 levels: nested("name", 2)
// gives {"name": [[]]}, three levels. A depth of 0 would leave the key without a value, which is
// not valid JSON.
std::string nested(const std::string& key, int depth) {
    return "{\"" + key + "\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// Files built to hurt: each is refused before it costs stack or time, or read
// whole when it is just inside a limit.
TEST(ReadProperties, SizeAndDepthAreBounded) {
    struct Row {
        std::string name;
        std::string text;
        const char* error;  // nullptr: readable
    };
    // The empty frame {"description": ""} takes 19 bytes, so the padding fills the rest of the
    // limit exactly: with 1048576 bytes allowed it is 1048557 spaces. Changing the frame's text
    // here means changing it in the row that uses the padding too.
    const std::string padding(kMaxPropertiesBytes - std::string(R"({"description": ""})").size(), ' ');
    // The object itself counts as a level, so 63 arrays make 64 and pass, while 64 arrays make 65
    // and fail. The unclosed arrays must be reported as too deep, not as a syntax error, so the
    // depth check has to act before the parser reaches the end of the text. The lineSize row shows
    // that the limit holds for keys the description does not use.
    const Row rows[] = {
        {"100000-deep array in name", nested("name", 100000), "nests deeper than 64 levels"},
        {"100000-deep array in lineSize", nested("lineSize", 100000), "nests deeper than 64 levels"},
        {"100000 unclosed arrays", std::string(100000, '['), "nests deeper than 64 levels"},
        {"64 levels in all", nested("name", 63), nullptr},
        {"65 levels in all", nested("name", 64), "nests deeper than 64 levels"},
        {"one byte over the size", "{\"name\": \"x\"}" + std::string(kMaxPropertiesBytes, ' '), "larger than 1048576"},
        {"exactly the size", "{\"description\": \"" + padding + "\"}", nullptr},
    };
    TempDir temp;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path file = temp.path() / kPropertiesFile;
        testing::write_file(file, row.text);
        auto properties = read_properties(file);
        // Readable rows are also described, so a value at the depth limit goes through the text
        // writer as well.
        if (!row.error) {
            ASSERT_TRUE(properties.ok()) << properties.error();
            EXPECT_FALSE(brush_key(describe(*properties)).empty());
            continue;
        }
        ASSERT_FALSE(properties.ok());
        EXPECT_NE(properties.error().find(row.error), std::string::npos) << properties.error();
    }
}

TEST(Describe, WritesAnyDepthWithoutRecursion) {
    constexpr int depth = 200000;  // far past what the stack would hold for dump()
    json value = json::array();
    // Starts at 1 because `value` is already one empty array; 199999 wraps then give 200000
    // levels.
    for (int i = 1; i < depth; ++i) {
        json outer = json::array();
        // Moving matters: copying a json value recurses through its levels, so a copy here could
        // exhaust the stack before describe is even called, besides costing more with each wrap.
        outer.push_back(std::move(value));
        value = std::move(outer);
    }
    json properties = json::object();
    properties["author"] = {{"k", {1, "two", nullptr}}, {"a", json::object()}};
    properties["name"] = std::move(value);
    BrushDescription brush = describe(properties);
    EXPECT_EQ(brush.name, std::string(depth, '[') + std::string(depth, ']'));
    // The keys come out as "a" then "k", although they were added the other way round, because
    // json's default object type keeps its keys sorted.
    EXPECT_EQ(brush.author, R"({"a":{},"k":[1,"two",null]})");
}

TEST(ReadProperties, AFolderInsteadOfAFileIsAnErrorNotAnEmptyObject) {
    TempDir temp;
    // A directory takes the place of the file. On Linux it can be opened for reading and fails
    // only at the first read, so the reader has to check the stream after reading too; otherwise
    // the failure would look like an empty file.
    fs::create_directories(temp.path() / kPropertiesFile);
    auto properties = read_properties(temp.path() / kPropertiesFile);
    ASSERT_FALSE(properties.ok());
    EXPECT_NE(properties.error().find("cannot read the file"), std::string::npos) << properties.error();
}

TEST(DrawingProperties, GoodFixtureReadsAllFiveKeys) {
    auto properties = read_properties(kFixtures / "good/full" / kPropertiesFile);
    ASSERT_TRUE(properties.ok()) << properties.error();
    auto drawing = drawing_properties(*properties);
    ASSERT_TRUE(drawing.ok()) << drawing.error();
    EXPECT_TRUE(drawing->drawLine);
    // A negative line size is passed on unchanged, not raised to zero.
    EXPECT_EQ(drawing->lineSize, -2);
    EXPECT_TRUE(drawing->useColour);  // 1
    EXPECT_TRUE(drawing->rotate);     // "no" is a non-empty string
    EXPECT_EQ(drawing->textureAmount, 3);
}

TEST(DrawingProperties, TableOfKeysMissingOrOfTheWrongType) {
    // A valid base that each row changes in one key. The three truth values are false but present,
    // in different types, because a key must exist even though any type will do for it.
    const json good =
        json::parse(R"({"drawLine": false, "lineSize": 2, "useColour": [], "rotate": null, "textureAmount": 1})");
    struct Row {
        const char* key;
        const char* value;  // nullptr: the key is removed
        const char* error;  // nullptr: accepted
        int expected = 0;   // the resulting integer, for accepted integer keys
    };
    // Integer keys accept a float without a fraction, so 2.0 passes and 2.5 does not; strings,
    // booleans and null are refused. Numbers out of range are clamped to the limit on their side,
    // not refused. The extreme rows cover the three ways json stores numbers: float, signed and
    // unsigned.
    const Row rows[] = {
        {"drawLine", nullptr, "\"drawLine\" is missing"},
        {"useColour", nullptr, "\"useColour\" is missing"},
        {"rotate", nullptr, "\"rotate\" is missing"},
        {"lineSize", nullptr, "\"lineSize\" is missing"},
        {"textureAmount", nullptr, "\"textureAmount\" is missing"},
        {"lineSize", "\"2\"", "\"lineSize\" must be a whole number, not \"2\""},
        {"lineSize", "true", "\"lineSize\" must be a whole number, not true"},
        {"lineSize", "null", "\"lineSize\" must be a whole number, not null"},
        {"textureAmount", "[3]", "\"textureAmount\" must be a whole number, not [3]"},
        {"textureAmount", "2.5", "\"textureAmount\" must be a whole number, not 2.5"},
        {"lineSize", "-20", nullptr, -20},
        {"lineSize", "2.0", nullptr, 2},
        {"lineSize", "-0.0", nullptr, 0},
        {"lineSize", "1e300", nullptr, kDrawingIntegerLimit},
        {"lineSize", "-9223372036854775808", nullptr, -kDrawingIntegerLimit},
        {"textureAmount", "18446744073709551615", nullptr, kDrawingIntegerLimit},
        {"textureAmount", "0", nullptr, 0},
        {"textureAmount", "-4", nullptr, -4},
        {"drawLine", "\"\"", nullptr},
        {"rotate", "{}", nullptr},
    };
    for (const Row& row : rows) {
        // A fresh copy for each row, so one row's change does not reach the next.
        json properties = good;
        if (row.value) {
            properties[row.key] = json::parse(row.value);
        } else {
            properties.erase(row.key);
        }
        SCOPED_TRACE(properties.dump());
        auto drawing = drawing_properties(properties);
        if (row.error) {
            ASSERT_FALSE(drawing.ok());
            EXPECT_EQ(drawing.error(), row.error);
            continue;
        }
        ASSERT_TRUE(drawing.ok()) << drawing.error();
        // These hold for every accepted row, since the base has all three false and the rows that
        // replace one use another empty value.
        EXPECT_FALSE(drawing->drawLine);
        EXPECT_FALSE(drawing->useColour);
        EXPECT_FALSE(drawing->rotate);
        // Converted to std::string because comparing the char pointers would compare addresses,
        // not text.
        if (std::string(row.key) == "lineSize") {
            EXPECT_EQ(drawing->lineSize, row.expected);
        } else if (std::string(row.key) == "textureAmount") {
            EXPECT_EQ(drawing->textureAmount, row.expected);
        }
    }
}

TEST(DrawingProperties, ANonObjectIsRefused) {
    auto drawing = drawing_properties(json::parse("[1, 2]"));
    ASSERT_FALSE(drawing.ok());
    EXPECT_EQ(drawing.error(), "the properties are array, not an object");
}

// Negative and zero amounts are treated like one: the plain name without a number, unlike the
// numbered names drawn below.
TEST(TextureFile, OneOrLessIsTheSingleTexture) {
    std::mt19937 random(1);
    for (int amount : {-5, 0, 1}) EXPECT_EQ(texture_file(amount, random), "texture.png") << amount;
}

TEST(TextureFile, ManyTexturesAreDrawnFromOneToAmountInclusive) {
    // A fixed seed makes the counts repeat from run to run.
    std::mt19937 random(7);
    std::map<std::string, int> seen;
    for (int i = 0; i < 3000; ++i) ++seen[texture_file(3, random)];
    // Exactly three names rules out an off-by-one such as texture0.png or texture4.png. It is
    // checked before the lookups below, as operator[] would add a missing name.
    ASSERT_EQ(seen.size(), 3u);
    // The standard deviation of each count is the root of 3000 × 1/3 × 2/3, about 26, so the
    // margin of 150 is nearly six of them.
    for (const char* name : {"texture1.png", "texture2.png", "texture3.png"}) {
        // Uniform: each about 1000; far outside that would mean a skewed draw.
        EXPECT_GT(seen[name], 850) << name;
        EXPECT_LT(seen[name], 1150) << name;
    }
}

}  // namespace
}  // namespace vorlapad::brushes
