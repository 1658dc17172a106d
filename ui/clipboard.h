// The desktop's clipboard, for pictures. GTK thread only, and never waiting:
// a copy is offered and served by GTK's main loop when another program asks;
// a paste is a request whose answer comes later, through the main loop.
#pragma once

#include "model/sheet.h"
#include "platform/result.h"
#include "raster/image_file.h"

#include <functional>
#include <memory>

namespace vorlapad {

// Puts `picture` on the clipboard; GTK offers it as PNG and its other image types.
Result<void> offer_picture(const Picture& picture);

// The clipboard's types that a picture may be read from, best first: PNG,
// then the other formats load_image takes. Empty when none is offered.
std::vector<std::string> picture_types(const std::vector<std::string>& offered);

// Asks for the clipboard's picture; `done` gets it (ARGB8888), checked as an
// opened picture is against `limits` before decoding, or why there is none.
// Called later on the GTK thread, from its main loop, exactly once.
void request_picture(std::function<void(Result<SurfacePtr>)> done, ImageLimits limits = {});

}  // namespace vorlapad
