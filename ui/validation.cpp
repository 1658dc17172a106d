/*
 * Checks and converts the form's text and sizes as pure functions that keep no state. The
 * yes-or-no text checks share one UTF-8 walk and differ only in the character test they pass to
 * it. Number parsing runs the digit check first, and the cell count builds on both, so a text that
 * fails either gives no count.
 */
#include "ui/validation.h"

#include "raster/picture_limits.h"

#include <glib.h>

#include <climits>

namespace vorlapad {

namespace {

// Calls `accept` on every character; false for invalid UTF-8 or an empty text.
template <typename Accept>
bool every_character(std::string_view utf8, Accept accept) {
    if (utf8.empty()) return false;
    const char* end = nullptr;
    // Must come before the loop: g_utf8_next_char trusts the lead byte and could step past the end
    // on malformed text.
    if (!g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), &end)) return false;
    for (const char* p = utf8.data(); p < utf8.data() + utf8.size(); p = g_utf8_next_char(p)) {
        if (!accept(g_utf8_get_char(p))) return false;
    }
    return true;
}

// Combining marks fall to the default, so "e" followed by U+0301 fails where the single character
// "é" passes.
bool letter_or_number(gunichar c) {
    switch (g_unichar_type(c)) {
        case G_UNICODE_UPPERCASE_LETTER:
        case G_UNICODE_LOWERCASE_LETTER:
        case G_UNICODE_TITLECASE_LETTER:
        case G_UNICODE_MODIFIER_LETTER:
        case G_UNICODE_OTHER_LETTER:
        case G_UNICODE_DECIMAL_NUMBER:
        case G_UNICODE_LETTER_NUMBER:
        case G_UNICODE_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

bool decimal_digit(gunichar c) { return g_unichar_type(c) == G_UNICODE_DECIMAL_NUMBER; }

}  // namespace

bool valid_project_name(std::string_view utf8) { return every_character(utf8, letter_or_number); }

std::string project_name_from(std::string_view utf8) {
    if (utf8.empty()) return {};
    const char* end = nullptr;
    // The result is ignored because `end` is what matters: the first invalid byte, or the text's
    // end. "my-cat 2" becomes "mycat2".
    g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), &end);
    std::string name;
    for (const char* p = utf8.data(); p < end; p = g_utf8_next_char(p)) {
        if (letter_or_number(g_utf8_get_char(p))) name.append(p, std::size_t(g_utf8_next_char(p) - p));
    }
    return name;
}

bool valid_decimal_digits(std::string_view utf8) { return every_character(utf8, decimal_digit); }

std::optional<int> decimal_value(std::string_view utf8) {
    if (!valid_decimal_digits(utf8)) return std::nullopt;
    long long value = 0;
    for (const char* p = utf8.data(); p < utf8.data() + utf8.size(); p = g_utf8_next_char(p)) {
        value = value * 10 + g_unichar_digit_value(g_utf8_get_char(p));
        // Testing after each digit keeps `value` within INT_MAX before the next multiplication, so
        // long input cannot overflow it.
        if (value > INT_MAX) return std::nullopt;
    }
    return static_cast<int>(value);
}

std::string cell_count_text(std::string_view width, std::string_view height, std::string_view cell) {
    const auto value = [](std::string_view text) -> int {
        // Zero stands for unusable text, so the test below for numbers under 1 catches it too.
        return valid_decimal_digits(text) ? decimal_value(text).value_or(0) : 0;
    };
    const int w = value(width), h = value(height), c = value(cell);
    if (w < 1 || h < 1 || c < 1) return {};
    // Division drops partial cells: 100 by 50 with cell 32 gives 3 × 1, with cell 64 gives 1 × 0.
    const int across = w / c, down = h / c;
    return std::to_string(across) + " \u00d7 " + std::to_string(down) + (across * down == 1 ? " cell" : " cells");
}

std::pair<int, int> filled_size(int width, int height, bool grid_mode, int cell) {
    if (!grid_mode || cell < 1) return {width, height};
    // 1LL widens before multiplying, so the limit check sees the true product.
    const long long w = 1LL * width * cell, h = 1LL * height * cell;
    if (!check_picture_size(w, h)) return {width, height};
    return {int(w), int(h)};
}

}  // namespace vorlapad
