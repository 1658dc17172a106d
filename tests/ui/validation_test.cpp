#include "ui/validation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorlapad {
namespace {

struct NameCase {
    const char* text;
    bool valid;
};

class ProjectName : public testing::TestWithParam<NameCase> {};

TEST_P(ProjectName, IsLettersAndNumbersOfAnyScript) {
    EXPECT_EQ(valid_project_name(GetParam().text), GetParam().valid) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProjectName,
    testing::Values(NameCase{"Sketch1", true}, NameCase{"Café2", true}, NameCase{"Картина", true},
                    NameCase{"画1", true}, NameCase{"Ⅻ", true},  // letter number
                    NameCase{"½", true},                         // other number
                    NameCase{"", false}, NameCase{"Sketch 1", false}, NameCase{"my_sketch", false},
                    NameCase{"a-b", false}, NameCase{"a.png", false}, NameCase{"../x", false},
                    NameCase{"tab\tname", false},
                    NameCase{"e\xCC\x81", false},  // e + combining acute: a mark, not a letter
                    NameCase{"bad\xFFutf8", false}));

TEST(ProjectName, EmbeddedNulIsRefused) {
    EXPECT_FALSE(valid_project_name(std::string_view("ab\0cd", 5)));
}

struct DigitsCase {
    const char* text;
    std::optional<int> value;  // absent: refused
};

class DecimalDigits : public testing::TestWithParam<DigitsCase> {};

TEST_P(DecimalDigits, AreUnicodeDecimalDigitsReadInBase10) {
    const DigitsCase& c = GetParam();
    EXPECT_EQ(valid_decimal_digits(c.text), c.value.has_value()) << c.text;
    EXPECT_EQ(decimal_value(c.text), c.value) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Table, DecimalDigits,
                         testing::Values(DigitsCase{"800", 800}, DigitsCase{"080", 80}, DigitsCase{"0", 0},
                                         DigitsCase{"٨٠", 80},       // Arabic-Indic
                                         DigitsCase{"१२३", 123},     // Devanagari
                                         DigitsCase{"2147483647", 2147483647},
                                         DigitsCase{"", std::nullopt}, DigitsCase{"80px", std::nullopt},
                                         DigitsCase{"-5", std::nullopt}, DigitsCase{"+5", std::nullopt},
                                         DigitsCase{"8.5", std::nullopt}, DigitsCase{" 80", std::nullopt},
                                         DigitsCase{"²", std::nullopt},  // superscript: No, not Nd
                                         DigitsCase{"Ⅻ", std::nullopt}));

TEST(DecimalDigits, ValuesBeyondIntAreValidDigitsWithoutAValue) {
    for (const char* text : {"2147483648", "99999999999999999999", "00000000000000000000000099999999999"}) {
        EXPECT_TRUE(valid_decimal_digits(text)) << text;
        EXPECT_EQ(decimal_value(text), std::nullopt) << text;
    }
    EXPECT_EQ(decimal_value("00000000000000000000000012"), 12) << "leading zeros never overflow";
}

}  // namespace
}  // namespace vorlapad
