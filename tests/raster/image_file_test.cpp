/*
 * Checks that read_image_header and load_image accept PNG, JPEG, BMP and GIF pictures with the
 * right size and pixels, and refuse damaged or oversized ones with a telling reason. Pictures are
 * put together in memory, from bytes or by SDL, so that a case can carry one chosen defect. A
 * table's bytes go through the header reader first and then the loader; unless a case says that
 * the decoder alone refuses it, both must give the same reason. Further tests go through paths,
 * including FIFOs and devices outside Windows, and through limits set by the caller.
 */
#include "raster/image_file.h"

#include "pixels.h"
#include "support/files.h"
#include "support/jpeg_bytes.h"
#include "support/memory.h"
#include "support/picture_bytes.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vorlapad {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::gif;
using test::png;
using test::png_chunk;
using test::Rgba;
using test::operator+;

// A temporary folder, removed with the test.
class ImageFiles : public testing::Test {
protected:
    // Returns the full path, so a call can stand directly as an entry in a table of files.
    fs::path write(const std::string& name, const Bytes& bytes) {
        const fs::path file = folder_ / name;
        test::write_file(file, bytes);
        return file;
    }

    // Saved by SDL from a 2 x 2 picture of four opaque colours.
    Bytes saved(const char* kind) {
        auto surface = test::make_surface(16, 16, SDL_PIXELFORMAT_RGB24);
        // JPEG blurs edges, so each colour fills an 8 x 8 block.
        const Rgba colours[] = {{200, 30, 40}, {20, 180, 60}, {30, 60, 220}, {240, 240, 240}};
        // Colours run left to right, then down: i = 2 gives the block at (0, 8), the blue one. The
        // expected pixels in the decoding test follow this order.
        for (int i = 0; i < 4; ++i) {
            SDL_Rect block{(i % 2) * 8, (i / 2) * 8, 8, 8};
            SDL_FillRect(surface.get(), &block, SDL_MapRGB(surface->format, colours[i].r, colours[i].g, colours[i].b));
        }
        return test::saved_by_sdl(surface.get(), kind);
    }

    // Must stay declared before folder_, whose initialiser asks it for the path; members are
    // initialised in order of declaration.
    test::TempDir temp_;
    const fs::path folder_ = temp_.path();  // what the test tables name
};

// A JPEG with `count` empty comment segments right after its start marker.
Bytes with_comments(Bytes jpeg, int count) {
    Bytes comments;
    // FF FE marks a comment, and its length of 2 counts just the length field itself, so a segment
    // takes four bytes and 5000 of them take 20000.
    for (int i = 0; i < count; ++i) comments = comments + Bytes{0xFF, 0xFE, 0x00, 0x02};
    // The start marker is two bytes long, so the input needs at least those two; a bare marker is
    // enough.
    jpeg.insert(jpeg.begin() + 2, comments.begin(), comments.end());
    return jpeg;
}

// The same PNG with its image data cut into chunks of one byte each.
Bytes one_byte_chunks(const Bytes& png) {
    // Sorts the chunks into those ahead of the image data, the image data itself and those behind
    // it, so that the order of the other chunks survives the rebuilding.
    Bytes data, before, after;
    // Starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
    // 4-byte checksum, hence 12 bytes besides its data. Lengths are taken as they stand, so the
    // input must be a whole PNG.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = std::size_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        const Bytes chunk(png.begin() + std::ptrdiff_t(at), png.begin() + std::ptrdiff_t(at + 12 + length));
        // Keeps the data without length, type and checksum, since a checksum covers one chunk and
        // cannot serve the smaller ones.
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
            data.insert(data.end(), chunk.begin() + 8, chunk.end() - 4);
        else
            (data.empty() ? before : after) = (data.empty() ? before : after) + chunk;
        at += 12 + length;
    }
    Bytes out = Bytes(png.begin(), png.begin() + 8) + before;
    for (std::uint8_t byte : data) out = out + png_chunk("IDAT", {byte});
    return out + after;
}

// A BMP file header and info header, then `rest` (palette and pixel data).
Bytes bmp(std::int32_t width, std::int32_t height, int bits, int compression, int palette_size, const Bytes& rest) {
    // BMP stores numbers with the low byte first.
    const auto le32 = [](std::uint32_t v) {
        return Bytes{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    };
    // The two headers take 14 and 40 bytes and a palette entry 4, so two colours put the pixel
    // data at 62.
    const std::uint32_t offset = 14 + 40 + 4 * std::uint32_t(palette_size);
    // The file size written here counts the bytes really given, even where width and height
    // declare far more. A picture cut short is therefore at odds with its dimensions, not with its
    // stated file size.
    return Bytes{'B', 'M'} + le32(std::uint32_t(offset + rest.size())) + le32(0) + le32(offset) + le32(40) +
           le32(std::uint32_t(width)) + le32(std::uint32_t(height)) + Bytes{1, 0, std::uint8_t(bits), 0} +
           le32(std::uint32_t(compression)) + le32(0) + le32(2835) + le32(2835) + le32(std::uint32_t(palette_size)) +
           le32(0) + rest;
}

// A plain search for the first such byte pair, without walking the segments. It returns the size
// when there is none, so callers that index from the result must know that the marker is present.
std::size_t find_marker(const Bytes& jpeg, std::uint8_t marker) {
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
    return jpeg.size();
}

// One of the four inks a #336699 blue takes, as stored with and without
// Adobe's inversion.
Bytes blue_inks(bool inverted) {
    // With 255 as full ink, red is (255 - 170) * (255 - 102) / 255 = 51, or 0x33; green is 170 *
    // 153 / 255 = 102 and blue 255 * 153 / 255 = 153. The inverted set is 255 minus each ink.
    const Bytes inks{170, 85, 0, 102};  // cyan, magenta, yellow, black
    return inverted ? Bytes{85, 170, 255, 153} : inks;
}

// Pixels that vary this much compress badly, which leaves enough scan data to cut in the middle.
// The formula is fixed, so the bytes do not change between runs.
Bytes noise_jpeg(bool progressive) {
    return test::jpeg(64, 64, {.progressive = progressive}, [](int x, int y) {
        const auto v = std::uint8_t((x * 37 + y * 91) ^ (x * y));
        return Bytes{v, std::uint8_t(v * 3), std::uint8_t(255 - v)};
    });
}

// Alpha is compared like the colours, and the tolerance is inclusive for each channel: at 6, a red
// of 206 passes for 200 and 207 does not.
testing::AssertionResult near(Rgba actual, Rgba expected, int tolerance) {
    const int d[] = {actual.r - expected.r, actual.g - expected.g, actual.b - expected.b, actual.a - expected.a};
    for (int v : d)
        if (std::abs(v) > tolerance) {
            std::ostringstream text;
            test::PrintTo(actual, &text);
            text << " instead of ";
            test::PrintTo(expected, &text);
            return testing::AssertionFailure() << text.str();
        }
    return testing::AssertionSuccess();
}

// A picture that must load, with what the header reader has to report and a few sample pixels.
struct Good {
    const char* name;
    Bytes bytes;
    const char* format;
    int width, height;
    // Expected pixels at (x, y), row first, each checked within `tolerance`.
    std::vector<std::pair<SDL_Point, Rgba>> pixels;
    // Zero demands exact values, which the lossless kinds must give. JPEG rounds colours, so its
    // cases allow 3 or 6 steps.
    int tolerance = 0;
};

TEST_F(ImageFiles, DecodesEveryAcceptedKindToExactArgbPixels) {
    // The points lie well inside their 8 x 8 blocks, away from the edges that JPEG blurs.
    const std::vector<std::pair<SDL_Point, Rgba>> blocks = {{{3, 3}, {200, 30, 40, 255}},
                                                            {{12, 3}, {20, 180, 60, 255}},
                                                            {{3, 12}, {30, 60, 220, 255}},
                                                            {{12, 12}, {240, 240, 240, 255}}};
    const Bytes jpeg = saved("jpg");
    // Some expected values need working out. A tRNS chunk shorter than the palette leaves the
    // other entries opaque. The 2-bit byte 00011011 holds the greys 0, 1, 2, 3, scaled by 85 to 0,
    // 0x55, 0xAA and 255, while the transparent grey is given unscaled, as 1. BMP palettes store
    // blue first, and rows run from the bottom up: the pair 2, 0 paints two pixels of colour 0 in
    // the lower row, so (0, 1) shows it and (1, 0) shows colour 1.
    const Good cases[] = {
        {"rgba png",
         png(2, 1, 8, 6, {{10, 20, 30, 255, 40, 50, 60, 128}}),
         "PNG",
         2,
         1,
         {{{0, 0}, {10, 20, 30, 255}}, {{1, 0}, {40, 50, 60, 128}}}},
        {"palette png with alpha",
         png(3, 1, 8, 3, {{0, 1, 1}}, png_chunk("PLTE", {9, 8, 7, 6, 5, 4}) + png_chunk("tRNS", {0})),
         "PNG",
         3,
         1,
         {{{0, 0}, {9, 8, 7, 0}}, {{1, 0}, {6, 5, 4, 255}}, {{2, 0}, {6, 5, 4, 255}}}},
        {"16-bit rgba png keeps the high bytes",
         png(1, 2, 16, 6,
             {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x80, 0xFF}, {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04}}),
         "PNG",
         1,
         2,
         {{{0, 0}, {0x12, 0x56, 0x9A, 0x80}}, {{0, 1}, {0xFF, 0x00, 0x01, 0x03}}}},
        {"grey png with a transparent grey",
         png(3, 1, 8, 0, {{0x80, 0x10, 0xFE}}, png_chunk("tRNS", {0x00, 0x10})),
         "PNG",
         3,
         1,
         {{{0, 0}, {0x80, 0x80, 0x80, 255}}, {{1, 0}, {0x10, 0x10, 0x10, 0}}, {{2, 0}, {0xFE, 0xFE, 0xFE, 255}}}},
        {"2-bit grey png with a transparent grey",
         png(4, 1, 2, 0, {{0b00011011}}, png_chunk("tRNS", {0, 1})),
         "PNG",
         4,
         1,
         {{{0, 0}, {0, 0, 0, 255}},
          {{1, 0}, {0x55, 0x55, 0x55, 0}},
          {{2, 0}, {0xAA, 0xAA, 0xAA, 255}},
          {{3, 0}, {255, 255, 255, 255}}}},
        {"rgb png with a transparent colour",
         png(2, 1, 8, 2, {{1, 2, 3, 4, 5, 6}}, png_chunk("tRNS", {0, 4, 0, 5, 0, 6})),
         "PNG",
         2,
         1,
         {{{0, 0}, {1, 2, 3, 255}}, {{1, 0}, {4, 5, 6, 0}}}},
        {"jpeg", jpeg, "JPEG", 16, 16, blocks, 6},
        {"jpeg after thousands of segments", with_comments(jpeg, 5000), "JPEG", 16, 16, blocks, 6},
        {"bmp", saved("bmp"), "BMP", 16, 16, blocks},
        {"png of one-byte data chunks",
         one_byte_chunks(png(2, 2, 8, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}})),
         "PNG",
         2,
         2,
         {{{0, 0}, {1, 2, 3, 255}}, {{1, 1}, {10, 11, 12, 255}}}},
        {"progressive jpeg",
         test::jpeg(16, 16, {.progressive = true},
                    [](int x, int y) {
                        // The same layout as the picture saved by SDL: (12, 3) gives 1 and (3, 12)
                        // gives 2, so both share the expected blocks.
                        const int i = (x / 8) + 2 * (y / 8);
                        const Bytes colours[] = {{200, 30, 40}, {20, 180, 60}, {30, 60, 220}, {240, 240, 240}};
                        return colours[i];
                    }),
         "JPEG", 16, 16, blocks, 6},
        {"cmyk jpeg stored inverted, as Adobe's marker says",
         test::jpeg(16, 16, {.cmyk = true, .adobe = true}, [](int, int) { return blue_inks(true); }),
         "JPEG",
         16,
         16,
         {{{3, 3}, {0x33, 0x66, 0x99, 255}}, {{12, 12}, {0x33, 0x66, 0x99, 255}}},
         3},
        {"cmyk jpeg without Adobe's marker",
         test::jpeg(16, 16, {.cmyk = true, .adobe = false}, [](int, int) { return blue_inks(false); }),
         "JPEG",
         16,
         16,
         {{{3, 3}, {0x33, 0x66, 0x99, 255}}},
         3},
        {"run-length bmp",
         bmp(2, 2, 8, 1, 2, Bytes{0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0} + Bytes{2, 0, 0, 0, 2, 1, 0, 1}),
         "BMP",
         2,
         2,
         {{{0, 1}, {0x10, 0x20, 0x30, 255}}, {{1, 0}, {0x40, 0x50, 0x60, 255}}}},
        {"gif with a transparent index",
         gif(2, 2, {0, 1, 2, 3}, true),
         "GIF",
         2,
         2,
         {{{0, 0}, {255, 0, 0, 255}},
          {{1, 0}, {0, 255, 0, 255}},
          {{0, 1}, {0, 0, 255, 255}},
          {{1, 1}, {255, 255, 255, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto header = read_image_header(c.bytes);
        // Stops here on failure, since the lines below read through the header.
        ASSERT_TRUE(header) << header.error();
        EXPECT_EQ(header->format, c.format);
        EXPECT_EQ(header->width, c.width);
        EXPECT_EQ(header->height, c.height);

        auto image = load_image(c.bytes);
        ASSERT_TRUE(image) << image.error();
        // Borrowed from image, so it is valid just for this round of the loop.
        SDL_Surface* s = image->get();
        EXPECT_EQ(s->format->format, Uint32(SDL_PIXELFORMAT_ARGB8888));
        EXPECT_EQ(s->w, c.width);
        EXPECT_EQ(s->h, c.height);
        Uint32 key = 0;
        // SDL returns 0 when a colour key is set and a negative number when there is none, so
        // anything but 0 is the wanted answer.
        EXPECT_NE(SDL_GetColorKey(s, &key), 0) << "transparency must be alpha, not a colour key";
        for (const auto& [at, expected] : c.pixels) {
            SCOPED_TRACE(testing::Message() << "at " << at.x << ", " << at.y);
            EXPECT_TRUE(near(test::pixel_at(s, at.x, at.y), expected, c.tolerance));
        }
    }
}

// The loop check must pass whatever a real encoder writes: long strings, codes
// widening to 12 bits, a table that fills and is cleared, a code used in the
// very step that defines it.
TEST_F(ImageFiles, DecodesAWholeEncodedGifToTheLastPixel) {
    constexpr int kSide = 96;
    Bytes indices;
    std::uint32_t noise = 12345;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Unsigned arithmetic wraps by definition, so the sequence is the same on every
            // platform.
            noise = noise * 1103515245 + 12345;
            // Bands of eight rows alternate. Flat ones hold 0, 40, 80 and 120 in steps of 30
            // columns and give long repeated strings; noisy ones keep adding new strings until the
            // code table fills. The noise is taken from the top byte because the low bits of such
            // a generator repeat after a short period.
            indices.push_back((y / 8) % 2 ? std::uint8_t(noise >> 24) : std::uint8_t(x / 30 * 40));
        }
    }
    auto image = load_image(test::grey_gif(kSide, kSide, indices));
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ(image.value()->w, kSide);
    ASSERT_EQ(image.value()->h, kSide);
    // Counts the wrong pixels and checks once, as a failure for each of 9216 pixels would drown
    // the report.
    int wrong = 0;
    for (int i = 0; i < kSide * kSide; ++i) {
        const auto grey = indices[std::size_t(i)];
        wrong += test::pixel_at(image->get(), i % kSide, i / kSide) != Rgba{grey, grey, grey, 255};
    }
    EXPECT_EQ(wrong, 0) << "pixels decoded wrong";
}

// A picture that must not load, with the words its error has to contain.
struct Refused {
    const char* name;
    Bytes bytes;
    const char* reason;          // a part of the error
    // Set where the structure and sizes pass the header reader, so that the damage shows up just
    // in decoding.
    bool header_passes = false;  // refused only by the decoder
};

TEST_F(ImageFiles, RefusesWithTheReasonBeforeDecodingWhatItCannotCheck) {
    const Bytes good_png = png(2, 2, 8, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
    // The screen of 1 x 1 is within the limits, so a reader that looked at the screen size alone
    // would let this through.
    Bytes huge_frame_gif{'G',  'I', 'F',  '8',  '9', 'a',  1,    0,    1,    0, 0, 0, 0,  // 1 x 1 screen, no palette
                         0x2C, 0,   0,    0,    0,   0xFF, 0xFF, 0xFF, 0xFF, 0,           // a 65535 x 65535 frame
                         2,    2,   0x4C, 0x01, 0,   0x3B};
    Bytes damaged_png = good_png;
    // Skips the signature (8), the header chunk (25), the length and type of the data chunk (8)
    // and the two bytes that open the zlib stream. That makes offset 43, so the chunk layout stays
    // valid and the header reader accepts it.
    damaged_png[8 + 25 + 8 + 2] ^= 0xFF;  // inside the first image data chunk
    const Bytes stale_png{0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
                          0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x00, 0xb8,
                          0x1f, 0x39, 0xc6, 0x57, 0x00, 0x00, 0x02, 0x74, 0x52, 0x4e, 0x53, 0x00, 0x05, 0x06, 0xf9,
                          0x39, 0xb7, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x64,
                          0x62, 0x66, 0x60, 0x61, 0x65, 0x03, 0x00, 0x00, 0x46, 0x00, 0x16, 0x77, 0xf5, 0xc8, 0x7f,
                          0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    const Bytes small_gif = gif(2, 2, {0, 1, 2, 3}, false);
    // A 1 x 1 screen with an empty graphic control block, then a 1 x 1 frame and the
    // trailer that the decoder takes as one 44-byte block, then, after its empty
    // block, a 16000 x 16000 frame.
    const Bytes hidden_frame_gif = Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21, 0xF9, 0} +
                                   Bytes{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, 0x3B} + Bytes(29, 0) +
                                   Bytes{0, 0x2C, 0, 0, 0, 0, 0x80, 0x3E, 0x80, 0x3E, 0, 2, 2, 0x4C, 0x01, 0, 0x3B};
    const Bytes jpeg = noise_jpeg(false);
    const std::size_t scan = find_marker(jpeg, 0xDA);
    // The segment length stands after the two marker bytes and counts itself, so this is the first
    // byte of compressed data.
    const std::size_t scan_data = scan + 2 + (std::size_t(jpeg[scan + 2]) << 8 | jpeg[scan + 3]);
    // Halfway through the scan data. The loop then steps back until the part that is kept does not
    // end in FF, which could be the first half of a two-byte pair.
    std::size_t middle = (scan_data + jpeg.size()) / 2;
    while (jpeg[middle - 1] == 0xFF) --middle;
    Bytes small_jpeg_declaring_more = saved("jpg");
    // Behind the marker come two length bytes and one for the precision, so the height is at 5 and
    // 6 and the width at 7 and 8, high byte first. 4096 * 16384 is 67108864, exactly the pixel
    // limit, so the size alone does not refuse this picture; its lack of data must.
    const std::size_t frame = find_marker(small_jpeg_declaring_more, 0xC0);
    small_jpeg_declaring_more[frame + 5] = 0x10;  // 4096 high
    small_jpeg_declaring_more[frame + 6] = 0x00;
    small_jpeg_declaring_more[frame + 7] = 0x40;  // 16384 wide
    small_jpeg_declaring_more[frame + 8] = 0x00;
    Bytes empty_chunks;
    // The type is four letters and so well formed; what must be refused is the number of chunks,
    // 5000 against a limit of 4124.
    for (int i = 0; i < 5000; ++i) empty_chunks = empty_chunks + png_chunk("zzZz", {});
    Bytes huge_jpeg = with_comments({0xFF, 0xD8}, 5000) + Bytes{0xFF, 0xC0, 0, 11, 8, 0x9C, 0x40, 0x9C, 0x40, 1, 1};
    // Cuts and sizes are chosen to hit one check. 16000 x 16000 keeps within 16384 a side but
    // makes 256 million pixels. Dropping 12 bytes from a PNG removes precisely its end chunk, and
    // 33 bytes are the signature and header chunk. A 3-pixel row of a 24-bit BMP takes 9 bytes,
    // padded to 12; the last row needs no padding, so 12 + 9 = 21 bytes would do and 12 + 8 is one
    // short. The final case stores its height as -70000, the mark of a top-down BMP, and must be
    // reported without the sign.
    const Refused cases[] = {
        {"empty", {}, "it is empty"},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "it is not a PNG, JPEG, BMP or GIF picture"},
        {"pgm",
         {'P', '5', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 0, 255},
         "it is a PNM picture, not a PNG, JPEG, BMP or GIF picture"},
        {"tiff", {'I', 'I', '*', 0, 8, 0, 0, 0}, "it is a TIFF picture"},
        {"png declaring 20000 x 10", png(20000, 10, 8, 2, {}), "it declares 20000 x 10 pixels, more than 16384 a side"},
        {"png declaring too many pixels", png(16000, 16000, 8, 2, {}), "more than 67108864 in all"},
        {"png declaring no width", png(0, 10, 8, 2, {}), "it declares 0 x 10 pixels"},
        {"png cut inside its header", Bytes(good_png.begin(), good_png.begin() + 20), "it is truncated"},
        {"png cut inside its data", Bytes(good_png.begin(), good_png.end() - 20), "it is truncated: a chunk"},
        {"png without its image end", Bytes(good_png.begin(), good_png.end() - 12), "ends before its image end"},
        {"png whose image data is damaged", damaged_png, "its PNG data cannot be decoded", true},
        // Found by fuzzing: a chunk reaching past the end kept the decoder rereading stale bytes.
        {"png with a chunk past its end", stale_png, "it is truncated"},
        {"grey png whose tRNS chunk runs past the end",
         png(3, 1, 8, 0, {{0x80, 0x10, 0xFE}},
             Bytes{0, 0, 0x32, 0x02, 't', 'R', 'N', 'S', 0, 0x10, 0x6F, 0x24, 0xDD, 0x5C}),
         "it is truncated"},
        {"29-byte gif declaring a huge frame", huge_frame_gif,
         "its frame 1: it declares 65535 x 65535 pixels, more than 16384 a side"},
        // Found by fuzzing: the decoder skipped this frame and showed the next, of another size.
        {"gif whose first frame cannot be decoded",
         Bytes{'G', 'I', 'F', '8', '9',  'a', 4,    0, 4, 0, 0, 1, 0, 0x2C, 1, 0,    1, 0x61, 4,
               0,   4,   0,   0,   0x23, 0,   0x2C, 1, 0, 1, 0, 2, 0, 1,    0, 0x2C, 1, 0,    0x3B},
         "LZW code size"},
        // Found by fuzzing: codes 6 and 7 become each other's prefix, and the decoder
        // followed the loop past its stack (a crash, or a wild free later on).
        {"gif whose LZW codes loop",
         Bytes{'G',  'I', 'F',  '8',  '9',  'a', 16, 0,  16, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0,  // 16 x 16, two colours
               0x2C, 0,   0,    0,    0,    16,  0,  16, 0,  0,                                // one frame
               2,    3,   0xBC, 0x6F, 0x05, 0,                                                 // clear, 7, 6, 7, 6, end
               0x3B},
         "frame 1's LZW codes refer to codes not yet defined"},
        // Found by fuzzing: after an empty graphic control block the decoder skips
        // blocks on, past a small frame, to a huge one the walk never saw.
        {"gif hiding a frame behind an empty graphic control block", hidden_frame_gif,
         "its frame 1: it declares 16000 x 16000 pixels"},
        {"gif with no frame", Bytes{'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}, "holds no frame"},
        // A skip past the end does not move: the walk went on inside the table.
        {"gif cut inside its colour table, a frame after",
         Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x87, 0, 0} +  // 256 colours announced
             Bytes{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, 0x3B},
         "it is truncated"},
        {"gif cut inside a block", Bytes(small_gif.begin(), small_gif.end() - 4), "it is truncated"},
        {"jpeg declaring 40000 x 40000 after thousands of segments", huge_jpeg, "40000 x 40000 pixels"},
        {"jpeg without a frame header", Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0, 2}, "no frame header"},
        {"jpeg with garbage between segments", Bytes{0xFF, 0xD8, 0x00, 0xFF, 0xC0}, "JPEG header is damaged"},
        {"jpeg cut before its frame", Bytes{0xFF, 0xD8, 0xFF, 0xFE, 0, 10, 1}, "it is truncated"},
        // Each would have cost the decoder the whole picture's memory, or shown
        // it grey or black where its data is missing.
        {"png whose image data cannot fill its rows", png(8192, 8192, 8, 6, {{1, 2, 3, 4}}),
         "it is truncated: its 13 bytes of PNG image data cannot fill the 8192 x 8192 pixels"},
        {"png of thousands of empty chunks",
         Bytes(good_png.begin(), good_png.begin() + 33) + empty_chunks + Bytes(good_png.begin() + 33, good_png.end()),
         "more than 4124 chunks for 2 x 2 pixels"},
        {"png whose chunks are all zeros", Bytes(good_png.begin(), good_png.begin() + 33) + Bytes(4096, 0),
         "a chunk type that is not four letters"},
        {"jpeg of headers only", Bytes(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(scan)),
         "it is truncated: its JPEG data ends before its end marker"},
        {"jpeg cut after its scan header", Bytes(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(scan_data)),
         "it is truncated: its JPEG data ends inside a scan"},
        {"jpeg whose data cannot fill the 16384 x 4096 pixels it declares", small_jpeg_declaring_more,
         "bytes of JPEG image data cannot fill the 16384 x 4096 pixels"},
        {"jpeg cut inside its scan, its end marker kept",
         Bytes(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(middle)) + Bytes{0xFF, 0xD9}, "premature end", true},
        {"progressive jpeg of 2000 scans", test::with_more_scans(noise_jpeg(true), 2000), "more than 100 scans"},
        {"bmp of headers only declaring 8192 x 8192", bmp(8192, 8192, 24, 0, 0, {}),
         "it is truncated: its BMP data ends before its last row"},
        {"bmp one byte short of its last row", bmp(3, 2, 24, 0, 0, Bytes(12 + 8, 7)),
         "it is truncated: its BMP data ends before its last row"},
        {"run-length bmp cut short declaring 4096 x 4096", bmp(4096, 4096, 8, 1, 0, {255, 1, 0, 0, 255, 1}),
         "it is truncated: its BMP data ends before its last row"},
        {"bmp declaring 10 x 70000 top-down",
         Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 10, 0, 0, 0, 0x90, 0xEE, 0xFE, 0xFF},
         "it declares 10 x 70000 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the reading below, so that the peak left by an earlier case does not
        // hide what this one uses.
        test::reset_peak_resident();
        const std::uint64_t before = test::peak_resident_kib();
        auto header = read_image_header(c.bytes);
        if (c.header_passes) {
            EXPECT_TRUE(header) << header.error();
        } else {
            // Stops here if the header was accepted, because the next line reads its error.
            ASSERT_FALSE(header);
            EXPECT_THAT(header.error(), testing::HasSubstr(c.reason));
        }
        auto image = load_image(c.bytes);
        ASSERT_FALSE(image);
        EXPECT_THAT(image.error(), testing::HasSubstr(c.reason));
        // Decoding any of the huge ones would have touched hundreds of megabytes.
        if (before > 0) {
            // 64 MiB, counted in KiB. Decoding 8192 x 8192 pixels at four bytes each would take
            // 256 MiB. The test bytes were built before the first reading, so they add nothing; a
            // first reading of 0 skips the check.
            EXPECT_LT(test::peak_resident_kib() - before, 64u * 1024) << "KiB more at the process's peak";
        }
    }
}

// Covers the overloads that take a path, both for a readable picture and for names that lead to no
// usable file.
TEST_F(ImageFiles, ReadsFilesAndRefusesWhatIsNoFile) {
    const fs::path file = write("two.png", png(2, 1, 8, 6, {{1, 2, 3, 4, 5, 6, 7, 8}}));
    auto header = read_image_header(file);
    ASSERT_TRUE(header) << header.error();
    EXPECT_EQ(header->width, 2);
    auto image = load_image(file);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(test::pixel_at(image->get(), 1, 0), (Rgba{5, 6, 7, 8}));

    // The empty file is written while the table is built, so it exists before the loop starts.
    // Both functions must give the same reason.
    const struct {
        fs::path file;
        const char* reason;
    } refused[] = {
        {folder_ / "missing.png", "it cannot be read"},
        {folder_, "it is not a file"},
        {write("empty.png", {}), "it is empty"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.file.string());
        EXPECT_THAT(read_image_header(r.file).error(), testing::HasSubstr(r.reason));
        EXPECT_THAT(load_image(r.file).error(), testing::HasSubstr(r.reason));
    }
}

#if !defined(_WIN32)
// Whatever is at the name when it is opened is what counts: a FIFO (no writer
// ever comes), a link to one, a device. Each is refused at once.
TEST_F(ImageFiles, WhatIsNoRegularFileWhenOpenedIsRefusedWithoutWaiting) {
    // The name ends like that of a picture, so it cannot be the ground for refusing.
    const fs::path fifo = folder_ / "picture.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = folder_ / "link.png";
    fs::create_symlink(fifo, link);
    // Should an open wait for a writer, one comes after a while and the test fails rather than hang.
    std::atomic<bool> done{false};
    // Uses done and fifo by reference, so it has to be joined before they go out of scope. It
    // stays idle for up to ten seconds, 100 waits of 100 ms, and leaves early once the checks are
    // through.
    std::thread writer([&] {
        for (int tenth = 0; tenth < 100 && !done; ++tenth) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (done) return;
        ADD_FAILURE() << "opening a FIFO waited for a writer";
        while (!done) {
            // Opening for writing without blocking fails while nobody has the FIFO open for
            // reading, and otherwise releases the waiting reader. It is repeated until the end
            // because the two calls, on the FIFO and on its link, could wait one after another.
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    for (const fs::path& file : {fifo, link, fs::path("/dev/null"), fs::path("/dev/zero")}) {
        SCOPED_TRACE(file.string());
        // These must stay EXPECT: an ASSERT would return past the join, and destroying a thread
        // that is still joinable ends the process.
        EXPECT_EQ(read_image_header(file).error(), "it is not a file");
        EXPECT_EQ(load_image(file).error(), "it is not a file");
    }
    // Has to be set before the join, or the helper would wait out its ten seconds and report a
    // failure.
    done = true;
    writer.join();
}
#endif

TEST_F(ImageFiles, LimitsAreTheCallers) {
    // A row of 40 pixels at three bytes each is 120 bytes, and 40 * 30 makes 1200 pixels. Both
    // limits are inclusive: exactly 40 and 1200 pass, and lowering either by one refuses the
    // picture, naming the limit that was passed.
    const Bytes picture = png(40, 30, 8, 2, std::vector<Bytes>(30, Bytes(120, 7)));
    EXPECT_TRUE(load_image(picture, {40, 1200}));
    EXPECT_THAT(load_image(picture, {39, 1200}).error(), testing::HasSubstr("more than 39 a side"));
    EXPECT_THAT(read_image_header(picture, {40, 1199}).error(), testing::HasSubstr("more than 1199 in all"));
}

}  // namespace
}  // namespace vorlapad
