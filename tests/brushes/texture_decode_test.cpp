// Large textures come decoded straight to the stamp's size: the pixels must be
// those the whole decode and the nearest-pixel scaling give, for every kind of
// PNG, and what the whole decode refuses stays refused.
#include "brushes/texture_decode.h"
#include "brushes/stamp_cache.h"

#include "support.h"
#include "support/picture_bytes.h"
#include "support/pixels.h"

#include <gtest/gtest.h>

#include <SDL_image.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorlapad::brushes {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::operator+;
using test::png;
using test::png_chunk;

constexpr int kWidth = 17, kHeight = 13;

// Rows of `bytes_per_row` bytes, drawn from `values` (few of them, so that a
// transparent colour or grey turns up).
std::vector<Bytes> rows_of(std::size_t bytes_per_row, const Bytes& values, int height = kHeight) {
    std::vector<Bytes> rows;
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (std::size_t i = 0; i < bytes_per_row; ++i) {
            state = state * 1103515245u + 12345u;
            row.push_back(values[(state >> 16) % values.size()]);
        }
        rows.push_back(row);
    }
    return rows;
}

Bytes any_byte() {
    Bytes all;
    for (int v = 0; v < 256; ++v) all.push_back(std::uint8_t(v));
    return all;
}

// Random RGBA saved by SDL_image's writer: libpng's own choice of row filters.
Bytes rgba_saved_by_libpng(int width, int height) {
    SurfacePtr surface = test::make_surface(width, height);
    std::uint32_t state = 99;
    auto* pixels = static_cast<Uint32*>(surface->pixels);
    for (int i = 0; i < width * height; ++i) {
        state = state * 1664525u + 1013904223u;
        // Smooth runs with noise, so that every filter type has a use.
        pixels[i] = (i % width) < width / 2 ? Uint32(i * 0x01020304u) : state;
    }
    Bytes out(std::size_t(width) * height * 4 + 4096);
    SDL_RWops* memory = SDL_RWFromMem(out.data(), int(out.size()));
    EXPECT_EQ(IMG_SavePNG_RW(surface.get(), memory, 0), 0) << IMG_GetError();
    out.resize(std::size_t(SDL_RWtell(memory)));
    SDL_RWclose(memory);
    return out;
}

// 8-bit RGB, Adam7-interlaced, each pass's rows unfiltered.
Bytes interlaced_rgb(int width, int height, const std::vector<Bytes>& rows) {
    struct Pass {
        int x0, y0, dx, dy;
    };
    const Pass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    Bytes raw;
    for (const Pass& pass : passes) {
        if (pass.x0 >= width) continue;
        for (int y = pass.y0; y < height; y += pass.dy) {
            raw.push_back(0);
            for (int x = pass.x0; x < width; x += pass.dx)
                raw.insert(raw.end(), rows[std::size_t(y)].begin() + 3 * x, rows[std::size_t(y)].begin() + 3 * x + 3);
        }
    }
    Bytes packed(compressBound(uLong(raw.size())));
    uLongf packed_size = uLongf(packed.size());
    compress(packed.data(), &packed_size, raw.data(), uLong(raw.size()));
    packed.resize(packed_size);
    Bytes header;
    test::put_be32(header, std::uint32_t(width));
    test::put_be32(header, std::uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 1});
    const Bytes signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return signature + png_chunk("IHDR", header) + png_chunk("IDAT", packed) + png_chunk("IEND", {});
}

struct Kind {
    const char* name;
    Bytes bytes;
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

std::vector<Kind> kinds() {
    const Bytes few{0, 5, 6, 200, 255};
    const Bytes palette = png_chunk("PLTE", {9, 8, 7, 60, 50, 40, 250, 0, 128, 1, 2, 3});
    return {
        {"RGBA, filtered by libpng", rgba_saved_by_libpng(kWidth, kHeight)},
        {"RGB", png(kWidth, kHeight, 8, 2, rows_of(3 * kWidth, any_byte()))},
        {"RGB with a transparent colour",
         png(kWidth, kHeight, 8, 2, rows_of(3 * kWidth, {5, 6}), png_chunk("tRNS", {0, 5, 0, 6, 0, 5}))},
        {"16-bit RGBA", png(kWidth, kHeight, 16, 6, rows_of(8 * kWidth, any_byte()))},
        {"grey", png(kWidth, kHeight, 8, 0, rows_of(kWidth, any_byte()))},
        {"grey with a transparent grey", png(kWidth, kHeight, 8, 0, rows_of(kWidth, few), png_chunk("tRNS", {0, 200}))},
        {"2-bit grey with a transparent grey",
         png(kWidth, kHeight, 2, 0, rows_of((2 * kWidth + 7) / 8, any_byte()), png_chunk("tRNS", {0, 2}))},
        {"1-bit grey", png(kWidth, kHeight, 1, 0, rows_of((kWidth + 7) / 8, any_byte()))},
        {"16-bit grey", png(kWidth, kHeight, 16, 0, rows_of(2 * kWidth, any_byte()))},
        {"grey and alpha", png(kWidth, kHeight, 8, 4, rows_of(2 * kWidth, any_byte()))},
        {"palette", png(kWidth, kHeight, 8, 3, rows_of(kWidth, {0, 1, 2, 3}), palette)},
        {"4-bit palette, one index transparent",
         png(kWidth, kHeight, 4, 3, rows_of((kWidth + 1) / 2, {0x01, 0x23, 0x30, 0x12}),
             palette + png_chunk("tRNS", {255, 0}))},
        {"palette, alpha in between",
         png(kWidth, kHeight, 8, 3, rows_of(kWidth, {0, 1, 2, 3}), palette + png_chunk("tRNS", {10, 128, 0}))},
    };
}

class ScaledPng : public ::testing::TestWithParam<Kind> {};

// Shrunk, enlarged, and both at once: each pixel the one scale_nearest takes
// from the whole decode, alpha included.
TEST_P(ScaledPng, EqualsTheWholeDecodeScaled) {
    test::TempDir folder;
    const fs::path file = folder.path() / "texture.png";
    test::write_file(file, GetParam().bytes);
    auto whole = load_image(file, kTextureLimits);
    ASSERT_TRUE(whole) << whole.error();
    const SDL_Point sizes[] = {{5, 4}, {23, 29}, {3, 40}, {kWidth, kHeight}};
    for (const SDL_Point size : sizes) {
        SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
        SurfacePtr expected = scale_nearest(whole->get(), size.x, size.y);
        auto scaled = decode_png_scaled(file, size.x, size.y, kTextureLimits);
        ASSERT_TRUE(scaled) << scaled.error();
        ASSERT_EQ(scaled.value()->format->format, expected->format->format);
        const SDL_Rect all{0, 0, size.x, size.y};
        EXPECT_EQ(test::region_bytes(scaled->get(), all), test::region_bytes(expected.get(), all));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ScaledPng, ::testing::ValuesIn(kinds()));

// Which way a texture comes: scaled when its whole copy would be larger than
// allowed and the stamp smaller than it; else whole, as the stamps were always
// made (an interlaced PNG cannot be read row by row, and a 16-bit one with a
// transparent colour loses other pixels to it in the whole decode: both come
// whole too).
TEST(DecodeTexture, ComesScaledOnlyWhenLargeAndLargerThanTheStamp) {
    const Bytes rgb = png(kWidth, kHeight, 8, 2, rows_of(3 * kWidth, any_byte()));
    const Bytes interlaced = interlaced_rgb(kWidth, kHeight, rows_of(3 * kWidth, any_byte()));
    const Bytes keyed_16_bits =
        png(kWidth, kHeight, 16, 2, rows_of(6 * kWidth, {0, 200}), png_chunk("tRNS", {0, 200, 0, 0, 200, 0}));
    struct Row {
        const char* name;
        const Bytes& bytes;
        int side;
        std::size_t keep_whole_bytes;
        bool scaled;
    };
    const std::size_t whole_bytes = std::size_t(kWidth) * kHeight * 4;
    const Row rows[] = {
        {"large", rgb, 8, whole_bytes - 1, true},
        {"small enough to keep", rgb, 8, whole_bytes, false},
        {"the stamp larger", rgb, 20, 0, false},
        {"interlaced", interlaced, 8, 0, false},
        {"16 bits with a transparent colour", keyed_16_bits, 8, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempDir folder;
        const fs::path file = folder.path() / "texture.png";
        test::write_file(file, row.bytes);
        auto decoded = decode_texture(file, row.side, row.keep_whole_bytes);
        ASSERT_TRUE(decoded) << decoded.error();
        auto whole = load_image(file, kTextureLimits);
        ASSERT_TRUE(whole) << whole.error();
        if (!row.scaled) {
            ASSERT_FALSE(decoded->scaled);
            ASSERT_TRUE(decoded->full);
            const SDL_Rect all{0, 0, kWidth, kHeight};
            EXPECT_EQ(test::region_bytes(decoded->full.get(), all), test::region_bytes(whole->get(), all));
            continue;
        }
        ASSERT_FALSE(decoded->full);
        ASSERT_TRUE(decoded->scaled);
        SurfacePtr expected = scale_nearest(whole->get(), row.side, row.side);
        const SDL_Rect all{0, 0, row.side, row.side};
        EXPECT_EQ(test::region_bytes(decoded->scaled.get(), all), test::region_bytes(expected.get(), all));
    }
}

// A file the whole decode refuses is refused scaled too, for the same reason
// where the walk finds it before decoding.
TEST(DecodeTexture, RefusesWhatTheWholeDecodeRefuses) {
    const Bytes good = png(kWidth, kHeight, 8, 2, rows_of(3 * kWidth, any_byte()));
    Bytes damaged = good;
    damaged[8 + 25 + 8 + 2] ^= 0xFF;  // inside the image data: its chunk's CRC no longer holds
    // A row filter type that does not exist, with every CRC right.
    Bytes raw;
    for (const Bytes& row : rows_of(3 * kWidth, any_byte())) raw = raw + Bytes{7} + row;
    Bytes packed(compressBound(uLong(raw.size())));
    uLongf packed_size = uLongf(packed.size());
    compress(packed.data(), &packed_size, raw.data(), uLong(raw.size()));
    packed.resize(packed_size);
    const Bytes bad_stream =
        Bytes(good.begin(), good.begin() + 8 + 25) + png_chunk("IDAT", packed) + png_chunk("IEND", {});
    struct Row {
        const char* name;
        Bytes bytes;
        bool same_reason;
    };
    const Row table[] = {
        {"cut short in its image data", Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)), true},
        {"declaring 4097 a side", png(4097, 1, 8, 0, {Bytes(4097, 0x80)}), true},
        {"a damaged image data chunk", damaged, false},
        {"an unknown row filter", bad_stream, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        test::TempDir folder;
        const fs::path file = folder.path() / "texture.png";
        test::write_file(file, row.bytes);
        const auto whole = load_image(file, kTextureLimits);
        ASSERT_FALSE(whole) << "the fixture is meant to be refused";
        const auto decoded = decode_texture(file, 8, 0);
        ASSERT_FALSE(decoded);
        if (row.same_reason) {
            EXPECT_EQ(decoded.error(), whole.error());
        }
    }
}

// Through the cache: the stamp of a texture too large to keep whole is its
// whole decode scaled, pixel for pixel, and only the stamp's size is kept.
TEST(StampCache, LargeTextureStampIsItsScaledPicture) {
    constexpr int kSide = 600;  // 1.4 MiB decoded, more than a full copy may take
    static_assert(std::size_t(kSide) * kSide * 4 > StampCache::kFullCopyBytes);
    test::TempDir folder;
    const std::string key = "[Tester] Large";
    const fs::path brush = folder.path() / key;
    test::write_file(brush / "properties.json",
                     R"({"drawLine": false, "lineSize": 0, "useColour": false, "rotate": false, "textureAmount": 1})");
    test::write_file(brush / "texture.png", rgba_saved_by_libpng(kSide, kSide));
    StampCache cache;
    StampSettings settings;
    settings.brushDirectory = folder.path().string();
    settings.pentexture = key;
    settings.pen_size = 28;
    auto ready = cache.next(settings);
    ASSERT_TRUE(ready) << ready.error();

    auto whole = load_image(brush / "texture.png", kTextureLimits);
    ASSERT_TRUE(whole) << whole.error();
    SurfacePtr expected = scale_nearest(whole->get(), 32, 32);
    const SDL_Rect all{0, 0, 32, 32};
    ASSERT_EQ(ready->surface->w, 32);
    ASSERT_EQ(ready->surface->h, 32);
    EXPECT_EQ(test::region_bytes(ready->surface, all), test::region_bytes(expected.get(), all));
    EXPECT_LT(cache.texture_bytes(), std::size_t(64) << 10);
}

}  // namespace
}  // namespace vorlapad::brushes
