// Message lines. Each line is written whole in one call and flushed, so that it
// reaches a pipe at once and lines from two threads never mix.
//
// Lines carry outside text (file names, brush descriptions, library errors):
// every control character in a line is written escaped, so that no text can
// end a line early and print one of its own that a reader takes for the program's.
#pragma once

#include <string>
#include <string_view>

namespace vorlapad {

void say(std::string_view line);        // standard output
void say_error(std::string_view line);  // standard error

// `line` with each control character written as an escape: \n, \r and \t by
// name, others as \xHH, and the line breaks of Unicode (U+0085, U+2028,
// U+2029) and its other C1 controls as \uHHHH. Other bytes stay as they are.
std::string escape_controls(std::string_view line);

}  // namespace vorlapad
