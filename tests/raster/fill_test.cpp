/*
 * Checks that flood_fill recolours exactly the pixels joined to the seed through their four sides,
 * and that it returns the bounding rectangle of what it changed. Pictures are drawn as rows of the
 * digits 0, 1 and 2. One table of drawings runs through both the surface and the CellGrid
 * overload. Random mazes are then compared with a simple queue-based fill worked out on the digits
 * alone, and large striped or dotted patterns put a limit on the count that flood_fill reports
 * through its optional last argument.
 */
#include "pixels.h"

#include <queue>
#include <random>

namespace vorlapad {
namespace {

using test::Picture;

// 0 = the clicked colour, 1 = another colour, 2 = the fill colour.
const Rgb kClicked{255, 255, 255}, kOther{0, 0, 0}, kFill{200, 30, 30};
// Surfaces turn digits into colours through this table and cells through colour_of, so the two
// must keep the same meaning for a digit.
const test::Palette kPalette{{'0', test::opaque(kClicked)}, {'1', test::opaque(kOther)}, {'2', test::opaque(kFill)}};

// The drawings before and after must have the same size, because cells are compared as whole
// sequences.
struct FillCase {
    const char* name;
    Picture before;
    // x is the column and y the row, so {6, 2} in the comb is the right end of its bottom row. It
    // may lie off the picture, which must then stay as it was.
    SDL_Point seed;
    Picture after;
    // Position, then width and height. It bounds the changed pixels and may enclose others:
    // filling inside the ring changes columns 2 to 4 and rows 2 to 4, giving {2, 2, 3, 3}, though
    // the island at (3, 3) stays. All zeros stand for no change.
    SDL_Rect changed;
};

const FillCase kCases[] = {
    {"a hole of another colour and an island of the clicked one stay",
     {"0000000", "0111110", "0100010", "0101010", "0100010", "0111110", "0000000"},
     {0, 0},
     {"2222222", "2111112", "2100012", "2101012", "2100012", "2111112", "2222222"},
     {0, 0, 7, 7}},
    {"inside the ring only",
     {"0000000", "0111110", "0100010", "0101010", "0100010", "0111110", "0000000"},
     {2, 2},
     {"0000000", "0111110", "0122210", "0121210", "0122210", "0111110", "0000000"},
     {2, 2, 3, 3}},
    {"a diagonal gap is not crossed",
     {"0001111", "0001111", "0001111", "1110000", "1110000"},
     {0, 0},
     {"2221111", "2221111", "2221111", "1110000", "1110000"},
     {0, 0, 3, 3}},
    {"a region touching every edge",
     {"0000000", "0010100", "0110110", "0000000", "0101010"},
     {3, 3},
     {"2222222", "2212122", "2112112", "2222222", "2121212"},
     {0, 0, 7, 5}},
    {"a serpent that turns back up and down",
     {"0001000", "0101010", "0101010", "0101010", "0100010", "1111111", "0000000"},
     {0, 0},
     {"2221222", "2121212", "2121212", "2121212", "2122212", "1111111", "0000000"},
     {0, 0, 7, 5}},
    {"a comb reached from below, with teeth left of the seed's run",
     {"0101010", "0101010", "0000000"},
     {6, 2},
     {"2121212", "2121212", "2222222"},
     {0, 0, 7, 3}},
    {"clicking the fill colour changes nothing",
     {"2220000", "2210000", "1110000"},
     {0, 0},
     {"2220000", "2210000", "1110000"},
     {0, 0, 0, 0}},
    {"a seed off the picture changes nothing", {"000", "000"}, {3, 0}, {"000", "000"}, {0, 0, 0, 0}},
    {"a seed above the picture changes nothing", {"000", "000"}, {0, -1}, {"000", "000"}, {0, 0, 0, 0}},
};

// Any character but 0 and 1 counts as the fill colour, so drawings must hold just the three
// digits.
Rgb colour_of(char c) { return c == '0' ? kClicked : c == '1' ? kOther : kFill; }

// The first row sets the width: a picture needs at least one row, and no later row may be shorter
// than the first.
CellGrid grid_of(const Picture& picture) {
    CellGrid grid(int(picture[0].size()), int(picture.size()), {});
    for (int row = 0; row < grid.height; ++row)
        for (int column = 0; column < grid.width; ++column)
            grid.at(row, column) = colour_of(picture[std::size_t(row)][std::size_t(column)]);
    return grid;
}

TEST(FloodFill, FillsExactlyTheFourConnectedRegionOnSurfaces) {
    // The picture's own format, with and without a spare alpha byte, which must stay.
    for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888}) {
        for (const FillCase& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.name << " in " << test::format_name(format));
            // The fill works in place, so each case and format starts from a new surface.
            SurfacePtr surface = test::from_picture(c.before, kPalette, format);
            EXPECT_EQ(flood_fill(surface.get(), c.seed, kFill), c.changed);
            EXPECT_TRUE(test::shows(surface.get(), c.after, kPalette));
        }
    }
}

// Runs the same table on a CellGrid, so both overloads must agree on shapes, seeds off the picture
// and rectangles.
TEST(FloodFill, FillsExactlyTheFourConnectedRegionOnCells) {
    for (const FillCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CellGrid grid = grid_of(c.before);
        EXPECT_EQ(flood_fill(grid, c.seed, kFill), c.changed);
        const CellGrid expected = grid_of(c.after);
        EXPECT_TRUE(grid.cells == expected.cells);
    }
}

TEST(FloodFill, TheColourMustMatchExactly) {
    // One step off in a single channel is another colour.
    SurfacePtr surface = test::make_surface(4, 1, SDL_PIXELFORMAT_RGB888, test::opaque(kClicked));
    // The fill from column 0 must stop at this pixel and cover two columns. Column 3 has the
    // clicked colour again but lies behind it, so it must stay.
    test::set_pixel(surface.get(), 2, 0, {255, 254, 255, 255});
    EXPECT_EQ(flood_fill(surface.get(), {0, 0}, kFill), (SDL_Rect{0, 0, 2, 1}));
    EXPECT_EQ(test::rgb_at(surface.get(), 3, 0), kClicked);
}

// Random mazes of two colours against a plain breadth-first fill: the span
// fill's turns and leaks are where it can go wrong.
TEST(FloodFill, AgreesWithAPlainFillOnRandomMazes) {
    // A constant seed repeats the same mazes on each run. Plain remainders are used because the
    // standard fixes this generator's output but not that of its distributions.
    std::mt19937 random(26);
    for (int round = 0; round < 300; ++round) {
        const int w = 1 + int(random() % 17), h = 1 + int(random() % 13);
        Picture before(std::size_t(h), std::string(std::size_t(w), '0'));
        for (auto& row : before)
            for (char& c : row) c = random() % 100 < 40 ? '1' : '0';
        // The seed is inside the picture but may land on a 1, and then the fill must replace the
        // joined 1s. Braces draw x before y, which keeps the sequence fixed.
        const SDL_Point seed{int(random() % unsigned(w)), int(random() % unsigned(h))};

        // This copy is also the record of visited cells: a cell turned to 2 no longer equals the
        // target, so it enters the queue once at most. The maze itself holds no 2.
        Picture expected = before;
        const char target = before[std::size_t(seed.y)][std::size_t(seed.x)];
        std::queue<SDL_Point> open;
        open.push(seed);
        expected[std::size_t(seed.y)][std::size_t(seed.x)] = '2';
        while (!open.empty()) {
            const SDL_Point p = open.front();
            open.pop();
            for (SDL_Point d : {SDL_Point{1, 0}, SDL_Point{-1, 0}, SDL_Point{0, 1}, SDL_Point{0, -1}}) {
                const int x = p.x + d.x, y = p.y + d.y;
                // The bounds come first, since -1 cast to size_t would index far outside the
                // string.
                if (x < 0 || y < 0 || x >= w || y >= h || expected[std::size_t(y)][std::size_t(x)] != target) continue;
                expected[std::size_t(y)][std::size_t(x)] = '2';
                open.push({x, y});
            }
        }

        SurfacePtr surface = test::from_picture(before, kPalette, SDL_PIXELFORMAT_RGB888);
        const SDL_Rect changed = flood_fill(surface.get(), seed, kFill);
        ASSERT_TRUE(test::shows(surface.get(), expected, kPalette)) << "round " << round;
        // No pixel had the fill colour before, so the box around that colour is exactly the
        // changed area.
        ASSERT_EQ(changed, test::bounding_box(surface.get(), test::opaque(kFill))) << "round " << round;
    }
}

// Patterns that split every row into many runs: the runs waiting to be
// looked at stay about a row's worth, where a stack grew with the picture's
// area (a quarter of a run a pixel on the dotted one).
TEST(FloodFill, RunsWaitingStayAboutARowOnPatternsOfManyRuns) {
    constexpr int kWidth = 512, kHeight = 384;
    const struct {
        const char* what;
        // Lambdas without captures convert to this plain pointer. A pattern must leave (0, 0)
        // open, where the fill starts, and keep its open pixels connected, or the count below
        // cannot match.
        bool (*wall)(int x, int y);
    } patterns[] = {
        {"one colour", [](int, int) { return false; }},
        {"dots every other pixel and row", [](int x, int y) { return x % 2 == 1 && y % 2 == 1; }},
        {"dots every third pixel and row", [](int x, int y) { return x % 3 == 1 && y % 3 == 1; }},
        {"dashed rows", [](int x, int y) { return x % 2 == 1 && y % 2 == 0 && y > 0; }},
        {"serpent", [](int x, int y) { return x % 2 == 1 && ((x / 2) % 2 == 0 ? y < kHeight - 1 : y > 0); }},
    };
    for (const auto& pattern : patterns) {
        SCOPED_TRACE(pattern.what);
        SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888));
        ASSERT_TRUE(surface);
        fill_rect(surface.get(), SDL_Rect{0, 0, kWidth, kHeight}, kClicked);
        // Counts the open pixels while the walls are drawn; the fill must later reach this same
        // number.
        long long region = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (pattern.wall(x, y))
                    fill_rect(surface.get(), SDL_Rect{x, y, 1, 1}, kOther);
                else
                    ++region;
            }
        // Receives the largest number of runs that waited at one time.
        std::size_t most = 0;
        EXPECT_EQ(flood_fill(surface.get(), {0, 0}, kFill, &most), (SDL_Rect{0, 0, kWidth, kHeight}));
        long long filled = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) filled += test::rgb_at(surface.get(), x, y) == kFill;
        EXPECT_EQ(filled, region) << "every pixel of the region filled";
        // A quarter of a run a pixel would be 512 * 384 / 4 = 49152 on the dotted pattern; the
        // limit here is 512, one run for each pixel of a row.
        EXPECT_LE(most, std::size_t(kWidth)) << "runs waiting at once";
    }
}

}  // namespace
}  // namespace vorlapad
