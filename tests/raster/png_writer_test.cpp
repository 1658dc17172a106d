/*
 * Encodes small RGB buffers with write_png, decodes them with load_image and compares the pixels,
 * then checks that bad input and a failing sink come back as errors. The generators give the same
 * bytes on each run, so a failure can be repeated.
 */
#include "raster/png_writer.h"

#include "raster/image_file.h"
#include "support/pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace vorlapad {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The sink may be called several times for one file, so each piece is appended. The error is
// wrapped anew because the two Result types differ.
Result<Bytes> encode(const Bytes& rgb, int width, int height) {
    Bytes file;
    auto written = write_png(rgb, width, height, [&file](std::span<const std::uint8_t> bytes) -> Result<void> {
        file.insert(file.end(), bytes.begin(), bytes.end());
        return {};
    });
    if (!written) return Error{written.error()};
    return file;
}

struct Case {
    const char* name;
    int width, height;
    Bytes (*make)(int width, int height);
};

// Paints blocks 3 wide and 5 high on white, one block in four along a row. The casts wrap: column
// 300 stores 300 - 256 = 44.
Bytes flat_with_strokes(int width, int height) {
    Bytes rgb(std::size_t(width) * height * 3, 255);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if ((x / 3 + y / 5) % 4 != 0) continue;
            std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
            p[0] = 200, p[1] = std::uint8_t(x), p[2] = std::uint8_t(y);
        }
    }
    return rgb;
}

Bytes noise(int width, int height) {
    Bytes rgb(std::size_t(width) * height * 3);
    std::mt19937 random(7);
    for (auto& byte : rgb) byte = std::uint8_t(random());
    return rgb;
}

// Every pixel must come back: the Up filter reads the row above, so the first
// row, odd widths and a single pixel are where a fault would show.
TEST(PngWriter, WhatItWritesDecodesToTheSamePixels) {
    const Case cases[] = {
        {"one pixel", 1, 1, noise},
        {"odd width", 37, 5, noise},
        {"one row", 300, 1, flat_with_strokes},
        {"one column", 1, 300, flat_with_strokes},
        {"drawing", 640, 480, flat_with_strokes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes rgb = c.make(c.width, c.height);
        auto file = encode(rgb, c.width, c.height);
        ASSERT_TRUE(file) << file.error();
        auto decoded = load_image(std::span<const std::uint8_t>(file.value()));
        ASSERT_TRUE(decoded) << decoded.error();
        ASSERT_EQ(decoded.value()->w, c.width);
        ASSERT_EQ(decoded.value()->h, c.height);
        // Mismatches are counted, so a broken filter reports one number and not up to 640 * 480
        // failures.
        int wrong = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const std::uint8_t* p = &rgb[(std::size_t(y) * c.width + x) * 3];
                wrong += !(test::pixel_at(decoded.value().get(), x, y) == test::Rgba{p[0], p[1], p[2]});
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PngWriter, RefusesWhatIsNoPictureAndPassesOnTheSinksError) {
    EXPECT_FALSE(encode({}, 0, 0));
    // A 2 x 2 picture needs 2 * 2 * 3 = 12 bytes, so 11 is one short.
    EXPECT_FALSE(encode(Bytes(11), 2, 2)) << "too few bytes for 2 x 2";

    const Bytes rgb = noise(64, 64);
    std::size_t taken = 0;
    auto written = write_png(rgb, 64, 64, [&taken](std::span<const std::uint8_t> bytes) -> Result<void> {
        // Fails only on a call made after more than 100 bytes were taken, so the error arrives
        // with part of the file already handed over.
        if (taken > 100) return Error{"No space left on device"};
        taken += bytes.size();
        return {};
    });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "No space left on device");
}

}  // namespace
}  // namespace vorlapad
