// PNG encoding tuned for what people draw here: flat colours, strokes and the
// odd photo opened as a picture.
#pragma once

#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace vorlapad {

// Receives the encoded file in pieces; an error ends the encoding.
using ByteSink = std::function<Result<void>(std::span<const std::uint8_t>)>;

// Encodes `rgb` (width × height, 3 bytes a pixel, rows packed) as an 8-bit RGB
// PNG. Every row uses the Up filter and zlib's run-length strategy: on flat
// drawings that compresses as well as libpng's defaults at a quarter of the
// time, and on photos and noise it is still several times faster.
Result<void> write_png(std::span<const std::uint8_t> rgb, int width, int height, const ByteSink& sink);

}  // namespace vorlapad
