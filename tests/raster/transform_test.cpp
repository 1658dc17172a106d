/*
 * Runs the turning, mirroring, canvas and scaling functions on tiny pictures written as rows of
 * letters and compares the outcome with rows worked out by hand. One palette ties both ends
 * together: from_picture or cells_of makes the input from letters, and render or picture_of reads
 * the result back into letters. Many tables drive an SDL surface and a cell grid with the same
 * expected rows, so the two kinds of picture must agree. Where bytes matter more than shapes,
 * seeded random surfaces are turned back to their start or averaged.
 */
#include "pixels.h"

#include "raster/transform.h"

#include <random>
#include <string>

namespace vorlapad {
namespace {

using test::Picture;
using test::Rgba;

// Letters a to l as distinct opaque colours, and '.' for a transparent new area.
test::Palette letters() {
    // All entries must differ in red, green or blue, because picture_of finds a letter by those
    // three alone.
    test::Palette palette;
    for (char c = 'a'; c <= 'l'; ++c) {
        const int i = c - 'a';
        // Red climbs by 20 a letter, so no two letters share a colour, and the extremes still fit
        // a byte: 'c' (i = 2) is 45, 216, 4 and 'l' (i = 11) is 225, 63, 121.
        palette[c] = {std::uint8_t(20 * i + 5), std::uint8_t(250 - 17 * i), std::uint8_t(i * i), 255};
    }
    palette['.'] = {0, 0, 0, 0};
    // Red 9 lies between the 5 of 'a' and the 25 of 'b', so the fill can't be mistaken for a
    // letter.
    palette['#'] = {9, 99, 199, 255};
    return palette;
}

// The width comes from the first row, so the picture needs at least one row and the others must be
// no shorter. A character outside the palette makes at() throw.
CellGrid cells_of(const Picture& picture) {
    const test::Palette palette = letters();
    CellGrid grid(int(picture[0].size()), int(picture.size()), {});
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x) {
            const Rgba c = palette.at(picture[std::size_t(y)][std::size_t(x)]);
            // Alpha is dropped here: a '.' would become a plain black cell, which picture_of can't
            // turn back into '.'.
            grid.at(y, x) = {c.r, c.g, c.b};
        }
    return grid;
}

// The inverse of cells_of, by searching the palette for each cell. A colour that no opaque entry
// has stays '?', so a blended or stray cell shows up as a mismatch in the compared rows.
Picture picture_of(const CellGrid& grid) {
    const test::Palette palette = letters();
    Picture out(std::size_t(grid.height), std::string(std::size_t(grid.width), '?'));
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x)
            for (const auto& [ch, c] : palette)
                if (c.a == 255 && grid.at(y, x) == Rgb{c.r, c.g, c.b}) out[std::size_t(y)][std::size_t(x)] = ch;
    return out;
}

// Fills a surface with whole random 32-bit values, so the format must have four bytes a pixel. In
// a format without alpha the unused byte is random too, and a byte comparison then covers it as
// well. The same seed gives the same picture on every run.
SurfacePtr random_surface(int w, int h, Uint32 format, unsigned seed) {
    auto s = test::make_surface(w, h, format);
    std::mt19937 random(seed);
    SurfaceLock lock(s.get());
    for (int y = 0; y < h; ++y) {
        // The pitch counts bytes and may exceed 4 * w, so the row is found with byte arithmetic
        // before the cast.
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) row[x] = Uint32(random());
    }
    return s;
}

// The round-trip tests walk this list; a turn left out of it isn't covered by them.
const Turn kTurns[] = {Turn::Left90, Turn::Right90, Turn::Half, Turn::FlipHorizontal, Turn::FlipVertical};

// Labels for failure messages only. The switch has no default, so a compiler that warns about
// unhandled enumerators can point at a new one; '?' covers values outside the enumeration.
const char* turn_name(Turn turn) {
    switch (turn) {
        case Turn::Left90:
            return "left";
        case Turn::Right90:
            return "right";
        case Turn::Half:
            return "half";
        case Turn::FlipHorizontal:
            return "flip horizontally";
        case Turn::FlipVertical:
            return "flip vertically";
    }
    return "?";
}

// For quarter turns the expected picture has width and height swapped. Right90 reads the columns
// from the bottom up: in "abc", "def" the first column gives the first new row, "da". Left90
// starts with the last column, read downwards: "cf".
struct TurnCase {
    Picture before;
    Turn turn;
    Picture after;
};

// An odd and an even picture, every turn.
const TurnCase kTurnCases[] = {
    {{"abc", "def"}, Turn::Right90, {"da", "eb", "fc"}},
    {{"abc", "def"}, Turn::Left90, {"cf", "be", "ad"}},
    {{"abc", "def"}, Turn::Half, {"fed", "cba"}},
    {{"abc", "def"}, Turn::FlipHorizontal, {"cba", "fed"}},
    {{"abc", "def"}, Turn::FlipVertical, {"def", "abc"}},
    {{"ab", "cd", "ef", "gh"}, Turn::Right90, {"geca", "hfdb"}},
    {{"ab", "cd", "ef", "gh"}, Turn::Left90, {"bdfh", "aceg"}},
    {{"ab", "cd", "ef", "gh"}, Turn::Half, {"hg", "fe", "dc", "ba"}},
    {{"ab", "cd", "ef", "gh"}, Turn::FlipHorizontal, {"ba", "dc", "fe", "hg"}},
    {{"ab", "cd", "ef", "gh"}, Turn::FlipVertical, {"gh", "ef", "cd", "ab"}},
    {{"a"}, Turn::Right90, {"a"}},
    {{"abcde"}, Turn::Right90, {"a", "b", "c", "d", "e"}},
    {{"abcde"}, Turn::Left90, {"e", "d", "c", "b", "a"}},
};

// The parameter is the SDL pixel format, so each test below runs once per format listed in the
// instantiation.
class Turned : public testing::TestWithParam<Uint32> {};

// Goes through the table twice per case, as a surface in the tested format and as cells, against
// the same expected rows.
TEST_P(Turned, PicturesAndCellsTurnPixelForPixel) {
    const auto palette = letters();
    for (const TurnCase& c : kTurnCases) {
        SCOPED_TRACE(testing::Message() << c.before[0] << "... " << turn_name(c.turn));
        auto source = test::from_picture(c.before, palette, GetParam());
        auto result = turned(source.get(), c.turn);
        ASSERT_TRUE(result) << result.error();
        // The picture must keep its pixel format, which the letters alone wouldn't reveal.
        EXPECT_EQ(result.value()->format->format, GetParam());
        EXPECT_TRUE(test::same_rows(c.after, test::render(result.value().get(), palette)));

        auto cells = turned(cells_of(c.before), c.turn);
        ASSERT_TRUE(cells) << cells.error();
        EXPECT_TRUE(test::same_rows(c.after, picture_of(cells.value())));
    }
}

// Four quarter turns either way, two half turns and two flips of the same
// kind give back the very bytes, on pictures whose rows are padded or not,
// larger than the tiles the quarter turns go through.
TEST_P(Turned, RepeatedTurnsComeBackToTheSameBytes) {
    for (const auto& [w, h] : {std::pair{7, 5}, {8, 6}, {130, 67}, {1, 9}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        // The seeds are 35, 48, 8710 and 9, so each size gets its own content and a failure can be
        // repeated.
        auto source = random_surface(w, h, GetParam(), unsigned(w * h));
        for (Turn turn : kTurns) {
            SCOPED_TRACE(turn_name(turn));
            // A quarter turn needs four rounds to reach the start again; a half turn or a flip
            // undoes itself in two.
            const int times = turn == Turn::Left90 || turn == Turn::Right90 ? 4 : 2;
            SurfacePtr current;
            for (int i = 0; i < times; ++i) {
                // The first round reads the source and later ones the previous result, so errors
                // add up over the rounds instead of being hidden by a fresh start.
                auto next = turned(current ? current.get() : source.get(), turn);
                ASSERT_TRUE(next) << next.error();
                // Without this, a function that merely copied its input would pass. The last round
                // is left out because it must equal the source, and so are pictures one pixel wide
                // or high: flipping a 1 x 9 column horizontally changes nothing.
                if (w > 1 && h > 1 && i + 1 < times) {
                    EXPECT_NE(test::all_bytes(next.value().get()), test::all_bytes(source.get()));
                }
                // Replaces the previous picture only after the next one has been made from it;
                // turned() reads from current until then.
                current = std::move(next).value();
            }
            EXPECT_EQ(test::all_bytes(current.get()), test::all_bytes(source.get()));
        }
        // Four equal quarter turns come back whichever way they go. Only a right turn followed by
        // a left one shows that the two directions are opposite.
        auto right = turned(source.get(), Turn::Right90);
        auto back = turned(right.value().get(), Turn::Left90);
        EXPECT_EQ(test::all_bytes(back.value().get()), test::all_bytes(source.get()));
    }
}

// Test names may hold only letters, digits and underscores. The substr(16) cuts off
// "SDL_PIXELFORMAT_", which is 16 characters long, and leaves the short format name.
INSTANTIATE_TEST_SUITE_P(Formats, Turned, testing::Values(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888),
                         [](const auto& info) { return std::string(test::format_name(info.param)).substr(16); });

TEST(TurnedCells, FourQuarterTurnsAndTwoFlipsAreIdentity) {
    CellGrid grid(5, 3, {});
    // Red is the index, 0 to 14, so each of the 15 cells is unique and a single misplaced one is
    // noticed. The greatest green is 14 * 7 = 98, within a byte.
    for (std::size_t i = 0; i < grid.cells.size(); ++i) grid.cells[i] = {std::uint8_t(i), std::uint8_t(i * 7), 3};
    for (Turn turn : kTurns) {
        SCOPED_TRACE(turn_name(turn));
        const int times = turn == Turn::Left90 || turn == Turn::Right90 ? 4 : 2;
        CellGrid current = grid;
        for (int i = 0; i < times; ++i) current = turned(current, turn).value();
        // The cell list alone can't tell 5 x 3 from 3 x 5, so the width is compared too.
        EXPECT_EQ(current.width, grid.width);
        EXPECT_TRUE(current.cells == grid.cells);
    }
}

TEST(TurnedArea, TakesTheAreaClippedToThePicture) {
    const auto palette = letters();
    auto source = test::from_picture({"abcd", "efgh", "ijkl"}, palette);
    // The area holds "bc" over "fg"; turned right, its first column read upwards gives "fb" and
    // its second "gc".
    auto inner = turned(source.get(), SDL_Rect{1, 0, 2, 2}, Turn::Right90);
    ASSERT_TRUE(inner);
    EXPECT_TRUE(test::same_rows({"fb", "gc"}, test::render(inner.value().get(), palette)));
    // Only columns 2 and 3 and rows 1 and 2 exist of the 10 x 10 asked for. The flip therefore
    // works on "gh" over "kl", and the result is 2 x 2, not 10 x 10.
    auto clipped = turned(source.get(), SDL_Rect{2, 1, 10, 10}, Turn::FlipHorizontal);
    ASSERT_TRUE(clipped);
    EXPECT_TRUE(test::same_rows({"hg", "lk"}, test::render(clipped.value().get(), palette)));
    // Column 4 is one past the last, so nothing is left after clipping. That is an error rather
    // than an empty picture, as are a null surface and a format with two bytes a pixel below.
    EXPECT_FALSE(turned(source.get(), SDL_Rect{4, 0, 2, 2}, Turn::Half));
    EXPECT_FALSE(turned(nullptr, Turn::Half));
    auto rgb565 = test::make_surface(3, 3, SDL_PIXELFORMAT_RGB565);
    EXPECT_FALSE(turned(rgb565.get(), Turn::Half));
}

TEST(Mirror, MirrorsTheAreaWhereItLiesAndNothingElse) {
    const auto palette = letters();
    const Picture before = {"abcd", "efgh", "ijkl"};
    const struct {
        SDL_Rect area;
        Mirror how;
        // The asked area clipped to the picture, which mirror() must return; all zeros when they
        // don't meet. For {2, -5, 9, 7} rows -5 to 1 shrink to 0 and 1, and columns 2 to 10 to 2
        // and 3. The mirror axis is the middle of this clipped part, so "cd" and "gh" trade
        // places.
        SDL_Rect changed;
        Picture after;
    } cases[] = {
        {{0, 0, 4, 3}, Mirror::Horizontal, {0, 0, 4, 3}, {"dcba", "hgfe", "lkji"}},
        {{0, 0, 4, 3}, Mirror::Vertical, {0, 0, 4, 3}, {"ijkl", "efgh", "abcd"}},
        {{0, 0, 4, 3}, Mirror::Both, {0, 0, 4, 3}, {"lkji", "hgfe", "dcba"}},
        {{1, 1, 3, 2}, Mirror::Horizontal, {1, 1, 3, 2}, {"abcd", "ehgf", "ilkj"}},
        {{1, 0, 2, 2}, Mirror::Both, {1, 0, 2, 2}, {"agfd", "ecbh", "ijkl"}},
        {{2, -5, 9, 7}, Mirror::Vertical, {2, 0, 2, 2}, {"abgh", "efcd", "ijkl"}},
        {{5, 0, 2, 2}, Mirror::Horizontal, {0, 0, 0, 0}, before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.x << "," << c.area.y << " " << c.area.w << "x" << c.area.h);
        // mirror() writes into the picture it is given, so each case starts from a new surface
        // and, below, a new grid.
        auto surface = test::from_picture(before, palette, SDL_PIXELFORMAT_RGB888);
        EXPECT_EQ(mirror(surface.get(), c.area, c.how), c.changed);
        EXPECT_TRUE(test::same_rows(c.after, test::render(surface.get(), palette)));

        CellGrid grid = cells_of(before);
        EXPECT_EQ(mirror(grid, c.area, c.how), c.changed);
        EXPECT_TRUE(test::same_rows(c.after, picture_of(grid)));
    }
}

// A part turned where it lies: an oblong's quarter turn leaves the fill
// where it no longer reaches and is cut at the edges; '#' is the fill.
TEST(TurnInPlace, TurnsThePartAboutItsCentreFillsWhatItLeftAndClips) {
    const auto palette = letters();
    const Picture before = {"abcd", "efgh", "ijkl"};
    const struct {
        const char* name;
        // Clipped to the picture before it is turned: {2, -1, 5, 3} leaves 2 x 2 pixels, and the
        // flip swaps "cd" to "dc" within those.
        SDL_Rect area;
        Turn turn;
        // Covers both the place left and the place taken, cut at the edges, since both need
        // redrawing. In the first case 2 x 3 at (1, 0) becomes 3 x 2 at (1, 0), and together they
        // span {1, 0, 3, 3}.
        SDL_Rect changed;
        Picture after;
    } cases[] = {
        // 2 × 3 becomes 3 × 2; the odd difference rounds toward zero.
        {"odd oblong right", {1, 0, 2, 3}, Turn::Right90, {1, 0, 3, 3}, {"ajfb", "ekgc", "i##l"}},
        // 4 × 3 becomes 3 × 4, its last row past the bottom edge.
        {"whole picture left", {0, 0, 4, 3}, Turn::Left90, {0, 0, 4, 3}, {"dhl#", "cgk#", "bfj#"}},
        // 4 × 2 becomes 2 × 4 one pixel higher: cut at the top and the bottom.
        {"even oblong right at the edges", {0, 1, 4, 2}, Turn::Right90, {0, 0, 4, 3}, {"aied", "#jf#", "#kg#"}},
        {"square left in the corner", {2, 1, 2, 2}, Turn::Left90, {2, 1, 2, 2}, {"abcd", "efhl", "ijgk"}},
        {"half", {1, 1, 3, 2}, Turn::Half, {1, 1, 3, 2}, {"abcd", "elkj", "ihgf"}},
        {"flip clipped", {2, -1, 5, 3}, Turn::FlipHorizontal, {2, 0, 2, 2}, {"abdc", "efhg", "ijkl"}},
        {"flip vertically", {0, 0, 1, 3}, Turn::FlipVertical, {0, 0, 1, 3}, {"ibcd", "efgh", "ajkl"}},
        {"off the picture", {9, 9, 2, 2}, Turn::Left90, {0, 0, 0, 0}, before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A transparent picture's fill is transparent: '.' where '#' is expected.
        for (const bool alpha : {false, true}) {
            // A copy, because the other pass and the cell check below still need the rows with
            // '#'.
            Picture after = c.after;
            if (alpha)
                for (std::string& row : after) std::replace(row.begin(), row.end(), '#', '.');
            auto surface =
                test::from_picture(before, palette, alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888);
            // The colour and its alpha go in as separate arguments: the transparent fill is 0, 0,
            // 0 with alpha 0, the opaque one has alpha 255.
            const Rgba fill = palette.at(alpha ? '.' : '#');
            const Result<SDL_Rect> changed =
                turn_in_place(surface.get(), c.area, c.turn, Rgb{fill.r, fill.g, fill.b}, fill.a);
            ASSERT_TRUE(changed) << changed.error();
            EXPECT_EQ(changed.value(), c.changed);
            EXPECT_TRUE(test::same_rows(after, test::render(surface.get(), palette))) << (alpha ? "ARGB" : "RGB");
        }
        // Cells carry no alpha, so the grid is checked once, with the opaque fill and the
        // unaltered expected rows.
        CellGrid grid = cells_of(before);
        const Rgba fill = palette.at('#');
        const Result<SDL_Rect> changed = turn_in_place(grid, c.area, c.turn, Cell{fill.r, fill.g, fill.b});
        ASSERT_TRUE(changed) << changed.error();
        EXPECT_EQ(changed.value(), c.changed);
        EXPECT_TRUE(test::same_rows(c.after, picture_of(grid))) << "cells";
    }
}

// Turning left and then right must restore the exact rectangle, or a part turned to and fro would
// creep across the picture. Sizes 1 to 5 cover every mix of odd and even sides, with unit 3 for
// places that have to stay on a coarser raster.
TEST(TurnInPlace, TheReverseTurnGivesThePlaceBack) {
    for (const int unit : {1, 3})
        for (int w = 1; w <= 5; ++w)
            for (int h = 1; h <= 5; ++h) {
                const SDL_Rect area{7 * unit, 2 * unit, w * unit, h * unit};
                const SDL_Rect left = turned_place(area, Turn::Left90, unit);
                EXPECT_EQ(left.w, area.h);
                EXPECT_EQ(left.h, area.w);
                EXPECT_EQ(left.x % unit, 0) << "whole units";
                // Twice the centre is compared, so halves stay whole numbers; being off by one
                // unit here means half a unit in truth. With unit 1, a 2 x 3 area at x = 7 becomes
                // 3 wide at x = 7: 2 * 7 + 3 = 17 against 2 * 7 + 2 = 16.
                EXPECT_LE(std::abs(2 * left.x + left.w - (2 * area.x + area.w)), unit) << "the centre stays";
                // This depends on rounding toward zero, where (2 - 3) / 2 and (3 - 2) / 2 are both
                // 0. Rounding down would give -1 one way and 0 back, a shift of one pixel per
                // round trip.
                EXPECT_EQ(turned_place(left, Turn::Right90, unit), area);
                EXPECT_EQ(turned_place(area, Turn::Half, unit), area);
            }
}

// 2 x 2 onto 4 x 3 (grows) and 3 x 3 onto 2 x 2 (cut), by every anchor.
TEST(ResizeCanvas, EachAnchorPlacesTheOldPicture) {
    const auto palette = letters();
    // The old picture's offset is 0, half the difference or the whole difference in size, by
    // anchor. Growing 2 x 2 to 4 x 3 centred gives (4 - 2) / 2 = 1 across and (3 - 2) / 2 = 0
    // down. Cutting 3 to 2 gives -1 / 2 = 0, so Centre keeps the same top left part as TopLeft,
    // while Right and Bottom use -1.
    const struct {
        Anchor anchor;
        Picture grown;
        Picture cut;
    } cases[] = {
        {Anchor::TopLeft, {"ab##", "cd##", "####"}, {"ab", "de"}},
        {Anchor::Top, {"#ab#", "#cd#", "####"}, {"ab", "de"}},
        {Anchor::TopRight, {"##ab", "##cd", "####"}, {"bc", "ef"}},
        {Anchor::Left, {"ab##", "cd##", "####"}, {"ab", "de"}},
        {Anchor::Centre, {"#ab#", "#cd#", "####"}, {"ab", "de"}},
        {Anchor::Right, {"##ab", "##cd", "####"}, {"bc", "ef"}},
        {Anchor::BottomLeft, {"####", "ab##", "cd##"}, {"de", "gh"}},
        {Anchor::Bottom, {"####", "#ab#", "#cd#"}, {"de", "gh"}},
        {Anchor::BottomRight, {"####", "##ab", "##cd"}, {"ef", "hi"}},
    };
    const Rgba fill = palette.at('#');
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.anchor));
        auto small = test::from_picture({"ab", "cd"}, palette, SDL_PIXELFORMAT_RGB888);
        auto grown = resize_canvas(small.get(), 4, 3, c.anchor, {fill.r, fill.g, fill.b});
        ASSERT_TRUE(grown) << grown.error();
        EXPECT_TRUE(test::same_rows(c.grown, test::render(grown.value().get(), palette)));
        auto large = test::from_picture({"abc", "def", "ghi"}, palette, SDL_PIXELFORMAT_RGB888);
        auto cut = resize_canvas(large.get(), 2, 2, c.anchor, {fill.r, fill.g, fill.b});
        ASSERT_TRUE(cut) << cut.error();
        EXPECT_TRUE(test::same_rows(c.cut, test::render(cut.value().get(), palette)));

        auto grown_cells = resize_canvas(cells_of({"ab", "cd"}), 4, 3, c.anchor, {fill.r, fill.g, fill.b});
        ASSERT_TRUE(grown_cells);
        EXPECT_TRUE(test::same_rows(c.grown, picture_of(grown_cells.value())));
        // A cut leaves no new area, so the fill passed here can't appear in the result.
        auto cut_cells = resize_canvas(cells_of({"abc", "def", "ghi"}), 2, 2, c.anchor, {});
        ASSERT_TRUE(cut_cells);
        EXPECT_TRUE(test::same_rows(c.cut, picture_of(cut_cells.value())));
    }
}

TEST(ResizeCanvas, NewAreaMayBeTransparentAndTheSizeIsChecked) {
    const auto palette = letters();
    auto source = test::from_picture({"ab"}, palette);
    // Trailing argument 0 is the fill's alpha. The picture moves by 3 - 2 = 1 column and 2 - 1 = 1
    // row, and what it doesn't cover reads as '.'.
    auto wider = resize_canvas(source.get(), 3, 2, Anchor::BottomRight, {0, 0, 0}, 0);
    ASSERT_TRUE(wider);
    EXPECT_TRUE(test::same_rows({"...", ".ab"}, test::render(wider.value().get(), palette)));

    // Two limits apply: a side of at most 16384 and an area of at most 16384 * 4096 = 67,108,864
    // pixels. 8192 x 8193 keeps both sides but has 8192 pixels too many. Zero and negative sides
    // are refused as well.
    const struct {
        int w, h;
        bool fits;
    } sizes[] = {{16384, 4096, true}, {16385, 1, false}, {1, 16385, false}, {16384, 4097, false},
                 {8192, 8193, false}, {0, 5, false},     {5, -1, false},    {1, 1, true}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        EXPECT_EQ(bool(resize_canvas(source.get(), s.w, s.h, Anchor::TopLeft, {})), s.fits);
        if (!s.fits) {
            auto refused = resize_canvas(source.get(), s.w, s.h, Anchor::TopLeft, {});
            ASSERT_FALSE(refused);
            // The message has to name the refused size, such as "16385 × 1", with the
            // multiplication sign and a space on either side.
            EXPECT_NE(refused.error().find(std::to_string(s.w) + " × " + std::to_string(s.h)), std::string::npos)
                << refused.error();
            // Cell grids and scaling must refuse the same sizes as the canvas does.
            EXPECT_FALSE(resize_canvas(CellGrid(2, 2, {}), s.w, s.h, Anchor::TopLeft, {}));
            EXPECT_FALSE(scale_picture(source.get(), s.w, s.h, Scaling::Smooth));
        }
    }
}

TEST(ScaleNearest, WholeFactorsRepeatOrPickPixelsExactly) {
    const auto palette = letters();
    const Picture before = {"abc", "def"};
    // Each new pixel takes the old one under its centre, (x + 0.5) * old / new rounded down. From
    // 3 columns to 1 that is 1.5, so column 1, 'b'; from 3 to 9, new column 4 lands on 4.5 * 3 / 9
    // = 1.5, again 'b'.
    const struct {
        int w, h;
        Picture after;
    } cases[] = {
        {6, 4, {"aabbcc", "aabbcc", "ddeeff", "ddeeff"}},
        {9, 2, {"aaabbbccc", "dddeeefff"}},
        {3, 6, {"abc", "abc", "abc", "def", "def", "def"}},
        {3, 1, {"def"}},  // the centre of the one row lies on the boundary: the lower row
        {1, 2, {"b", "e"}},
        {3, 2, before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        auto source = test::from_picture(before, palette, SDL_PIXELFORMAT_RGB888);
        auto scaled = scale_picture(source.get(), c.w, c.h, Scaling::Nearest);
        ASSERT_TRUE(scaled) << scaled.error();
        EXPECT_TRUE(test::same_rows(c.after, test::render(scaled.value().get(), palette)));
        auto cells = scale_cells(cells_of(before), c.w, c.h, Scaling::Nearest);
        ASSERT_TRUE(cells);
        EXPECT_TRUE(test::same_rows(c.after, picture_of(cells.value())));
    }
}

// Halving averages each 2 x 2 block, every channel (alpha too) rounded half up.
TEST(ScaleSmooth, HalvingAveragesEachBlock) {
    // Random content reaches all remainders and alpha values; the expected pixels are computed
    // independently below.
    auto source = random_surface(10, 6, SDL_PIXELFORMAT_ARGB8888, 7);
    auto half = scale_picture(source.get(), 5, 3, Scaling::Smooth);
    ASSERT_TRUE(half) << half.error();
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const Rgba p[4] = {
                test::pixel_at(source.get(), 2 * x, 2 * y), test::pixel_at(source.get(), 2 * x + 1, 2 * y),
                test::pixel_at(source.get(), 2 * x, 2 * y + 1), test::pixel_at(source.get(), 2 * x + 1, 2 * y + 1)};
            // Takes a pointer to the channel, so one formula serves all four. The bytes are summed
            // as int, at most 4 * 255 + 2 = 1022, so nothing wraps, and the 2 added before
            // dividing makes halves round up.
            const auto mean = [&](std::uint8_t Rgba::*channel) {
                return std::uint8_t((p[0].*channel + p[1].*channel + p[2].*channel + p[3].*channel + 2) / 4);
            };
            // Colour isn't weighted by alpha: a transparent pixel counts as much toward red, green
            // and blue as an opaque one.
            const Rgba expected{mean(&Rgba::r), mean(&Rgba::g), mean(&Rgba::b), mean(&Rgba::a)};
            EXPECT_EQ(test::pixel_at(half.value().get(), x, y), expected) << "at " << x << ", " << y;
        }
    }

    CellGrid grid(2, 2, {});
    // Worked by hand: red is (765 + 2) / 4 = 191, green (2 + 2) / 4 = 1, where the exact mean is
    // one half, and blue (60 + 2) / 4 = 15.
    grid.cells = {{0, 0, 0}, {255, 1, 10}, {255, 0, 20}, {255, 1, 30}};
    auto one = scale_cells(grid, 1, 1, Scaling::Smooth);
    ASSERT_TRUE(one);
    EXPECT_EQ(one.value().at(0, 0), (Rgb{191, 1, 15}));
}

TEST(ScaleSmooth, EnlargingBlendsNeighboursAndKeepsTheEdges) {
    const Rgba black{0, 0, 0, 255}, white{255, 255, 255, 255};
    auto pair = test::make_surface(2, 1, SDL_PIXELFORMAT_RGB888, black);
    test::set_pixel(pair.get(), 1, 0, white);
    // Centres at -0.25 (the edge), 0.25, 0.75 and 1.25 (the edge) of the gap between the two.
    const std::uint8_t expected[] = {0, 64, 191, 255};
    auto wide = scale_picture(pair.get(), 4, 3, Scaling::Smooth);
    ASSERT_TRUE(wide) << wide.error();
    // The source has a single row, so all three new rows must be alike.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(test::pixel_at(wide.value().get(), x, y), (Rgba{expected[x], expected[x], expected[x], 255}))
                << x << ", " << y;

    // The weights of every new pixel add up to one, at any ratio either way.
    const Rgba colour{200, 101, 7, 255};
    // A plain picture must stay plain, whatever the ratio. The pairs mix growing and shrinking,
    // also in one call: 4 x 1 to 2 x 3 shrinks across and grows down.
    for (const auto& [from_w, from_h, to_w, to_h] :
         {std::tuple{1, 1, 5, 3}, {3, 3, 7, 5}, {7, 5, 3, 2}, {4, 1, 2, 3}, {13, 11, 12, 29}, {100, 3, 7, 1}}) {
        SCOPED_TRACE(testing::Message() << from_w << "x" << from_h << " to " << to_w << "x" << to_h);
        auto plain = test::make_surface(from_w, from_h, SDL_PIXELFORMAT_ARGB8888, colour);
        auto scaled = scale_picture(plain.get(), to_w, to_h, Scaling::Smooth);
        ASSERT_TRUE(scaled) << scaled.error();
        // The box encloses the pixels of exactly this colour, so rounding that turned 200 into 199
        // along an edge would make it smaller than the picture.
        EXPECT_EQ(test::bounding_box(scaled.value().get(), colour), (SDL_Rect{0, 0, to_w, to_h}));
    }
}

TEST(ScaleSmooth, NeedsEightBitChannels) {
    // RGB565 packs its channels into five or six bits, so smooth scaling must return an error
    // rather than read them as bytes.
    auto rgb565 = test::make_surface(4, 4, SDL_PIXELFORMAT_RGB565);
    EXPECT_FALSE(scale_picture(rgb565.get(), 2, 2, Scaling::Smooth));
    EXPECT_FALSE(scale_picture(nullptr, 2, 2, Scaling::Nearest));
    // The asked size 2 x 2 is acceptable in itself; it is the default-made grid that is refused as
    // a source.
    EXPECT_FALSE(scale_cells(CellGrid{}, 2, 2, Scaling::Nearest));
}

}  // namespace
}  // namespace vorlapad
