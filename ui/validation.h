// The setup form's rules, free of widgets.
#pragma once

#include <optional>
#include <string_view>

namespace vorlapad {

// Not empty, and every character is a Unicode letter or number (any script).
bool valid_project_name(std::string_view utf8);
// Not empty, and every character is a Unicode decimal digit (category Nd).
bool valid_decimal_digits(std::string_view utf8);
// The base-10 value of a text that passed valid_decimal_digits; absent when it
// does not fit in an int.
std::optional<int> decimal_value(std::string_view utf8);

}  // namespace vorlapad
