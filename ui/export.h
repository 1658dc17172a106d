// Writing the picture to an image file.
#pragma once

#include "app/platform/result.h"
#include "canvas/canvas.h"

#include <string>

namespace vorlapad {

// "png", "bmp" or "jpeg" by the name's extension (any case); PNG for any other.
const char* image_format_for(const std::string& path);

// The name export proposes for an opened picture: its own, unless export
// would write another format under it (a GIF is written as PNG), then the same
// name ending in ".png".
std::string export_name_for(const std::string& picture);

// Writes the picture whole or not at all: an existing file at `path` is
// replaced only once the new one has been written completely, and keeps its
// permission bits. A symbolic link at `path` stays; the file it leads to is
// replaced, in that file's folder. The error says what went wrong, for the user.
Result<void> export_picture(const Picture& picture, const std::string& path);

}  // namespace vorlapad
