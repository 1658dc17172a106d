// Writing the picture to an image file.
#pragma once

#include "canvas/canvas.h"

#include <optional>
#include <string>

namespace vorlapad {

// "png", "bmp" or "jpeg" by the name's extension (any case); PNG for any other.
const char* image_format_for(const std::string& path);

// Writes the picture whole or not at all: an existing file at `path` is
// replaced only once the new one has been written completely. Returns what
// went wrong, for the user.
std::optional<std::string> export_picture(const Picture& picture, const std::string& path);

}  // namespace vorlapad
