/*
 * Writes messages as single lines to standard output or standard error, with their control
 * characters spelled out. say and say_error both go through write_line, which escapes the text,
 * ends it and writes it under one mutex that the two streams share.
 */
#include "platform/output.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace vorlapad {

namespace {

std::mutex output_mutex;

void write_line(std::FILE* stream, std::string_view line) {
    // Escaping comes before the newline is added, or the line's own end would be escaped too.
    std::string whole = escape_controls(line);
    whole += '\n';
    std::lock_guard lock(output_mutex);
    std::fwrite(whole.data(), 1, whole.size(), stream);
    std::fflush(stream);
}

void append_hex(std::string& to, unsigned value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Goes from the highest digit down: 0x1b with two digits gives 1 at shift 4, then b at shift
    // 0.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) to += kDigits[(value >> shift) & 0xf];
}

}  // namespace

std::string escape_controls(std::string_view line) {
    std::string escaped;
    escaped.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte == '\n') {
            escaped += "\\n";
        } else if (byte == '\r') {
            escaped += "\\r";
        } else if (byte == '\t') {
            escaped += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            escaped += "\\x";
            append_hex(escaped, byte, 2);
        } else if (byte == 0xc2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(line[i + 1]) <= 0x9f) {
            // U+0080 to U+009F in UTF-8: NEL among them breaks a line for many readers.
            escaped += "\\u00";
            append_hex(escaped, static_cast<unsigned char>(line[++i]), 2);
        } else if (byte == 0xe2 && i + 2 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(line[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(line[i + 2]) == 0xa9)) {
            // U+2028 and U+2029, the line and paragraph separators.
            escaped += static_cast<unsigned char>(line[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            // A C2 or E2 that starts none of the sequences above, or is cut off by the end of the
            // line, is also copied as it is.
            escaped += line[i];
        }
    }
    return escaped;
}

void say(std::string_view line) { write_line(stdout, line); }
void say_error(std::string_view line) { write_line(stderr, line); }

}  // namespace vorlapad
