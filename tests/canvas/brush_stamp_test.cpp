// Brush stamps from files built to hurt: textures that claim huge sizes, many
// large textures, transparency in unusual pixel formats. Drawn straight onto
// an off-screen surface, no window.
#include "model/brush_stamp.h"

#include "canvas_support.h"
#include "support/files.h"
#include "support/memory.h"
#include "support/output.h"
#include "support/picture_bytes.h"
#include "support/pixels.h"

#include <gtest/gtest.h>

#include <SDL_image.h>

#include <chrono>

namespace vorlapad {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::operator+;
using testing_support::brush_properties;

const Rgb kGrey{128, 128, 128};
const std::string kKey = "[Tester] Hostile";

void write_solid_png(const fs::path& file, int side, Rgb colour) {
    SurfacePtr surface = test::make_surface(side, side, SDL_PIXELFORMAT_ARGB8888, test::opaque(colour));
    ASSERT_TRUE(surface);
    ASSERT_EQ(IMG_SavePNG(surface.get(), file.string().c_str()), 0) << IMG_GetError();
}

struct Stamped {
    SDL_Rect changed;
    std::vector<std::string> lines;
};

Stamped stamp_once(BrushStamper& stamper, SDL_Surface* target, const fs::path& brushes, int pen_size = 4,
                   SDL_Point at = {20, 20}) {
    brushes::StampSettings settings;
    settings.brushDirectory = brushes.string();
    settings.pentexture = kKey;
    settings.pen_size = pen_size;
    settings.pencolour = {200, 100, 50};
    settings.bgcolour = kGrey;
    std::optional<SDL_Point> last;
    stamper.new_stroke();
    Stamped result{};
    result.lines = test::printed_lines([&] { result.changed = stamper.stamp(target, settings, at, last); });
    return result;
}

struct HostileTexture {
    const char* name;
    Bytes bytes;
    const char* reason;
};

void PrintTo(const HostileTexture& row, std::ostream* out) { *out << row.name; }

std::vector<HostileTexture> hostile_textures() {
    Bytes jpeg{0xFF, 0xD8};
    for (int i = 0; i < 20000; ++i) jpeg.insert(jpeg.end(), {0xFF, 0xFE, 0, 4, 'a', 'b'});
    // Frame header: 8 bits, 30000 x 30000 (0x7530), one component.
    jpeg = jpeg + Bytes{0xFF, 0xC0, 0, 11, 8, 0x75, 0x30, 0x75, 0x30, 1, 1, 0x11, 0};
    // A 1 x 1 screen whose one frame claims 30000 x 30000.
    Bytes gif{'G', 'I', 'F', '8', '9', 'a'};
    test::put_le16(gif, 1);
    test::put_le16(gif, 1);
    gif = gif + Bytes{0, 0, 0, ','};
    test::put_le16(gif, 0);
    test::put_le16(gif, 0);
    test::put_le16(gif, 30000);
    test::put_le16(gif, 30000);
    gif = gif + Bytes{0, 2, 2, 0x4C, 0x01, 0, 0x3B};
    const std::string pgm_header = "P5\n30000 30000\n255\n";
    Bytes pgm(pgm_header.begin(), pgm_header.end());
    pgm.resize(pgm.size() + 100, 0x80);
    return {
        {"PNG over the side limit", test::png(4097, 1, 8, 0, {Bytes(4097, 0x80)}), "4097 x 1"},
        {"PNG over the pixel limit", test::png(4096, 4097, 8, 0, {}), "4096 x 4097"},
        {"29-byte GIF declaring a huge frame", gif, "30000 x 30000"},
        {"119-byte PGM", pgm, "PNM"},
        {"JPEG with thousands of segments before its frame", jpeg, "30000 x 30000"},
        {"TGA", Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x30, 0x75, 0x30, 0x75, 0x20, 0},
         "is not a PNG, JPEG, BMP or GIF"},
    };
}

class StampHostileTexture : public ::testing::TestWithParam<HostileTexture> {};

TEST_P(StampHostileTexture, IsRefusedBeforeAnyLargeAllocation) {
    test::TempDir folder;
    test::write_file(folder.path() / kKey / "properties.json", brush_properties(false, 0, true, true, 1));
    test::write_file(folder.path() / kKey / "texture.png", GetParam().bytes);
    SurfacePtr target = test::make_surface(64, 64, SDL_PIXELFORMAT_ARGB8888, test::opaque(kGrey));
    BrushStamper stamper;

    test::reset_peak_resident();
    const auto before = test::peak_resident_kib();
    const Stamped stamped = stamp_once(stamper, target.get(), folder.path());
    const auto peak = test::peak_resident_kib();

    EXPECT_EQ(stamped.changed.w, 0) << "nothing painted";
    ASSERT_EQ(stamped.lines.size(), 1u);
    EXPECT_EQ(stamped.lines[0].rfind("Error: cannot draw with the brush '" + kKey + "': the texture texture.png", 0),
              0u)
        << stamped.lines[0];
    EXPECT_NE(stamped.lines[0].find(GetParam().reason), std::string::npos) << stamped.lines[0];
    ASSERT_GT(before, 0u) << "no VmHWM to read";
    EXPECT_LT(peak - before, std::uint64_t(64) << 10) << "KiB more at the peak";
}

INSTANTIATE_TEST_SUITE_P(Table, StampHostileTexture, ::testing::ValuesIn(hostile_textures()));

// A grey PNG whose tRNS chunk makes one grey transparent comes back from the
// decoder as a colour key, not as alpha; the stamp must still leave those
// pixels out.
TEST(Stamp, GreyPngWithATransparentGreyKeepsItsHole) {
    test::TempDir folder;
    test::write_file(folder.path() / kKey / "properties.json", brush_properties(false, 0, false, false, 1));
    test::write_file(folder.path() / kKey / "texture.png",
                     test::png(2, 1, 8, 0, {{0xF0, 0x10}}, test::png_chunk("tRNS", {0x00, 0x10})));
    SurfacePtr target = test::make_surface(64, 64, SDL_PIXELFORMAT_ARGB8888, test::opaque(kGrey));
    BrushStamper stamper;
    const Stamped stamped = stamp_once(stamper, target.get(), folder.path(), 4, {20, 20});
    ASSERT_TRUE(stamped.lines.empty()) << stamped.lines[0];
    // 8 x 8 from (16, 16): the left half is the light grey, the right half a hole.
    EXPECT_EQ(test::rgb_at(target.get(), 17, 20), (Rgb{0xF0, 0xF0, 0xF0}));
    EXPECT_EQ(test::rgb_at(target.get(), 22, 20), kGrey);
}

// Many large textures in one brush: the cache stays within its budget, and a
// texture larger than the budget on its own still draws. The budget is scaled
// down with the textures, to keep the files small.
TEST(Stamp, TextureCacheStaysWithinItsByteBudget) {
    struct Row {
        const char* name;
        int textures;
        int side;
    };
    constexpr std::size_t kBudget = std::size_t(1) << 20;
    const Row rows[] = {{"twelve of 256 squared", 12, 256}, {"one of 1024 squared", 1, 1024}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempDir folder;
        const fs::path brush = folder.path() / kKey;
        test::write_file(brush / "properties.json", brush_properties(false, 0, true, false, row.textures));
        for (int n = 1; n <= row.textures; ++n) {
            const std::string name = row.textures > 1 ? "texture" + std::to_string(n) + ".png" : "texture.png";
            write_solid_png(brush / name, row.side, {255, 255, 255});
        }
        SurfacePtr target = test::make_surface(64, 64, SDL_PIXELFORMAT_ARGB8888, test::opaque(kGrey));
        BrushStamper stamper(true, kBudget);
        stamper.seed(7);
        for (int i = 0; i < 40; ++i) {
            const Stamped stamped = stamp_once(stamper, target.get(), folder.path(), 32, {32, 32});
            ASSERT_TRUE(stamped.lines.empty()) << stamped.lines[0];
            ASSERT_NE(stamped.changed.w, 0);
            EXPECT_LE(stamper.texture_cache_bytes(), kBudget);
        }
        EXPECT_EQ(test::rgb_at(target.get(), 32, 32), (Rgb{200, 100, 50}));
    }
}

// Textures larger than the budget share: each is kept at the stamp's size
// only, so all stay cached and none is decoded again while the pen keeps its
// size; another size decodes again. Shown by changing the files' pixels behind
// unchanged sizes and times: a stamp from the cache keeps the old colour.
TEST(Stamp, LargeTexturesAreDecodedOncePerPenSize) {
    constexpr int kTextures = 6, kSide = 1024;
    constexpr std::size_t kBudget = std::size_t(1) << 20;  // not even one full copy
    const Rgb before{10, 20, 30}, after{30, 20, 10};       // the same bytes: files of the same size
    const auto solid_png = [](Rgb colour) {
        const Bytes pixel{colour.r, colour.g, colour.b};
        Bytes row;
        for (int x = 0; x < kSide; ++x) row = row + pixel;
        return test::png(kSide, kSide, 8, 2, std::vector<Bytes>(kSide, row));
    };
    test::TempDir folder;
    const fs::path brush = folder.path() / kKey;
    test::write_file(brush / "properties.json", brush_properties(false, 0, false, false, kTextures));
    for (int n = 1; n <= kTextures; ++n)
        test::write_file(brush / ("texture" + std::to_string(n) + ".png"), solid_png(before));

    SurfacePtr target = test::make_surface(64, 64, SDL_PIXELFORMAT_ARGB8888, test::opaque(kGrey));
    BrushStamper stamper(true, kBudget);
    stamper.seed(7);
    const auto centre_after_stamps = [&](int stamps, int pen_size) {
        for (int i = 0; i < stamps; ++i) {
            const Stamped stamped = stamp_once(stamper, target.get(), folder.path(), pen_size, {32, 32});
            EXPECT_TRUE(stamped.lines.empty()) << stamped.lines[0];
            if (test::rgb_at(target.get(), 32, 32) != before) return test::rgb_at(target.get(), 32, 32);
        }
        return test::rgb_at(target.get(), 32, 32);
    };
    ASSERT_EQ(centre_after_stamps(60, 32), before);  // every texture taken at least once, all but surely

    const Bytes replacement = solid_png(after);
    for (int n = 1; n <= kTextures; ++n) {
        const fs::path file = brush / ("texture" + std::to_string(n) + ".png");
        const auto time = fs::last_write_time(file);
        ASSERT_EQ(fs::file_size(file), replacement.size());
        test::write_file(file, replacement);
        fs::last_write_time(file, time);
    }
    EXPECT_EQ(centre_after_stamps(60, 32), before) << "a texture was decoded again for the same pen size";
    EXPECT_EQ(centre_after_stamps(1, 20), after) << "a new pen size must take the texture from its file";
    EXPECT_LE(stamper.texture_cache_bytes(), kBudget);
}

// A stretch cut short at a deadline and finished by further calls paints what
// the stretch made whole paints, joining line included; without a deadline
// nothing is cut.
TEST(BrushStamper, AStretchMadeInPiecesPaintsWhatItMadeWholePaints) {
    test::TempDir folder;
    const fs::path brush = folder.path() / kKey;
    test::write_file(brush / "properties.json", brush_properties(true, 3, true, true, 2));
    write_solid_png(brush / "texture1.png", 9, Rgb{250, 250, 250});
    write_solid_png(brush / "texture2.png", 5, Rgb{10, 250, 10});
    brushes::StampSettings settings;
    settings.brushDirectory = folder.path().string();
    settings.pentexture = kKey;
    settings.pen_size = 8;
    settings.pencolour = {200, 100, 50};
    settings.bgcolour = kGrey;

    const auto draw = [&](std::optional<std::chrono::steady_clock::time_point> deadline, int& pieces) {
        SurfacePtr target = test::make_surface(200, 80, SDL_PIXELFORMAT_ARGB8888, test::opaque(kGrey));
        BrushStamper stamper;
        stamper.seed(11);
        stamper.new_stroke();
        std::optional<SDL_Point> last;
        pieces = 0;
        for (const SDL_Point to : {SDL_Point{10, 10}, SDL_Point{180, 60}, SDL_Point{30, 70}}) {
            do {
                stamper.set_deadline(deadline);
                stamper.stamp(target.get(), settings, to, last);
                ++pieces;
            } while (stamper.cut_short());
            EXPECT_EQ(last->x, to.x);
            EXPECT_EQ(last->y, to.y);
        }
        return test::all_bytes(target.get());
    };
    int whole_calls = 0, piece_calls = 0;
    const auto whole = draw(std::nullopt, whole_calls);
    const auto pieces = draw(std::chrono::steady_clock::time_point::min(), piece_calls);
    EXPECT_EQ(whole_calls, 3) << "no deadline, no piece";
    EXPECT_GT(piece_calls, 20) << "a deadline already past leaves one stamp a call";
    EXPECT_TRUE(whole == pieces) << "the pieces painted other pixels";
}

}  // namespace
}  // namespace vorlapad
