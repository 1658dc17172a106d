/*
 * Turns a picture into the pixels or cells a project starts from, and pixels into the byte rows an
 * export writes. Colours that lose their alpha all go through over_background, whether for a
 * surface, a cell or export bytes, so one pixel gives one colour on each path. A picture that is
 * null, empty or not ARGB8888 counts as absent: targets and grids then get only background or
 * empty values.
 */
#include "raster/opened_picture.h"

#include "raster/surface_lock.h"

#include <algorithm>
#include <vector>

namespace vorlapad {

namespace {

// Adding 127 before dividing rounds to nearest: 3 over 0 at alpha 128 is 384 + 127 = 511, and 511
// / 255 gives 2 where plain division gives 1. Alpha 0 returns the background exactly, alpha 255
// the picture.
std::uint8_t mix(std::uint8_t picture, std::uint8_t background, std::uint8_t alpha) {
    return std::uint8_t((picture * alpha + background * (255 - alpha) + 127) / 255);
}

// The pitch counts bytes and may include padding, so the offset is added before the cast to
// pixels.
const Uint32* row_of(SDL_Surface* picture, int y) {
    return reinterpret_cast<const Uint32*>(static_cast<const std::uint8_t*>(picture->pixels) +
                                           std::size_t(y) * picture->pitch);
}

Rgb composed(Uint32 argb, Rgb background) {
    return over_background(std::uint8_t(argb >> 16), std::uint8_t(argb >> 8), std::uint8_t(argb),
                           std::uint8_t(argb >> 24), background);
}

Uint32 opaque_argb(Rgb c) { return 0xFF000000u | Uint32(c.r) << 16 | Uint32(c.g) << 8 | c.b; }

bool usable(SDL_Surface* picture) {
    return picture && picture->format->format == SDL_PIXELFORMAT_ARGB8888 && picture->w > 0 && picture->h > 0;
}

}  // namespace

Rgb over_background(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a, Rgb background) {
    return {mix(r, background.r, a), mix(g, background.g, a), mix(b, background.b, a)};
}

void compose_over(SDL_Surface* target, SDL_Surface* picture, Rgb background) {
    if (!target || target->w <= 0 || target->h <= 0) return;
    // Filled before the checks below, so that an absent picture or a failed lock leaves
    // background, not old pixels.
    fill_rect(target, SDL_Rect{0, 0, target->w, target->h}, background);
    if (!usable(picture)) return;
    const int width = std::min(target->w, picture->w);
    const int height = std::min(target->h, picture->h);
    std::vector<Uint32> row(static_cast<std::size_t>(width));
    SurfaceLock lock(target);
    if (!lock.ok()) return;
    for (int y = 0; y < height; ++y) {
        const Uint32* from = row_of(picture, y);
        for (int x = 0; x < width; ++x) row[std::size_t(x)] = opaque_argb(composed(from[x], background));
        auto* to = static_cast<std::uint8_t*>(target->pixels) + std::size_t(y) * target->pitch;
        SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_ARGB8888, row.data(), width * 4, target->format->format, to,
                          target->pitch);
    }
}

namespace {

// Each cell takes `cell_of` the picture's pixel at its centre; cells past the picture keep `fill`.
template <typename CellOf>
CellGrid sample(SDL_Surface* picture, int columns, int rows, int pixel_size, Cell fill, CellOf cell_of) {
    CellGrid grid(std::max(columns, 0), std::max(rows, 0), fill);
    if (!usable(picture) || pixel_size < 1) return grid;
    for (int row = 0; row < grid.height; ++row) {
        // For cells of 16, row 2 looks at y = 2 * 16 + 8 = 40. In a picture 40 high that is
        // outside, so the row keeps `fill` although it covers pixels 32 to 39.
        const long long y = static_cast<long long>(row) * pixel_size + pixel_size / 2;
        if (y >= picture->h) break;
        const Uint32* from = row_of(picture, int(y));
        for (int column = 0; column < grid.width; ++column) {
            const long long x = static_cast<long long>(column) * pixel_size + pixel_size / 2;
            if (x >= picture->w) break;
            grid.at(row, column) = cell_of(from[x]);
        }
    }
    return grid;
}

}  // namespace

CellGrid sample_cells(SDL_Surface* picture, int columns, int rows, int pixel_size, Rgb background) {
    return sample(picture, columns, rows, pixel_size, background,
                  [background](Uint32 v) { return Cell{composed(v, background)}; });
}

CellGrid sample_cells_exact(SDL_Surface* picture, int columns, int rows, int pixel_size) {
    return sample(picture, columns, rows, pixel_size, kEmptyCell, [](Uint32 v) {
        return Cell{Rgb{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}, std::uint8_t(v >> 24)};
    });
}

bool has_transparency(SDL_Surface* picture) {
    if (!usable(picture)) return false;
    for (int y = 0; y < picture->h; ++y) {
        const Uint32* row = row_of(picture, y);
        for (int x = 0; x < picture->w; ++x)
            if ((row[x] >> 24) != 0xFF) return true;
    }
    return false;
}

void copy_exact(SDL_Surface* target, SDL_Surface* picture) {
    if (!target || target->format->format != SDL_PIXELFORMAT_ARGB8888) return;
    SurfaceLock lock(target);
    if (!lock.ok()) return;
    const bool have = usable(picture);
    for (int y = 0; y < target->h; ++y) {
        auto* to =
            reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(target->pixels) + std::size_t(y) * target->pitch);
        // x outlives the copy loop and marks where clearing starts: a picture 3 wide in a target 5
        // wide leaves x at 3, so pixels 3 and 4 become 0. Without a picture, whole rows are
        // cleared.
        int x = 0;
        if (have && y < picture->h) {
            const Uint32* from = row_of(picture, y);
            for (; x < std::min(target->w, picture->w); ++x) to[x] = from[x];
        }
        std::fill(to + x, to + target->w, Uint32(0));
    }
}

// An empty result also stands for a null surface, another pixel width, a failed lock or a failed
// conversion.
std::vector<std::uint8_t> rgba_bytes(SDL_Surface* surface) {
    std::vector<std::uint8_t> bytes;
    if (!surface || surface->format->BytesPerPixel != 4) return bytes;
    bytes.resize(std::size_t(surface->w) * surface->h * 4);
    SurfaceLock lock(surface);
    // RGBA32 names the order of bytes in memory, so the output is R, G, B, A on either endianness.
    if (!lock.ok() || SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                                        surface->pitch, SDL_PIXELFORMAT_RGBA32, bytes.data(), surface->w * 4) != 0)
        return {};
    return bytes;
}

std::vector<std::uint8_t> compose_rgba(std::span<const std::uint8_t> rgba, Rgb background) {
    // Bytes after the last whole pixel are dropped, here and by the loop's bound alike: 10 bytes
    // give 2 pixels, so 6 bytes out.
    std::vector<std::uint8_t> rgb(rgba.size() / 4 * 3);
    for (std::size_t i = 0, o = 0; i + 3 < rgba.size(); i += 4, o += 3) {
        const Rgb c = over_background(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3], background);
        rgb[o] = c.r, rgb[o + 1] = c.g, rgb[o + 2] = c.b;
    }
    return rgb;
}

}  // namespace vorlapad
