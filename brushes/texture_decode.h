// Brush textures decoded for stamps. A stamp is tens of pixels a side while a
// texture may be 4096: a large PNG is read row by row and only the pixels the
// nearest-pixel scaling picks are kept, so that its full size is never
// allocated nor converted, and what it costs beyond the file's own decoding is
// the stamp's size.
#pragma once

#include "platform/result.h"
#include "raster/image_file.h"
#include "raster/raster.h"

#include <cstddef>
#include <filesystem>

namespace vorlapad::brushes {

struct DecodedTexture {
    SurfacePtr full;    // the whole texture, or null when it came scaled already
    SurfacePtr scaled;  // `side` squared; null when `full` is given
};

// The texture in `file` for a stamp of `side` squared. A texture larger than the
// stamp whose full copy would take more than `keep_whole_bytes` comes scaled,
// when it is a PNG that decode_png_scaled takes; the rest comes whole, as
// load_image gives it.
// What load_image refuses (too large, cut short, not a picture) is refused with
// its reason.
Result<DecodedTexture> decode_texture(const std::filesystem::path& file, int side, std::size_t keep_whole_bytes);

// The PNG in `file` scaled to `width` x `height` as scale_nearest would scale
// what load_image decodes, pixel for pixel, without decoding it whole. An
// interlaced PNG and a 16-bit one with a transparent colour cannot be read so
// and are refused; `limits` as load_image's.
Result<SurfacePtr> decode_png_scaled(const std::filesystem::path& file, int width, int height, ImageLimits limits);

}  // namespace vorlapad::brushes
