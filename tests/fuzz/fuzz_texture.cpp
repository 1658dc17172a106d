// Texture files from anywhere: the header check, the decode within the brush
// limits, and the stamp's scale, tint and rotation of what was decoded.
#include "raster/image_file.h"
#include "raster/raster.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlapad;
    const std::span<const std::uint8_t> bytes(data, size);
    const auto header = read_image_header(bytes, kTextureLimits);
    auto image = load_image(bytes, kTextureLimits);
    if (!image) return 0;
    // What the header walk saw must be what was decoded, or its checks proved nothing.
    if (!header || header->width != image.value()->w || header->height != image.value()->h) __builtin_trap();
    SurfacePtr scaled = scale_nearest(image.value().get(), 36, 36);
    if (!scaled) return 0;
    tint(scaled.get(), Rgb{200, 100, 50});
    const int degrees = size > 0 ? data[size - 1] % 361 : 0;
    SurfacePtr rotated = rotate_degrees(scaled.get(), degrees);
    return 0;
}
