// Transparent pictures and the project chunk through export and opening.
#include "ui/export.h"

#include "model/sheet.h"
#include "raster/image_file.h"
#include "raster/opened_picture.h"
#include "tools/toolbox.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vorlapad {
namespace {

using namespace vorlapad::test;

// 3 x 2, every kind of alpha: none, a little, half, almost all, all.
Picture transparent_picture() {
    // Four bytes a pixel, row by row, so 3 * 2 * 4 = 24 bytes with alphas 0, 1, 128 and 254, 255,
    // 0. The first pixel keeps a red of 255 under alpha 0: a writer that cleared hidden colours
    // would fail the comparison byte by byte.
    Picture picture{3, 2, {255, 0,  0,  0,   0,  255, 0,  1,   0, 0, 255, 128,  //
                           10,  20, 30, 254, 40, 50,  60, 255, 0, 0, 0,   0}};
    // With this flag set `rgb` holds four bytes a pixel, without it three, as in the opaque 1 x 1
    // picture further down.
    picture.alpha = true;
    return picture;
}

// Turns a decoded surface back into something export_picture takes. The flag is set whatever the
// surface holds, since the bytes come four to a pixel.
Picture picture_of(SDL_Surface* surface) {
    Picture picture{surface->w, surface->h, rgba_bytes(surface)};
    picture.alpha = true;
    return picture;
}

// A full round trip: export, read the header, decode, then export what was decoded. The header is
// checked apart from the pixels because the project's settings travel beside them.
TEST(ExportAlpha, TransparentProjectComesBackWithTheSameBytes) {
    TempDir folder;
    ExportProject project;
    // The one true value among these positional fields is what must come back as `transparent`.
    project.chunk = ProjectChunk{false, 1, {}, false, true};
    const std::string first = folder.str() + "/first.png", second = folder.str() + "/second.png";
    auto written = export_picture(transparent_picture(), first, kDefaultJpegQuality, project);
    ASSERT_TRUE(written) << written.error();
    // PNG stores alpha, so nothing was mixed with the background.
    EXPECT_FALSE(written->composed);

    auto header = read_image_header(first);
    ASSERT_TRUE(header) << header.error();
    EXPECT_TRUE(header->alpha);
    ASSERT_TRUE(header->project);
    EXPECT_TRUE(header->project->transparent);
    auto opened = load_image(first);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_TRUE(has_transparency(opened->get()));
    EXPECT_EQ(rgba_bytes(opened->get()), transparent_picture().rgb);

    // Comparing whole files covers the project chunk as well as the pixels, and needs the encoder
    // to give the same bytes for the same input.
    ASSERT_TRUE(export_picture(picture_of(opened->get()), second, kDefaultJpegQuality, project));
    EXPECT_EQ(read_file(second), read_file(first));
}

// A picture without the alpha flag must not grow a fourth channel or a chunk nobody asked for.
TEST(ExportAlpha, OpaquePictureStaysRgb) {
    TempDir folder;
    const std::string path = folder.str() + "/opaque.png";
    ASSERT_TRUE(export_picture(Picture{1, 1, {1, 2, 3}}, path));
    auto header = read_image_header(path);
    ASSERT_TRUE(header) << header.error();
    EXPECT_FALSE(header->alpha);
    EXPECT_FALSE(header->project);           // no project, no chunk
    // Index 25 follows from PNG's layout: 8 bytes of signature, 4 of length, 4 of chunk type, 4 of
    // width, 4 of height and 1 of bit depth. With alpha the value would be 6.
    EXPECT_EQ(read_file(path)[25], '\x02');  // IHDR colour type: truecolour
}

// BMP and JPEG keep no alpha: the picture is composed over the background, and the line says so.
TEST(ExportAlpha, BmpAndJpegComposeOverTheBackground) {
    TempDir folder;
    ExportProject project;
    // The transparent corner stores black, so a blue of 200 can only come from composing; merely
    // dropping the alpha would leave 0.
    project.background = Rgb{0, 0, 200};
    for (const char* name : {"a.bmp", "a.jpg"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.str() + "/" + name;
        // Quality 100 keeps JPEG's loss small enough for the tolerance below; for BMP the number
        // makes no difference to the pixels.
        auto written = export_picture(transparent_picture(), path, 100, project);
        ASSERT_TRUE(written) << written.error();
        EXPECT_TRUE(written->composed);
        auto opened = load_image(path);
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_FALSE(has_transparency(opened->get()));
        // The fully transparent corner shows the background, the opaque pixel
        // beside it its own colour; JPEG's chroma, shared by 2 x 2 pixels,
        // keeps only the corner's blue near.
        const std::vector<std::uint8_t> pixels = rgba_bytes(opened->get());
        // Byte offsets of pixels (2, 1) and (1, 1) in a picture 3 wide: 5 * 4 = 20 and 4 * 4 = 16.
        // From 16 to the end are the last two pixels, 8 bytes.
        const std::size_t corner = (1 * 3 + 2) * 4, opaque = (1 * 3 + 1) * 4;
        if (std::string(name) == "a.bmp") {
            EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin() + opaque, pixels.end()),
                      (std::vector<std::uint8_t>{40, 50, 60, 255, 0, 0, 200, 255}));
        } else {
            EXPECT_NEAR(pixels[corner + 2], 200, 40);
        }
    }
    // `composed` tells whether transparency was lost, not whether the format lacks it: an opaque
    // picture written as BMP answers false.
    EXPECT_FALSE(export_picture(Picture{1, 1, {1, 2, 3}}, folder.str() + "/b.bmp")->composed);
    // The background is written in hex, 200 being c8. The quality passed here is left out of the
    // text, as only JPEG has one.
    EXPECT_EQ(export_details("/x/a.bmp", 90, true, Rgb{0, 0, 200}),
              " (BMP keeps no transparency: composed over the background #0000c8)");
    EXPECT_EQ(export_details("/x/a.jpg", 80, true, Rgb{255, 255, 255}),
              " (JPEG quality 80, JPEG keeps no transparency: composed over the background #ffffff)");
    EXPECT_EQ(export_details("/x/a.jpg", 80, false, Rgb{}), " (JPEG quality 80)");
    EXPECT_EQ(export_details("/x/a.png", 80, false, Rgb{}), "");
}

// A sprite exported one pixel a cell opens again as the same grid: cell size,
// grid colour and cells, with nothing typed.
TEST(ExportAlpha, TheSheetsCopyMadeRgbInPlaceWritesWhatTheRgbCopyWrites) {
    // An opened picture of every kind of alpha, on an opaque and a transparent sheet.
    SurfacePtr opened(SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_ABGR8888));
    ASSERT_TRUE(opened);
    // One copy of 24 bytes works because rows of 32-bit pixels have no padding: the pitch is 3 * 4
    // = 12. On a little-endian machine ABGR8888 lies in memory as R, G, B, A, the order the
    // picture uses.
    std::memcpy(opened->pixels, transparent_picture().rgb.data(), 3 * 2 * 4);
    SurfacePtr argb(SDL_ConvertSurfaceFormat(opened.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    ASSERT_TRUE(argb);
    struct Case {
        bool transparent;
        const char* file;
    };
    // Both kinds of sheet with each of the three formats, as whether anything must be composed
    // depends on the two together.
    const Case cases[] = {{false, "a.png"}, {false, "a.bmp"}, {false, "a.jpg"},
                          {true, "a.png"},  {true, "a.bmp"},  {true, "a.jpg"}};
    for (const Case& c : cases) {
        CanvasSettings settings;
        settings.width = 3;
        settings.height = 2;
        settings.background = {200, 100, 50};
        settings.transparent = c.transparent;
        auto sheet = Sheet::create(settings);
        ASSERT_TRUE(sheet) << sheet.error();
        (*sheet)->start_from(argb.get());
        TempDir folder;
        ExportProject project;
        // Both exports get the sheet's own background, so a difference in the result can only come
        // from the way the pixels were handed over.
        project.background = settings.background;
        const std::string expected = folder.str() + "/expected-" + c.file, path = folder.str() + "/" + c.file;
        // The reference goes through a Picture and export_picture; the copy under test goes from
        // copy_pixels straight into export_copy. Pixels and `composed` must agree.
        auto picture = (*sheet)->copy();
        ASSERT_TRUE(picture) << picture.error();
        auto reference = export_picture(picture.value(), expected, kDefaultJpegQuality, project);
        ASSERT_TRUE(reference) << reference.error();
        auto written = export_copy((*sheet)->copy_pixels(), path, kDefaultJpegQuality, project);
        ASSERT_TRUE(written) << c.file << ": " << written.error();
        EXPECT_EQ(written->composed, reference->composed) << c.file;
        // Decoded: gdk-pixbuf pads a BMP's rows with whatever its buffer held.
        auto got = load_image(path), wanted = load_image(expected);
        ASSERT_TRUE(got && wanted) << c.file;
        EXPECT_EQ(rgba_bytes(got->get()), rgba_bytes(wanted->get()))
            << c.file << (c.transparent ? " transparent" : " opaque");
    }
}

// The stroke is copied as cells, written with its chunk, and a second sheet is built from what the
// file says. The two sheets' cells are then compared.
TEST(ExportAlpha, GridProjectOnePixelPerCellComesBackAsTheSameGrid) {
    CanvasSettings settings;
    settings.name = "Sprite";
    // 5 by 3 whole cells of 6 pixels, a canvas of 30 x 18.
    settings.width = 5 * 6;
    settings.height = 3 * 6;
    settings.grid_mode = true;
    settings.cell_size = 6;
    settings.grid_colour = Rgb{9, 8, 7};
    auto sheet = Sheet::create(settings);
    ASSERT_TRUE(sheet) << sheet.error();
    (*sheet)->set_pen_colour(Rgb{200, 10, 10});
    Toolbox tools{**sheet};
    tools.press({0, 0}, Button::Left);
    // (29, 17) is the canvas's last pixel, in cell (29 / 6, 17 / 6) = (4, 2), so the stroke runs
    // from the first cell to the last.
    tools.move({29, 17});
    tools.release(Button::Left);
    auto cells = (*sheet)->copy_cells();
    ASSERT_TRUE(cells) << cells.error();

    TempDir folder;
    const std::string path = folder.str() + "/sprite.png";
    ExportProject project;
    project.chunk = chunk_of(settings, true);
    ASSERT_TRUE(export_picture(cells.value(), path, kDefaultJpegQuality, project));

    auto header = read_image_header(path);
    ASSERT_TRUE(header) << header.error();
    ASSERT_TRUE(header->project) << header->project_refused;
    EXPECT_TRUE(header->project->grid_mode);
    EXPECT_EQ(header->project->cell_size, 6);
    EXPECT_EQ(header->project->grid_colour, (Rgb{9, 8, 7}));
    // The file is 5 x 3 pixels, so the canvas size has to be worked out from the chunk: with cells
    // of 6, 30 x 18 gives the 5 x 3 cells expected below.
    const SDL_Point size = project_size(*header->project, header->width, header->height);
    // Size, cell size and grid colour are overwritten with the file's values, so the sheet is not
    // rebuilt from the original's.
    CanvasSettings again = settings;
    again.width = size.x;
    again.height = size.y;
    again.cell_size = header->project->cell_size;
    again.grid_colour = header->project->grid_colour;
    auto reopened = Sheet::create(again);
    ASSERT_TRUE(reopened) << reopened.error();
    auto picture = load_image(path);
    ASSERT_TRUE(picture) << picture.error();
    (*reopened)->start_from(picture->get());
    EXPECT_EQ((*reopened)->cells().width, 5);
    EXPECT_EQ((*reopened)->cells().height, 3);
    EXPECT_EQ((*reopened)->cells().cells, (*sheet)->cells().cells);
}

}  // namespace
}  // namespace vorlapad
