// Picture files from outside: PNG, JPEG, BMP and GIF only, because for these
// the declared size can be read from the header and checked before a decoder
// allocates anything. Every other format is refused with its reason.
//
// Errors are reasons without the file's name ("it is truncated …"), so that
// the caller can say which file and what it was for.
#pragma once

#include "platform/result.h"
#include "raster/project_chunk.h"
#include "raster/raster.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace vorlapad {

struct ImageHeader {
    std::string format;  // "PNG", "JPEG", "BMP" or "GIF"
    int width = 0;
    int height = 0;
    // The file can hold pixels that are not fully opaque: a PNG with an alpha
    // channel or a transparent colour, a GIF with a transparent colour. Whether
    // one really is shows only once decoded (has_transparency).
    bool alpha = false;
    // A PNG's project chunk (see raster/project_chunk.h), once checked against
    // the picture's size; or, when it is there but not taken, why.
    std::optional<ProjectChunk> project;
    std::string project_refused;
};

struct ImageLimits {
    int max_side = kMaxPictureSide;
    std::uint64_t max_pixels = kMaxPicturePixels;
};

// Largest brush texture: 64 MiB once decoded, far more detail than any pen shows.
inline constexpr ImageLimits kTextureLimits{4096, std::uint64_t(4096) * 4096};

// Walks the file without decoding it and refuses what load_image would refuse
// before decoding: PNG chunks to the image end, JPEG segments and scans to the
// end marker, BMP rows or run-length data, GIF blocks and every frame's LZW
// codes, in time linear in the file's length. A file cut short, one whose data
// cannot fill the pixels it declares, and a JPEG of more scans than any encoder
// writes are refused here. For a GIF the size is its first frame's (the one
// decoded), and every frame is checked against the limits.
Result<ImageHeader> read_image_header(const std::filesystem::path& file, ImageLimits limits = {});
Result<ImageHeader> read_image_header(std::span<const std::uint8_t> bytes, ImageLimits limits = {});

// Refuses a declared size over `limits` before decoding, then decodes with the
// format's own decoder and returns ARGB8888 with real per-pixel alpha (palettes
// expanded, colour keys turned into alpha 0, CMYK converted). A JPEG the decoder
// warns is missing or damaged data is refused. At most one decoded and one
// converted copy exist at once, and only while converting.
Result<SurfacePtr> load_image(const std::filesystem::path& file, ImageLimits limits = {});
Result<SurfacePtr> load_image(std::span<const std::uint8_t> bytes, ImageLimits limits = {});

}  // namespace vorlapad
