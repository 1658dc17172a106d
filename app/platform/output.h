// Message lines. Each line is written whole in one call and flushed, so that it
// reaches a pipe at once and lines from two threads never mix.
#pragma once

#include <string_view>

namespace vorlapad {

void say(std::string_view line);        // standard output
void say_error(std::string_view line);  // standard error

}  // namespace vorlapad
