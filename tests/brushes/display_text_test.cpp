/*
 * Checks shorten_text against a table of texts; the length counts code points, not bytes, and the
 * ellipsis takes one of them.
 */
#include "brushes/display_text.h"

#include <gtest/gtest.h>

namespace vorlapad::brushes {
namespace {

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(ShortenText, CutsBetweenCodePointsAndMarksTheCut) {
    struct Row {
        const char* name;
        std::string text;
        std::size_t length;
        std::string expected;
    };
    // "aé山😀b" has five code points, so a length of 4 keeps three and adds the ellipsis. The stray
    // bytes stand in a literal of their own because a hex escape would swallow the following "abc"
    // as more digits.
    const Row rows[] = {
        {"empty", "", 200, ""},
        {"exactly the length", std::string(200, 'a'), 200, std::string(200, 'a')},
        {"one over", std::string(201, 'a'), 200, std::string(199, 'a') + "…"},
        {"four-byte code points", repeat("😀", 201), 200, repeat("😀", 199) + "…"},
        {"two-byte code points at the limit", repeat("é", 200), 200, repeat("é", 200)},
        {"mixed widths", "aé山😀b", 4, "aé山…"},
        {"length one", "ab", 1, "…"},
        {"stray continuation bytes stay with their neighbour",
         "\x80\x80"
         "abc",
         2,
         "\x80\x80"
         "a…"},
        {"a megabyte", std::string(1 << 20, 'x'), 200, std::string(199, 'x') + "…"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(shorten_text(row.text, row.length), row.expected) << row.name;
    }
}

}  // namespace
}  // namespace vorlapad::brushes
