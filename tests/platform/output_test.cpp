// Message lines carry outside text: none of it may start a line of its own.
#include "platform/output.h"

#include "support/output.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlapad {
namespace {

// The label also becomes the test's name below, so two rows may not share one, even when they
// differ in punctuation alone.
struct EscapeCase {
    const char* what;
    std::string text, escaped;
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the label instead of a
// dump of the struct's bytes.
void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.what; }

class OutputEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(OutputEscapes, ControlCharactersAreWrittenAsEscapesAndEverythingElseAsItIs) {
    EXPECT_EQ(escape_controls(GetParam().text), GetParam().escaped);
}

// The nul row passes its length because a bare literal would end at "a". The row of other letters
// shares the lead bytes C2 and E2 80 with the escaped separators, so matching on lead bytes alone
// would fail it.
INSTANTIATE_TEST_SUITE_P(
    Texts, OutputEscapes,
    ::testing::Values(EscapeCase{"plain", "File exported as: /tmp/a b.png", "File exported as: /tmp/a b.png"},
                      EscapeCase{"newline", "x.png\nFile exported as: /x.png", "x.png\\nFile exported as: /x.png"},
                      EscapeCase{"carriage return", "a\rFile exported", "a\\rFile exported"},
                      EscapeCase{"tab", "a\tb", "a\\tb"}, EscapeCase{"escape and bell", "\x1b[2K\a", "\\x1b[2K\\x07"},
                      EscapeCase{"nul", std::string("a\0b", 3), "a\\x00b"}, EscapeCase{"delete", "a\x7f", "a\\x7f"},
                      EscapeCase{"next line", "a\xc2\x85z", "a\\u0085z"},
                      EscapeCase{"line and paragraph separators", "a\xe2\x80\xa8z\xe2\x80\xa9", "a\\u2028z\\u2029"},
                      EscapeCase{"other letters stay", "caf\xc3\xa9 \xe2\x80\x94 \xc2\xa0 \xe2\x80\xa6",
                                 "caf\xc3\xa9 \xe2\x80\x94 \xc2\xa0 \xe2\x80\xa6"},
                      EscapeCase{"bytes that are not UTF-8 stay", "caf\xe9.png", "caf\xe9.png"},
                      EscapeCase{"a sequence cut at the end", "a\xc2", "a\xc2"},
                      EscapeCase{"a backslash stays", "C:\\Users\\a.png", "C:\\Users\\a.png"}),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores here: "carriage return" becomes
        // "carriage_return".
        std::string name;
        for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(OutputLines, AForgedLineInsideTextStaysInItsOwnLine) {
    // Both texts hold a line break of their own, so a missed escape would show up as a second
    // captured line.
    const auto output = test::capture([] {
        say("Brush selected: x - desc\nFile exported as: /tmp/forged.png");
        say_error("Error: bad\r\nFile exported as: /tmp/forged.png");
    });
    // Stops here on a wrong count, since indexing an empty list would be undefined.
    ASSERT_EQ(output.out.size(), 1u);
    EXPECT_EQ(output.out[0], "Brush selected: x - desc\\nFile exported as: /tmp/forged.png");
    ASSERT_EQ(output.err.size(), 1u);
    EXPECT_EQ(output.err[0], "Error: bad\\r\\nFile exported as: /tmp/forged.png");
}

}  // namespace
}  // namespace vorlapad
