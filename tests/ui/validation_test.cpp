/*
 * Table-driven checks of the text and size rules behind the forms: which project names are
 * accepted, how a file name is reduced to one, how typed digits become an int, and how a picture
 * size and cell size turn into a cell count or an enlarged picture. Each table pairs an input with
 * its exact expected result, and a loop prints the input when a row fails. Refused input is
 * expected as false, an absent value, empty text or an unchanged size, according to the function.
 */
#include "ui/validation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorlapad {
namespace {

// The text is a plain C string, so a row ends at its first NUL; a name with a NUL inside needs the
// separate test that passes a length.
struct NameCase {
    const char* text;
    bool valid;
};

TEST(ProjectName, IsLettersAndNumbersOfAnyScript) {
    const NameCase cases[] = {
        {"Sketch1", true},
        {"Café2", true},
        {"Картина", true},
        {"画1", true},
        {"Ⅻ", true},  // letter number
        {"½", true},  // other number
        {"", false},
        {"Sketch 1", false},
        {"my_sketch", false},
        {"a-b", false},
        {"a.png", false},
        {"../x", false},
        {"tab\tname", false},
        {"e\xCC\x81", false},  // e + combining acute: a mark, not a letter
        {"bad\xFFutf8", false},
    };
    for (const NameCase& c : cases) EXPECT_EQ(valid_project_name(c.text), c.valid) << c.text;
}

TEST(ProjectName, FromAFileNameKeepsItsLettersAndNumbers) {
    // Views rather than C strings, so that the last row can carry a NUL within its three
    // characters.
    const struct {
        std::string_view file_stem, name;
    } cases[] = {
        {"holiday photo_2024-07", "holidayphoto202407"},
        {"Картина №5", "Картина5"},
        {"e\xCC\x81t\xC3\xA9", "et\xC3\xA9"},  // the combining mark goes, the precomposed é stays
        {"---", ""},
        {"", ""},
        {"ok\xFFrest", "ok"},  // invalid UTF-8 ends the name
        {std::string_view("a\0b", 3), "a"},
    };
    for (const auto& c : cases) {
        const std::string name = project_name_from(c.file_stem);
        EXPECT_EQ(name, c.name) << c.file_stem;
        // A stem with no letters or numbers gives an empty name, which is itself not valid, so
        // only a non-empty result must pass the validator.
        if (!name.empty()) {
            EXPECT_TRUE(valid_project_name(name)) << name;
        }
    }
}

// The length 5 takes in the NUL and what follows it; without it the view would end at "ab", a
// valid name.
TEST(ProjectName, EmbeddedNulIsRefused) { EXPECT_FALSE(valid_project_name(std::string_view("ab\0cd", 5))); }

struct DigitsCase {
    const char* text;
    std::optional<int> value;  // absent: refused
};

TEST(DecimalDigits, AreUnicodeDecimalDigitsReadInBase10) {
    const DigitsCase cases[] = {
        {"800", 800},
        {"080", 80},
        {"0", 0},
        {"٨٠", 80},    // Arabic-Indic
        {"१२३", 123},  // Devanagari
        {"2147483647", 2147483647},
        {"", std::nullopt},
        {"80px", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"8.5", std::nullopt},
        {" 80", std::nullopt},
        {"²", std::nullopt},  // superscript: No, not Nd
        {"Ⅻ", std::nullopt},
    };
    for (const DigitsCase& c : cases) {
        // For numbers that fit an int the two functions must agree: valid digits exactly when
        // there is a value.
        EXPECT_EQ(valid_decimal_digits(c.text), c.value.has_value()) << c.text;
        EXPECT_EQ(decimal_value(c.text), c.value) << c.text;
    }
}

TEST(DecimalDigits, ValuesBeyondIntAreValidDigitsWithoutAValue) {
    // The first text is one more than the largest int. The digits are well formed, so a caller
    // must check for the value separately.
    for (const char* text : {"2147483648", "99999999999999999999", "00000000000000000000000099999999999"}) {
        EXPECT_TRUE(valid_decimal_digits(text)) << text;
        EXPECT_EQ(decimal_value(text), std::nullopt) << text;
    }
    EXPECT_EQ(decimal_value("00000000000000000000000012"), 12) << "leading zeros never overflow";
}

// Width and Height are pixels: a person sees how many cells they make.
TEST(CellCount, SaysTheWholeCellsTheNumbersMake) {
    // Division rounds down: 600 / 16 gives 37 rows and leaves 8 pixels over, and a width of 15
    // gives 0 cells but still a text. A zero cell, or a field without an int value, gives empty
    // text.
    const struct {
        const char *width, *height, *cell, *text;
    } cases[] = {
        {"32", "32", "16", "2 \u00d7 2 cells"},
        {"800", "600", "16", "50 \u00d7 37 cells"},  // a strip below the last whole row
        {"16", "16", "16", "1 \u00d7 1 cell"},
        {"15", "64", "16", "0 \u00d7 4 cells"},
        {"64", "48", "1", "64 \u00d7 48 cells"},
        {"064", "\u0664\u0668", "08", "8 \u00d7 6 cells"},  // digits as the form reads them
        {"64", "48", "0", ""},
        {"64", "", "8", ""},
        {"6.4", "48", "8", ""},
        {"64", "48", "99999999999", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cell_count_text(c.width, c.height, c.cell), c.text) << c.width << " " << c.height << " " << c.cell;
}

// A cell a pixel only where the picture that makes may be made and opened again.
TEST(FilledSize, GivesEachPixelACellWithinTheOneLimit) {
    // Area and side are limited separately: 781 x 16401 is only about 12.8 million pixels, yet its
    // height refuses it. 8192 x 8192 is exactly 2^26 and passes. The largest int as cell size
    // checks that the multiplication cannot wrap into an acceptable size.
    const struct {
        int width, height;
        bool grid;
        int cell;
        std::pair<int, int> filled;
    } cases[] = {
        {37, 21, true, 8, {296, 168}},       {37, 21, true, 293, {10841, 6153}},  // 66.7 million pixels
        {37, 21, true, 294, {37, 21}},                                            // 67.2 million: more than 2^26
        {1, 21, true, 780, {780, 16380}},    {1, 21, true, 781, {1, 21}},         // 16401 high
        {8192, 8192, true, 1, {8192, 8192}}, {8192, 8192, true, 2, {8192, 8192}},  {37, 21, false, 8, {37, 21}},
        {37, 21, true, 0, {37, 21}},         {37, 21, true, 2147483647, {37, 21}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filled_size(c.width, c.height, c.grid, c.cell), c.filled)
            << c.width << " x " << c.height << (c.grid ? " grid " : " freehand ") << c.cell;
}

}  // namespace
}  // namespace vorlapad
