/*
 * Shortens UTF-8 text in one pass, remembering where to cut before knowing whether a cut is
 * needed.
 */
#include "brushes/display_text.h"

namespace vorlapad::brushes {

namespace {

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string shorten_text(std::string_view text, std::size_t length) {
    // Zero would wrap `length` - 1, so `cut` would never move.
    if (length == 0) return {};
    std::size_t code_points = 0;
    std::size_t cut = text.size();  // where code point number `length` - 1 starts
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(text[i])) continue;
        // For "abcd" and length 3, `cut` becomes 2 at "c"; "d" then gives "ab…".
        if (code_points == length - 1) cut = i;
        if (++code_points > length) return std::string(text.substr(0, cut)) + "…";
    }
    return std::string(text);
}

}  // namespace vorlapad::brushes
