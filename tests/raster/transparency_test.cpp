// Pixels of a transparent picture: the eraser, fill and stamps over alpha.
#include "pixels.h"

namespace vorlapad {
namespace {

using test::Picture;
using test::Rgba;

// . = transparent, r = opaque red, h = half-transparent red, b = opaque blue,
// B = half-transparent blue (another value with the same colour).
const test::Palette kPalette{{'.', Rgba{0, 0, 0, 0}},
                             {'r', Rgba{255, 0, 0, 255}},
                             {'h', Rgba{255, 0, 0, 128}},
                             {'b', Rgba{0, 0, 255, 255}},
                             {'B', Rgba{0, 0, 255, 128}}};

TEST(TransparentPixels, EraserMakesPixelsTransparentOnlyWhereThereIsAlpha) {
    SurfacePtr picture = test::from_picture({"rrrrrr", "rrrrrr", "rrrrrr", "rrrrrr"}, kPalette);
    EXPECT_EQ(erase_rect(picture.get(), SDL_Rect{-1, -1, 3, 2}), (SDL_Rect{0, 0, 2, 1}));
    EXPECT_EQ(erase_line(picture.get(), SDL_Point{2, 3}, SDL_Point{5, 3}, 1), (SDL_Rect{2, 3, 4, 1}));
    EXPECT_TRUE(test::shows(picture.get(), {"..rrrr", "rrrrrr", "rrrrrr", "rr...."}, kPalette));

    // An opaque picture has nothing to erase to: the background is the eraser's there.
    SurfacePtr opaque = test::from_picture({"rr", "rr"}, kPalette, SDL_PIXELFORMAT_RGB888);
    EXPECT_TRUE(rect_empty(erase_rect(opaque.get(), SDL_Rect{0, 0, 2, 2})));
    EXPECT_TRUE(rect_empty(erase_line(opaque.get(), SDL_Point{0, 0}, SDL_Point{1, 1}, 2)));
    EXPECT_EQ(test::pixel_at(opaque.get(), 0, 0), (Rgba{255, 0, 0, 255}));
}

// A region is one RGBA value: half-transparent red is not red, and
// transparent is a colour of its own.
TEST(TransparentPixels, FillTakesARegionOfExactlyOneRgbaValue) {
    const struct {
        const char* name;
        Picture before;
        SDL_Point seed;
        bool erase;
        Picture after;
    } cases[] = {
        {"opaque red stops at half red", {"rrhh", "rrhh", "...."}, {0, 0}, false, {"bbhh", "bbhh", "...."}},
        {"half red stops at opaque red", {"rrhh", "rrhh", "...."}, {3, 0}, false, {"rrbb", "rrbb", "...."}},
        {"transparent fills to opaque", {"r..r", "rrrr"}, {1, 0}, false, {"rbbr", "rrrr"}},
        {"half blue is not blue", {"bBBb"}, {1, 0}, false, {"bbbb"}},
        {"the eraser makes the region transparent", {"hhr.", "h.rr"}, {0, 0}, true, {"..r.", "..rr"}},
        {"erasing the transparent changes nothing", {"..r"}, {0, 0}, true, {"..r"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr picture = test::from_picture(c.before, kPalette);
        if (c.erase) {
            flood_erase(picture.get(), c.seed);
        } else {
            flood_fill(picture.get(), c.seed, Rgb{0, 0, 255});
        }
        EXPECT_TRUE(test::shows(picture.get(), c.after, kPalette));
    }
}

// Porter-Duff "over": a stamp on a transparent pixel keeps its own colour and
// alpha, where SDL's blend darkened it by its alpha.
TEST(TransparentPixels, StampsComposeOverTransparency) {
    const struct {
        const char* name;
        Rgba under, stamp, expected;
    } cases[] = {
        {"half red on nothing stays half red", {0, 0, 0, 0}, {255, 0, 0, 128}, {255, 0, 0, 128}},
        {"opaque on nothing", {0, 0, 0, 0}, {10, 20, 30, 255}, {10, 20, 30, 255}},
        {"nothing on half blue", {0, 0, 255, 128}, {255, 0, 0, 0}, {0, 0, 255, 128}},
        {"half red on half blue", {0, 0, 255, 128}, {255, 0, 0, 128}, {170, 0, 85, 192}},
        {"half red on opaque blue", {0, 0, 255, 255}, {255, 0, 0, 128}, {128, 0, 127, 255}},
        {"a stamp's invisible colour does not show", {9, 9, 9, 0}, {200, 200, 200, 0}, {9, 9, 9, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr target = test::make_surface(3, 3, SDL_PIXELFORMAT_ARGB8888, c.under);
        // A stamp in the brush cache's own byte order.
        SurfacePtr stamp = test::make_surface(1, 1, SDL_PIXELFORMAT_ABGR8888, c.stamp);
        EXPECT_EQ(blit_centred(stamp.get(), target.get(), SDL_Point{1, 1}), (SDL_Rect{1, 1, 1, 1}));
        EXPECT_EQ(test::pixel_at(target.get(), 1, 1), c.expected);
        EXPECT_EQ(test::pixel_at(target.get(), 0, 0), c.under);
    }
    // Cut at the edges as before.
    SurfacePtr target = test::make_surface(2, 2);
    SurfacePtr stamp = test::make_surface(3, 3, SDL_PIXELFORMAT_ARGB8888, Rgba{255, 0, 0, 255});
    EXPECT_EQ(blit_centred(stamp.get(), target.get(), SDL_Point{0, 0}), (SDL_Rect{0, 0, 2, 2}));
    EXPECT_TRUE(test::shows(target.get(), {"rr", "rr"}, kPalette));
}

}  // namespace
}  // namespace vorlapad
