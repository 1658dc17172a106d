// Brush stamps from files built to hurt: textures that claim huge sizes, many
// large textures, transparency in unusual pixel formats. Drawn straight onto
// an off-screen surface, no window.
#include "canvas/brush_stamp.h"

#include <gtest/gtest.h>

#include <SDL_image.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>

namespace vorlapad {
namespace {

namespace fs = std::filesystem;

const Rgb kGrey{128, 128, 128};
const std::string kKey = "[Tester] Hostile";

class Folder {
public:
    Folder() {
        std::random_device seed;
        path_ = fs::temp_directory_path() / ("vorlapad-stamp-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(path_ / kKey);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path brush() const { return path_ / kKey; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void write_bytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

std::string properties(bool useColour, bool rotate, int textureAmount) {
    auto flag = [](bool b) { return b ? "true" : "false"; };
    return std::string(R"({"drawLine": false, "lineSize": 0, "useColour": )") + flag(useColour) + R"(, "rotate": )" +
           flag(rotate) + R"(, "textureAmount": )" + std::to_string(textureAmount) + "}";
}

std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string le16(unsigned v) { return {char(v & 0xFF), char(v >> 8)}; }

std::string png_chunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    return be32(std::uint32_t(data.size())) + body + be32(std::uint32_t(crc));
}

// A whole PNG; `rows` are unfiltered scanlines.
std::string png(std::uint32_t w, std::uint32_t h, int depth, int colour_type, const std::vector<std::string>& rows,
                const std::string& before_data = {}) {
    std::string raw;
    for (const auto& row : rows) raw += '\0' + row;
    std::string packed(compressBound(uLong(raw.size())), '\0');
    uLongf size = uLongf(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    packed.resize(size);
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           png_chunk("IHDR", be32(w) + be32(h) + std::string{char(depth), char(colour_type), 0, 0, 0}) + before_data +
           png_chunk("IDAT", packed) + png_chunk("IEND", "");
}

void write_solid_png(const fs::path& file, int side, Rgb colour) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(surface);
    SDL_FillRect(surface.get(), nullptr, SDL_MapRGBA(surface->format, colour.r, colour.g, colour.b, 255));
    ASSERT_EQ(IMG_SavePNG(surface.get(), file.string().c_str()), 0) << IMG_GetError();
}

SurfacePtr grey_surface(int w, int h) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    SDL_FillRect(surface.get(), nullptr, SDL_MapRGBA(surface->format, kGrey.r, kGrey.g, kGrey.b, 255));
    return surface;
}

Rgb pixel_at(SDL_Surface* surface, int x, int y) {
    Uint32 value = 0;
    std::memcpy(&value, static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch + x * 4, 4);
    Rgb c;
    SDL_GetRGB(value, surface->format, &c.r, &c.g, &c.b);
    return c;
}

// Peak resident memory since the last reset, in bytes (Linux).
std::uint64_t peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}
void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Stamped {
    SDL_Rect changed;
    std::vector<std::string> lines;
};

Stamped stamp_once(BrushStamper& stamper, SDL_Surface* target, const fs::path& brushes, int pen_size = 4,
                   SDL_Point at = {20, 20}) {
    StampSettings settings;
    settings.brushDirectory = brushes.string();
    settings.pentexture = kKey;
    settings.pen_size = pen_size;
    settings.pencolour = {200, 100, 50};
    settings.bgcolour = kGrey;
    std::optional<SDL_Point> last;
    stamper.new_stroke();
    testing::internal::CaptureStdout();
    Stamped result{stamper.stamp(target, settings, at, last), {}};
    std::istringstream printed(testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(printed, line);) result.lines.push_back(line);
    return result;
}

struct HostileTexture {
    const char* name;
    std::string bytes;
    const char* reason;
};

void PrintTo(const HostileTexture& row, std::ostream* out) { *out << row.name; }

std::vector<HostileTexture> hostile_textures() {
    std::string jpeg = "\xFF\xD8";
    for (int i = 0; i < 20000; ++i) jpeg += std::string("\xFF\xFE", 2) + be32(4).substr(2) + "ab";
    jpeg += std::string("\xFF\xC0", 2) + be32(11).substr(2) + '\x08' + be32(30000).substr(2) + be32(30000).substr(2) +
            std::string("\x01\x01\x11\x00", 4);
    // A 1 x 1 screen whose one frame claims 30000 x 30000.
    std::string gif = "GIF89a" + le16(1) + le16(1) + std::string("\x00\x00\x00", 3) + "," + le16(0) + le16(0) +
                      le16(30000) + le16(30000) + std::string("\x00\x02\x02\x4C\x01\x00\x3B", 7);
    return {
        {"PNG over the side limit", png(4097, 1, 8, 0, {std::string(4097, '\x80')}), "4097 × 1"},
        {"PNG over the pixel limit", png(4096, 4097, 8, 0, {}), "4096 × 4097"},
        {"29-byte GIF declaring a huge frame", gif, "30000 × 30000"},
        {"119-byte PGM", "P5\n30000 30000\n255\n" + std::string(100, '\x80'), "PNM"},
        {"JPEG with thousands of segments before its frame", jpeg, "30000 × 30000"},
        {"TGA", std::string("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x30\x75\x30\x75\x20\x00", 18),
         "is not a PNG, JPEG, BMP or GIF"},
    };
}

class StampHostileTexture : public ::testing::TestWithParam<HostileTexture> {};

TEST_P(StampHostileTexture, IsRefusedBeforeAnyLargeAllocation) {
    Folder folder;
    write_bytes(folder.brush() / "properties.json", properties(true, true, 1));
    write_bytes(folder.brush() / "texture.png", GetParam().bytes);
    SurfacePtr target = grey_surface(64, 64);
    BrushStamper stamper;

    reset_peak_resident();
    const auto before = peak_resident_bytes();
    const Stamped stamped = stamp_once(stamper, target.get(), folder.path());
    const auto peak = peak_resident_bytes();

    EXPECT_EQ(stamped.changed.w, 0) << "nothing painted";
    ASSERT_EQ(stamped.lines.size(), 1u);
    EXPECT_EQ(stamped.lines[0].rfind("Error: cannot draw with the brush '" + kKey + "': the texture texture.png", 0),
              0u)
        << stamped.lines[0];
    EXPECT_NE(stamped.lines[0].find(GetParam().reason), std::string::npos) << stamped.lines[0];
    ASSERT_GT(before, 0u) << "no VmHWM to read";
    EXPECT_LT(peak - before, std::uint64_t(64) << 20);
}

INSTANTIATE_TEST_SUITE_P(Table, StampHostileTexture, ::testing::ValuesIn(hostile_textures()));

// A grey PNG whose tRNS chunk makes one grey transparent comes back from the
// decoder as a colour key, not as alpha; the stamp must still leave those
// pixels out.
TEST(Stamp, GreyPngWithATransparentGreyKeepsItsHole) {
    Folder folder;
    write_bytes(folder.brush() / "properties.json", properties(false, false, 1));
    write_bytes(folder.brush() / "texture.png",
                png(2, 1, 8, 0, {std::string("\xF0\x10", 2)}, png_chunk("tRNS", std::string("\x00\x10", 2))));
    SurfacePtr target = grey_surface(64, 64);
    BrushStamper stamper;
    const Stamped stamped = stamp_once(stamper, target.get(), folder.path(), 4, {20, 20});
    ASSERT_TRUE(stamped.lines.empty()) << stamped.lines[0];
    // 8 x 8 from (16, 16): the left half is the light grey, the right half a hole.
    EXPECT_EQ(pixel_at(target.get(), 17, 20), (Rgb{0xF0, 0xF0, 0xF0}));
    EXPECT_EQ(pixel_at(target.get(), 22, 20), kGrey);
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
        Folder folder;
        write_bytes(folder.brush() / "properties.json", properties(true, false, row.textures));
        for (int n = 1; n <= row.textures; ++n) {
            const std::string name = row.textures > 1 ? "texture" + std::to_string(n) + ".png" : "texture.png";
            write_solid_png(folder.brush() / name, row.side, {255, 255, 255});
        }
        SurfacePtr target = grey_surface(64, 64);
        BrushStamper stamper(true, kBudget);
        stamper.seed(7);
        for (int i = 0; i < 40; ++i) {
            const Stamped stamped = stamp_once(stamper, target.get(), folder.path(), 32, {32, 32});
            ASSERT_TRUE(stamped.lines.empty()) << stamped.lines[0];
            ASSERT_NE(stamped.changed.w, 0);
            EXPECT_LE(stamper.texture_cache_bytes(), kBudget);
        }
        EXPECT_EQ(pixel_at(target.get(), 32, 32), (Rgb{200, 100, 50}));
    }
}

}  // namespace
}  // namespace vorlapad
