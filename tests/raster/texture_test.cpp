/*
 * Checks the surface operations behind a textured brush: converting to a format with alpha,
 * scaling, tinting, rotating, filling and blitting around a centre. Most tests write a small
 * picture in letters, turn it into a surface through a palette, run one operation and compare the
 * result with expected letters or colours. Several repeat this in pixel formats with different
 * channel orders, so that code relying on one byte layout fails. Operations that make a new
 * surface give back nothing on unusable input, which the tests check too. The last test chains the
 * operations in the order a stamp needs.
 */
#include "pixels.h"

#include <cstdlib>
#include <limits>

namespace vorlapad {
namespace {

using test::Palette;
using test::Picture;
using test::Rgba;

// Distinct colours, two of them not opaque.
const Palette kLetters{
    {'a', {255, 0, 0, 255}},     {'b', {0, 255, 0, 255}},     {'c', {0, 0, 255, 255}},     {'d', {255, 255, 0, 255}},
    {'e', {0, 255, 255, 255}},   {'f', {255, 0, 255, 255}},   {'g', {10, 20, 30, 255}},    {'h', {40, 50, 60, 255}},
    {'i', {70, 80, 90, 255}},    {'j', {100, 110, 120, 255}}, {'k', {130, 140, 150, 255}}, {'l', {160, 170, 180, 255}},
    {'m', {190, 200, 210, 255}}, {'n', {220, 230, 240, 255}}, {'o', {1, 2, 3, 255}},       {'p', {4, 5, 6, 255}},
    {'t', {10, 20, 30, 128}},    {'z', {0, 0, 0, 0}},
};

// The whole surface must read as `picture` through the palette.
testing::AssertionResult reads(SDL_Surface* surface, const Picture& picture, const Palette& palette = kLetters) {
    // A missing surface becomes an ordinary test failure here, before anything tries to render it.
    if (!surface) {
        return testing::AssertionFailure() << "no surface";
    }
    const Picture actual = test::render(surface, palette);
    // Comparing the pictures as a whole also covers the size, since a row too many or too few
    // makes them differ.
    if (actual == picture) {
        return testing::AssertionSuccess();
    }
    auto failure = testing::AssertionFailure() << "expected:\n";
    for (const auto& row : picture) failure << "  " << row << "\n";
    failure << "actual:\n";
    for (const auto& row : actual) failure << "  " << row << "\n";
    return failure;
}

TEST(ConvertWithAlpha, ChoosesAFormatWithAlphaAndKeepsPixels) {
    // A requested format that has alpha is taken as it is. One without is replaced: RGB888 and
    // BGR888 by the format with the same channel order plus alpha, RGB565 by ARGB8888.
    const struct {
        Uint32 source, requested, expected;
    } cases[] = {
        {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888},
        {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_ABGR8888},
        {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888},
        {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_ABGR8888},
        {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_ARGB8888},
        {SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_RGBA32},  // bytes R, G, B then A
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << test::format_name(c.source) << " to " << test::format_name(c.requested));
        // A source without alpha can't hold the translucent 't' or the clear 'z', so it gets a
        // picture of opaque letters. Those must come out with alpha 255, as the palette has it.
        const bool source_alpha = SDL_ISPIXELFORMAT_ALPHA(c.source);
        const Picture picture = source_alpha ? Picture{"abt", "zcd"} : Picture{"abc", "def"};
        auto source = test::from_picture(picture, kLetters, c.source);
        auto result = convert_with_alpha(source.get(), c.requested);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->format->format, c.expected);
        EXPECT_TRUE(reads(result.get(), picture));
    }
    EXPECT_FALSE(convert_with_alpha(nullptr));
}

TEST(ScaleNearest, PicksTheSourcePixelUnderEachTargetCentre) {
    // Target pixel x takes source pixel (2x + 1) * source width / (2 * target width), rounded
    // down. From 3 to 7 pixels, x = 1 gives 9 / 14 = 0 and x = 2 gives 15 / 14 = 1, hence
    // "aabbbcc". A centre right on a border takes the later pixel: from 4 to 2, x = 0 gives
    // exactly 1, so row and column 1 are used and 'f' comes first.
    const struct {
        Picture source;
        int w, h;
        Picture expected;
    } cases[] = {
        {{"at", "zd"}, 4, 4, {"aatt", "aatt", "zzdd", "zzdd"}},  // alpha kept
        {{"abcd", "efgh", "ijkl", "mnop"}, 2, 2, {"fh", "np"}},
        {{"abc"}, 7, 1, {"aabbbcc"}},
        {{"ab"}, 3, 5, {"abb", "abb", "abb", "abb", "abb"}},  // aspect not kept
        {{"abc", "def"}, 3, 2, {"abc", "def"}},
        {{"abc", "def"}, 1, 1, {"e"}},
    };
    for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << test::format_name(format) << " " << c.source[0] << " to " << c.w << "x" << c.h);
            auto source = test::from_picture(c.source, kLetters, format);
            auto scaled = scale_nearest(source.get(), c.w, c.h);
            ASSERT_TRUE(scaled);
            // The source has alpha already, so its format must be kept instead of being changed to
            // a fixed one.
            EXPECT_EQ(scaled->format->format, format);
            EXPECT_TRUE(reads(scaled.get(), c.expected));
        }
    }
}

TEST(ScaleNearest, OpaqueCopyOfASourceWithoutAlpha) {
    auto source = test::from_picture({"ab", "cd"}, kLetters, SDL_PIXELFORMAT_RGB888);
    auto scaled = scale_nearest(source.get(), 2, 4);
    ASSERT_TRUE(scaled);
    // Only the presence of alpha is asked for, not a certain format. The letters compared next
    // have alpha 255, so a result left transparent would fail.
    EXPECT_TRUE(SDL_ISPIXELFORMAT_ALPHA(scaled->format->format));
    EXPECT_TRUE(reads(scaled.get(), {"ab", "ab", "cd", "cd"}));
}

// A zero or negative side gives nothing, even when the other side is usable.
TEST(ScaleNearest, NothingForDegenerateSizes) {
    auto source = test::make_surface(4, 4);
    EXPECT_FALSE(scale_nearest(nullptr, 4, 4));
    EXPECT_FALSE(scale_nearest(source.get(), 0, 0));
    EXPECT_FALSE(scale_nearest(source.get(), 5, 0));
    EXPECT_FALSE(scale_nearest(source.get(), -3, 5));
    // Here the target size is fine, but the source has no pixel to pick from.
    auto empty = test::make_surface(0, 0);
    EXPECT_FALSE(scale_nearest(empty.get(), 4, 4));
}

TEST(Tint, MultipliesColourChannelsAndKeepsAlpha) {
    // Each channel becomes channel * colour / 255, with the fraction dropped. That makes 1 * 254 /
    // 255 = 0.996 into 0 and 254 * 254 / 255 = 253.004 into 253; rounding would turn the first
    // into 1. Fully transparent pixels are tinted like the rest.
    const struct {
        Rgba pixel;
        Rgb colour;
        Rgba expected;
    } cases[] = {
        {{255, 255, 255, 255}, {40, 40, 40}, {40, 40, 40, 255}},  // white becomes the pen colour
        {{255, 255, 255, 77}, {10, 200, 30}, {10, 200, 30, 77}},
        {{200, 100, 50, 77}, {128, 255, 0}, {100, 100, 0, 77}},  // 200 * 128 / 255 = 100.4
        {{1, 254, 255, 0}, {254, 254, 254}, {0, 253, 254, 0}},   // truncated
        {{12, 34, 56, 200}, {0, 0, 0}, {0, 0, 0, 200}},
        {{12, 34, 56, 200}, {255, 255, 255}, {12, 34, 56, 200}},
    };
    // Alpha sits in the top byte of the first two formats and in the lowest byte of RGBA8888, so a
    // tint that assumes one place for it would change the alpha or skip a colour.
    for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGBA8888}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << test::format_name(format) << " pixel " << testing::PrintToString(c.pixel));
            // Two pixels, so that a tint which stops after the first one is noticed.
            auto surface = test::make_surface(2, 1, format, c.pixel);
            tint(surface.get(), c.colour);
            EXPECT_EQ(test::pixel_at(surface.get(), 0, 0), c.expected);
            EXPECT_EQ(test::pixel_at(surface.get(), 1, 0), c.expected);
        }
    }
    // Passes by returning: a null surface is left alone.
    tint(nullptr, {1, 2, 3});
}

TEST(Tint, WorksOnASurfaceWithoutAlphaOrFourBytes) {
    // Three bytes a pixel make nine bytes of colour a row, so stepping four bytes at a time would
    // spill into the neighbouring pixels. White times a colour is that colour exactly, which keeps
    // the expected value free of rounding.
    auto surface = test::make_surface(3, 2, SDL_PIXELFORMAT_RGB24, {255, 255, 255, 255});
    tint(surface.get(), {40, 80, 120});
    EXPECT_TRUE(test::shows(surface.get(), {"111", "111"}, {{'1', {40, 80, 120, 255}}}));
}

TEST(RotateDegrees, QuarterTurnsPermutePixelsCounterClockwise) {
    const Picture wide{"abc", "def"};
    const Picture square{"abcd", "efgh", "ijkl", "mnop"};
    // A quarter turn swaps width and height: target pixel x, y comes from source pixel w - 1 - y,
    // x. For "abc", "def" at 90 degrees, target 0, 0 takes source 2, 0, which is 'c', and target
    // 1, 0 takes 'f'. Angles count modulo 360, so 450 equals 90 and -90 equals 270.
    const struct {
        // A reference, so the named pictures are shared between cases. The picture written in
        // place for the last case lives as long as the array, because brace initialisation of an
        // aggregate extends its lifetime.
        const Picture& source;
        int degrees;
        Picture expected;
    } cases[] = {
        {wide, 0, wide},
        {wide, 360, wide},
        {wide, -360, wide},
        {wide, 720, wide},
        {wide, 90, {"cf", "be", "ad"}},  // the top-right pixel goes to the top-left
        {wide, 450, {"cf", "be", "ad"}},
        {wide, 180, {"fed", "cba"}},
        {wide, 270, {"da", "eb", "fc"}},
        {wide, -90, {"da", "eb", "fc"}},
        {square, 90, {"dhlp", "cgko", "bfjn", "aeim"}},
        {{"at", "zd"}, 90, {"td", "az"}},
    };
    for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << test::format_name(format) << " " << c.source[0] << " by " << c.degrees);
            auto source = test::from_picture(c.source, kLetters, format);
            auto rotated = rotate_degrees(source.get(), c.degrees);
            ASSERT_TRUE(rotated);
            EXPECT_EQ(rotated->format->format, format);
            EXPECT_TRUE(reads(rotated.get(), c.expected));
        }
    }
}

TEST(RotateDegrees, OtherAnglesEnlargeWithTransparentCorners) {
    // The new size is the bounding box of the turned source, rounded up: width w * cos + h * sin,
    // height w * sin + h * cos, with both taken as positive. Even one degree enlarges 8x8, since
    // 7.999 + 0.140 = 8.14 needs 9 pixels.
    const struct {
        int w, h, degrees;
        int expected_w, expected_h;
        Uint32 format;
    } cases[] = {
        {8, 8, 45, 12, 12, SDL_PIXELFORMAT_ARGB8888},  // 8 * sqrt 2 = 11.3
        {8, 8, -45, 12, 12, SDL_PIXELFORMAT_ARGB8888},
        {10, 4, 30, 11, 9, SDL_PIXELFORMAT_ARGB8888},  // 8.66 + 2 by 5 + 3.46
        {8, 8, 1, 9, 9, SDL_PIXELFORMAT_ARGB8888},
        {8, 8, 45, 12, 12, SDL_PIXELFORMAT_RGB888},  // no alpha in the source
    };
    const Rgba colour{200, 100, 0, 255};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " by " << c.degrees);
        auto source = test::make_surface(c.w, c.h, c.format, colour);
        auto rotated = rotate_degrees(source.get(), c.degrees);
        ASSERT_TRUE(rotated);
        ASSERT_EQ(rotated->w, c.expected_w);
        ASSERT_EQ(rotated->h, c.expected_h);
        // Clear means all four channels zero. A transparent pixel that still carried the source
        // colour would count under `other` below and fail.
        const Rgba clear{0, 0, 0, 0};
        const int right = rotated->w - 1, bottom = rotated->h - 1;
        EXPECT_EQ(test::pixel_at(rotated.get(), 0, 0), clear);
        EXPECT_EQ(test::pixel_at(rotated.get(), right, 0), clear);
        EXPECT_EQ(test::pixel_at(rotated.get(), 0, bottom), clear);
        EXPECT_EQ(test::pixel_at(rotated.get(), right, bottom), clear);
        EXPECT_EQ(test::pixel_at(rotated.get(), right / 2, bottom / 2), colour);

        // No smoothing: only the source colour or full transparency, about the source's area.
        int opaque = 0, other = 0;
        for (int y = 0; y <= bottom; ++y) {
            for (int x = 0; x <= right; ++x) {
                const Rgba p = test::pixel_at(rotated.get(), x, y);
                opaque += p == colour;
                other += p != colour && p != clear;
            }
        }
        EXPECT_EQ(other, 0);
        // Picking the nearest pixel makes the count of coloured ones waver, so an eighth of the
        // source's area is allowed either way: 64 give or take 8 for 8x8, and 40 give or take 5
        // for 10x4.
        EXPECT_NEAR(opaque, c.w * c.h, c.w * c.h / 8);
    }
    EXPECT_FALSE(rotate_degrees(nullptr, 45));
}

TEST(FillOpaque, PaintsEveryPixelIncludingAlpha) {
    for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888}) {
        // Starts from half transparent and clear pixels as well as an opaque one, so a fill that
        // wrote the colours but left alpha alone would be caught.
        auto surface = test::from_picture({"tz", "za"}, kLetters, format);
        fill_opaque(surface.get(), {7, 8, 9});
        EXPECT_TRUE(test::shows(surface.get(), {"11", "11"}, {{'1', {7, 8, 9, 255}}})) << test::format_name(format);
    }
    fill_opaque(nullptr, {});
}

TEST(BlitCentred, PlacesTheStampAtCentreMinusHalfItsSize) {
    const int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    // The top-left corner is the centre minus half the size in whole numbers: 5x3 at 10, 10 starts
    // at 10 - 2, 10 - 1. An 8x8 stamp at 1, 2 starts at -3, -2, which leaves 5 by 6 pixels. At x
    // -4 it ends just before column 0, and at 24 it starts just past column 19. The extreme
    // centres would overflow an int when half the size is taken off.
    const struct {
        int w, h;
        SDL_Point centre;
        SDL_Rect expected;
    } cases[] = {
        {8, 8, {10, 10}, {6, 6, 8, 8}},                                    // the stamp of pen size 4
        {5, 3, {10, 10}, {8, 9, 5, 3}},                                    // halves rounded down
        {1, 1, {0, 0}, {0, 0, 1, 1}},       {8, 8, {1, 2}, {0, 0, 5, 6}},  // clipped at the top-left
        {8, 8, {18, 19}, {14, 15, 6, 5}},   {8, 8, {-4, 10}, {0, 0, 0, 0}},     {8, 8, {24, 10}, {0, 0, 0, 0}},
        {8, 8, {kMin, kMax}, {0, 0, 0, 0}}, {8, 8, {kMax, kMin}, {0, 0, 0, 0}},
    };
    const Rgba background{250, 250, 250, 255};
    const Rgba ink{10, 20, 30, 255};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.centre.x << ", " << c.centre.y);
        auto target = test::make_surface(20, 20, SDL_PIXELFORMAT_RGB888, background);
        auto stamp = test::make_surface(c.w, c.h, SDL_PIXELFORMAT_ARGB8888, ink);
        // The returned area is checked against the pixels that really changed, found by their ink
        // colour. With no overlap both must be the all-zero rectangle.
        EXPECT_EQ(blit_centred(stamp.get(), target.get(), c.centre), c.expected);
        EXPECT_EQ(test::bounding_box(target.get(), ink), c.expected);
    }
}

TEST(BlitCentred, BlendsByTheStampsAlpha) {
    // Transparent pixels leave the target as it was, opaque ones replace it.
    const Picture stamp_picture{
        "zzzaazzz", "zzzaazzz", "zzzaazzz", "aaaaaaaa", "aaaaaaaa", "zzzaazzz", "zzzaazzz", "zzzaazzz",
    };
    auto stamp = test::from_picture(stamp_picture, kLetters);
    auto target = test::make_surface(12, 12, SDL_PIXELFORMAT_RGB888, {0, 0, 255, 255});
    EXPECT_EQ(blit_centred(stamp.get(), target.get(), {6, 6}), (SDL_Rect{2, 2, 8, 8}));
    Picture expected = stamp_picture;
    // Turns the stamp's letters into the expected target: 'a' covers the blue, 'z' lets it
    // through.
    for (auto& row : expected) {
        for (auto& ch : row) ch = ch == 'a' ? '1' : '0';
    }
    // The comparison starts at 2, 2, where an 8x8 stamp centred on 6, 6 begins.
    EXPECT_TRUE(test::shows(target.get(), expected, {{'0', {0, 0, 255, 255}}, {'1', kLetters.at('a')}}, {2, 2}));

    // Half alpha mixes about halfway.
    auto half = test::make_surface(1, 1, SDL_PIXELFORMAT_ARGB8888, {255, 255, 255, 128});
    auto black = test::make_surface(1, 1, SDL_PIXELFORMAT_RGB888, {0, 0, 0, 255});
    blit_centred(half.get(), black.get(), {0, 0});
    const Rgba mixed = test::pixel_at(black.get(), 0, 0);
    EXPECT_NEAR(mixed.r, 128, 2);
    EXPECT_NEAR(mixed.g, 128, 2);
    EXPECT_NEAR(mixed.b, 128, 2);

    // With either surface missing nothing is painted, and the result says so with an empty area.
    EXPECT_TRUE(rect_empty(blit_centred(nullptr, target.get(), {1, 1})));
    EXPECT_TRUE(rect_empty(blit_centred(stamp.get(), nullptr, {1, 1})));
}

// The brush stamp as the canvas builds it: scale, tint, rotate, then stamp.
TEST(TexturePipeline, WhiteTextureStampsInThePenColour) {
    auto texture = test::make_surface(32, 32, SDL_PIXELFORMAT_ABGR8888, {255, 255, 255, 255});
    // Asks for a format without alpha, as a plain target surface would have, and relies on the
    // conversion to choose one with alpha instead. The result isn't checked at once: were it null,
    // `scale_nearest` would return null as well and the next assertion would stop the test.
    auto converted = convert_with_alpha(texture.get(), SDL_PIXELFORMAT_RGB888);
    auto scaled = scale_nearest(converted.get(), 8, 8);
    ASSERT_TRUE(scaled);
    // Tinting after scaling touches 64 pixels instead of 1024. White times 40 / 255 is exactly 40,
    // so the pen colour can be searched for unchanged at the end.
    tint(scaled.get(), {40, 40, 40});
    auto rotated = rotate_degrees(scaled.get(), 90);
    ASSERT_TRUE(rotated);
    auto target = test::make_surface(16, 16, SDL_PIXELFORMAT_RGB888, {255, 255, 255, 255});
    // The quarter turn keeps the stamp at 8x8, so it starts at 8 - 4 = 4 both ways. The target is
    // white, so the tinted colour found by the bounding box can only come from the stamp.
    EXPECT_EQ(blit_centred(rotated.get(), target.get(), {8, 8}), (SDL_Rect{4, 4, 8, 8}));
    EXPECT_EQ(test::bounding_box(target.get(), {40, 40, 40, 255}), (SDL_Rect{4, 4, 8, 8}));
}

}  // namespace
}  // namespace vorlapad
