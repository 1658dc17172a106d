// PNG encoding tuned for what people draw here: flat colours, strokes and the
// odd photo opened as a picture.
#pragma once

#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace vorlapad {

// Receives the encoded file in pieces; an error ends the encoding.
using ByteSink = std::function<Result<void>(std::span<const std::uint8_t>)>;

struct PngOptions {
    // The pixels are RGBA, 4 bytes a pixel, and so is the file.
    bool alpha = false;
    // A tEXt chunk before the image data, when the keyword is not empty
    // (1 to 79 Latin-1 characters).
    std::string keyword;
    std::string text;
};

// Encodes `pixels` (width × height, 3 bytes a pixel or 4 with alpha, rows
// packed) as an 8-bit RGB or RGBA PNG. Every row uses the Up filter and zlib's
// run-length strategy: on flat drawings that compresses as well as libpng's
// defaults at a quarter of the time, and on photos and noise it is still
// several times faster.
Result<void> write_png(std::span<const std::uint8_t> pixels, int width, int height, const ByteSink& sink,
                       const PngOptions& options = {});

}  // namespace vorlapad
