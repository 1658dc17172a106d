/*
 * Follows project settings from their text form through a PNG's tEXt chunk and back, and checks
 * how alpha survives opening and writing. Settings are parsed, then measured against the picture's
 * size; a chunk that fails either step is dropped with a reason while the picture itself still
 * loads. The alpha tests compare raw RGBA bytes, so a colour under zero alpha counts as well. The
 * helpers build small PNGs in memory, either with the real writer or by hand where the writer
 * would not produce the wanted chunks.
 */
#include "raster/project_chunk.h"

#include "raster/image_file.h"
#include "raster/opened_picture.h"
#include "raster/png_writer.h"
#include "support/picture_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlapad {
namespace {

using test::Bytes;
using test::operator+;

TEST(ProjectChunk, TextComesBackAsTheSameSettings) {
    const ProjectChunk cases[] = {
        {},
        {true, 16, {0x12, 0xab, 0xff}, true, true},
        {true, kMaxPictureSide, {255, 255, 255}, false, false},
        {false, 1, {0, 0, 0}, false, true},
    };
    for (const ProjectChunk& project : cases) {
        // The text is also the trace, so a failing case shows the line that did not parse back.
        const std::string text = project_text(project);
        SCOPED_TRACE(text);
        auto parsed = parse_project_text(text);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed.value(), project);
    }
    // A round trip would still pass if writer and parser changed a key together. The literal pins
    // spelling and order, on which files already saved depend.
    EXPECT_EQ(project_text({true, 16, {0, 0, 0}, true, true}),
              "grid=1 cell=16 grid-colour=#000000 one-pixel-per-cell=1 transparent=1");
}

// Every line comes from outside: nothing in it is taken unless all of it is sound.
TEST(ProjectChunk, MalformedOrOutOfRangeTextIsRefusedWhole) {
    // Completes a line with sound values, so a row that appends it is wrong just in the part it
    // spells out.
    const std::string good_rest = " grid-colour=#000000 one-pixel-per-cell=0 transparent=1";
    // The row with a NUL gives the length 14, which is 13 characters and the NUL itself; without a
    // length the string would end before it and the case would test something else. The cell size
    // 16385 is one past the longest side allowed.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"huge cell size", "grid=1 cell=99999999999999999999" + good_rest},
        {"cell size past the largest picture", "grid=1 cell=16385" + good_rest},
        {"negative cell size", "grid=1 cell=-4" + good_rest},
        {"zero cell size", "grid=1 cell=0" + good_rest},
        {"cell size not a number", "grid=1 cell=abc" + good_rest},
        {"cell size with a sign", "grid=1 cell=+4" + good_rest},
        {"one megabyte", "grid=1 cell=4" + good_rest + std::string(1 << 20, ' ')},
        {"empty", ""},
        {"a key missing", "grid=1 cell=4 grid-colour=#000000 one-pixel-per-cell=0"},
        {"a key twice", "grid=1 cell=4 cell=8" + good_rest},
        {"an unknown key", "grid=1 cell=4 layers=3" + good_rest},
        {"no value", "grid cell=4" + good_rest},
        {"a flag that is not 0 or 1", "grid=yes cell=4" + good_rest},
        {"a colour of five digits", "grid=1 cell=4 grid-colour=#00000 one-pixel-per-cell=0 transparent=1"},
        {"a colour with no hash", "grid=1 cell=4 grid-colour=0000000 one-pixel-per-cell=0 transparent=1"},
        {"a colour not in hex", "grid=1 cell=4 grid-colour=#00000g one-pixel-per-cell=0 transparent=1"},
        {"two spaces", "grid=1  cell=4" + good_rest},
        {"a NUL inside", std::string("grid=1 cell=4\0", 14) + good_rest},
        {"one pixel a cell without grid mode", "grid=0 cell=4 grid-colour=#000000 one-pixel-per-cell=1 transparent=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse_project_text(c.text);
        ASSERT_FALSE(parsed);
        EXPECT_FALSE(parsed.error().empty());
    }
}

TEST(ProjectChunk, MustFitThePicture) {
    // With one pixel per cell the file is smaller than the project, so the limit applies to the
    // enlarged size: 1024 * 16 = 16384 just fits, and the height becomes 8 * 16 = 128.
    const ProjectChunk one_pixel{true, 16, {}, true, false};
    EXPECT_EQ(project_misfit(one_pixel, 1024, 8), "");
    EXPECT_EQ(project_size(one_pixel, 1024, 8).x, 16384);
    EXPECT_EQ(project_size(one_pixel, 1024, 8).y, 128);
    EXPECT_NE(project_misfit(one_pixel, 1025, 8), "");  // 16400 pixels wide
    // Here the file already has the project's full size, so nothing is multiplied. The cell has to
    // fit at least once each way, but the sides need not be multiples of it: 40 x 30 with cells of
    // 16 stays 40 wide.
    const ProjectChunk drawn{true, 16, {}, false, false};
    EXPECT_EQ(project_misfit(drawn, 16, 16), "");
    EXPECT_EQ(project_size(drawn, 40, 30).x, 40);
    EXPECT_NE(project_misfit(drawn, 15, 100), "");                                    // not one whole cell
    EXPECT_EQ(project_misfit(ProjectChunk{false, 9999, {}, false, true}, 2, 2), "");  // freehand: no cells
}

// A failed write is recorded without stopping the test, and the bytes gathered so far are
// returned; the caller's own checks then run on a partial file.
Bytes encode(const std::vector<std::uint8_t>& pixels, int width, int height, const PngOptions& options) {
    Bytes file;
    auto written = write_png(
        pixels, width, height,
        [&file](std::span<const std::uint8_t> bytes) -> Result<void> {
            file.insert(file.end(), bytes.begin(), bytes.end());
            return {};
        },
        options);
    EXPECT_TRUE(written) << written.error();
    return file;
}

// The data of a tEXt chunk is the keyword, one zero byte and the text, which has no terminator of
// its own. Nothing is checked here, so a test can build chunks that the reader must refuse.
Bytes text_chunk(const std::string& keyword, const std::string& text) {
    Bytes data(keyword.begin(), keyword.end());
    data.push_back(0);
    data.insert(data.end(), text.begin(), text.end());
    return test::png_chunk("tEXt", data);
}

// A 2 x 2 opaque RGB PNG with `chunks` before its image data.
Bytes png_with(const Bytes& chunks) {
    return test::png(2, 2, 8, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, chunks);
}

TEST(ProjectChunk, WrittenByTheEncoderAndReadFromTheHeader) {
    const ProjectChunk project{true, 4, {10, 20, 30}, true, true};
    PngOptions options;
    // With alpha set the writer takes four bytes a pixel, hence 3 * 2 * 4 bytes below. Their
    // values do not matter, as this test reads just the header.
    options.alpha = true;
    options.keyword = kProjectKeyword;
    options.text = project_text(project);
    const std::vector<std::uint8_t> rgba(3 * 2 * 4, 0);
    const Bytes file = encode(rgba, 3, 2, options);
    auto header = read_image_header(file);
    ASSERT_TRUE(header) << header.error();
    EXPECT_TRUE(header->alpha);
    ASSERT_TRUE(header->project);
    EXPECT_EQ(*header->project, project);
    EXPECT_EQ(header->project_refused, "");
}

TEST(ProjectChunk, HostileChunksInAFileAreIgnoredAndThePictureStillOpens) {
    // A cell of 1 fits the 2 x 2 picture, so this text is sound. Two copies are therefore refused
    // for being two, and under another keyword it is passed over for its keyword alone.
    const std::string good = project_text({true, 1, {}, false, false});
    const struct {
        const char* name;
        Bytes chunks;
        const char* refused;  // the start of the reason
    } cases[] = {
        {"one megabyte of text", text_chunk(std::string(kProjectKeyword), std::string(1 << 20, 'x')),
         "its text is 1048576 bytes long"},
        {"huge cell size",
         text_chunk(std::string(kProjectKeyword),
                    "grid=1 cell=4294967296 grid-colour=#000000 "
                    "one-pixel-per-cell=0 transparent=0"),
         "its cell size"},
        {"cell larger than the picture",
         text_chunk(std::string(kProjectKeyword), project_text({true, 3, {}, false, false})), "its cell of 3"},
        {"two chunks", text_chunk(std::string(kProjectKeyword), good) + text_chunk(std::string(kProjectKeyword), good),
         "the file holds more than one"},
        {"empty text", text_chunk(std::string(kProjectKeyword), ""), "it lacks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = png_with(c.chunks);
        auto header = read_image_header(file);
        ASSERT_TRUE(header) << header.error();
        EXPECT_FALSE(header->project);
        // rfind from position 0 can match only at the very start, which makes this a test for a
        // prefix; a reason that merely contains the words fails.
        EXPECT_EQ(header->project_refused.rfind(c.refused, 0), 0u) << header->project_refused;
        EXPECT_TRUE(load_image(file));
    }
    // Another keyword, or a chunk too short to hold ours, is another program's business.
    for (const Bytes& other :
         {text_chunk("Comment", good), text_chunk("Vorlapad", good), test::png_chunk("tEXt", {})}) {
        auto header = read_image_header(png_with(other));
        ASSERT_TRUE(header) << header.error();
        EXPECT_FALSE(header->project);
        // An empty reason tells a file that has no project from one whose project was refused.
        EXPECT_EQ(header->project_refused, "");
    }
}

// Alpha as the header can tell it, and as the pixels show it.
TEST(OpenedAlpha, HeaderAndPixelsTellTransparency) {
    // The header can only say that the format has room for transparency, while has_transparency
    // looks at the pixels. The two differ for an opaque RGBA file, and for the last GIF, whose
    // pixels never use index 3.
    const struct {
        const char* name;
        Bytes file;
        bool header_alpha, transparent;
    } cases[] = {
        {"RGB", png_with({}), false, false},
        {"RGBA all opaque", test::png(1, 1, 8, 6, {{1, 2, 3, 255}}), true, false},
        {"RGBA one pixel half", test::png(2, 1, 8, 6, {{1, 2, 3, 255, 4, 5, 6, 128}}), true, true},
        {"grey and alpha", test::png(1, 1, 8, 4, {{9, 0}}), true, true},
        {"GIF without a transparent colour", test::gif(2, 2, {0, 1, 2, 3}, false), false, false},
        {"GIF with a transparent colour", test::gif(2, 2, {0, 1, 2, 3}, true), true, true},
        {"GIF whose transparent colour is unused", test::gif(2, 2, {0, 1, 2, 2}, true), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto header = read_image_header(c.file);
        ASSERT_TRUE(header) << header.error();
        EXPECT_EQ(header->alpha, c.header_alpha);
        auto picture = load_image(c.file);
        ASSERT_TRUE(picture) << picture.error();
        EXPECT_EQ(has_transparency(picture->get()), c.transparent);
    }
}

// An RGBA sprite with half-transparent pixels, opened and written again,
// comes back byte for byte, and so does the file.
TEST(OpenedAlpha, RgbaSpriteComesBackEqual) {
    // Alpha rises by 18 a pixel, from 0 to 14 * 18 = 252, so no value wraps and nearly all pixels
    // are partly transparent.
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 5 * 3; ++i)
        for (std::uint8_t v : {std::uint8_t(i * 17), std::uint8_t(255 - i), std::uint8_t(i * 3), std::uint8_t(i * 18)})
            rgba.push_back(v);
    // Indexes 3, 7 and 11 are the alpha bytes of the first three pixels. Pixel 0 keeps the colour
    // (0, 255, 0) under alpha 0, which premultiplying or clearing invisible pixels would lose.
    rgba[3] = 0, rgba[7] = 1, rgba[11] = 255;  // invisible colour kept, almost invisible, opaque
    PngOptions options;
    options.alpha = true;
    const Bytes first = encode(rgba, 5, 3, options);
    auto opened = load_image(first);
    ASSERT_TRUE(opened) << opened.error();
    // Pixels are compared before files, so a failure here points to decoding and one on the next
    // line alone to encoding. Equal files also need the writer to give the same output for the
    // same input.
    EXPECT_EQ(rgba_bytes(opened->get()), rgba);
    EXPECT_EQ(encode(rgba_bytes(opened->get()), 5, 3, options), first);
}

TEST(OpenedAlpha, CopyExactKeepsEveryValueAndClearsTheRest) {
    auto opened = load_image(test::png(2, 1, 8, 6, {{1, 2, 3, 0, 4, 5, 6, 77}}));
    ASSERT_TRUE(opened) << opened.error();
    SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(target);
    // Starts from opaque white, so that target pixels beyond the 2 x 1 picture show whether they
    // were really cleared.
    SDL_FillRect(target.get(), nullptr, 0xFFFFFFFF);
    copy_exact(target.get(), opened->get());
    // Bytes are in R, G, B, A order although the surface is ARGB8888. The first pixel keeps 1, 2,
    // 3 under alpha 0; a blending copy would have left white there.
    const std::vector<std::uint8_t> expected{1, 2, 3, 0, 4, 5, 6, 77, 0, 0, 0, 0,  //
                                             0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0};
    EXPECT_EQ(rgba_bytes(target.get()), expected);
}

TEST(OpenedAlpha, ComposedOverTheBackgroundForFormatsWithoutAlpha) {
    const std::vector<std::uint8_t> rgba{255, 0, 0, 255, 255, 0, 0, 0, 0, 0, 255, 128};
    // Three bytes a pixel come out. The last pixel is blue at alpha 128: red (0 * 128 + 10 * 127 +
    // 127) / 255 = 5, green (0 * 128 + 20 * 127 + 127) / 255 = 10, blue (255 * 128 + 30 * 127 +
    // 127) / 255 = 143.
    const std::vector<std::uint8_t> expected{255, 0, 0, 10, 20, 30, 5, 10, 143};
    EXPECT_EQ(compose_rgba(rgba, Rgb{10, 20, 30}), expected);
}

}  // namespace
}  // namespace vorlapad
