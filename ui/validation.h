// The setup form's rules, free of widgets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vorlapad {

// Not empty, and every character is a Unicode letter or number (any script).
bool valid_project_name(std::string_view utf8);
// The letters and numbers of `utf8`, in order: a file name made into a valid
// project name (empty when none are left; invalid UTF-8 ends the text).
std::string project_name_from(std::string_view utf8);
// Not empty, and every character is a Unicode decimal digit (category Nd).
bool valid_decimal_digits(std::string_view utf8);
// The base-10 value of a text that passed valid_decimal_digits; absent when it
// does not fit in an int.
std::optional<int> decimal_value(std::string_view utf8);

// What the form's numbers make in grid mode: "2 × 2 cells", whole cells
// across and down; empty while a number is not a whole number of at least 1.
std::string cell_count_text(std::string_view width, std::string_view height, std::string_view cell);

// The size the form fills in for an opened picture of `width` × `height`: in
// grid mode a cell of `cell` pixels for each of its pixels, when a picture that
// large may be made (the one limit of making and opening, so that its export
// at one pixel a cell opens again as the same cells); else its own size.
std::pair<int, int> filled_size(int width, int height, bool grid_mode, int cell);

}  // namespace vorlapad
