/*
 * Draws rectangles and ellipses and checks which pixels they take. Small shapes are compared with
 * pictures typed out by hand; larger ranges of sizes are checked by properties such as symmetry,
 * connectedness and exact bounds. The same shape is asked for in several forms: painted on a
 * surface, painted on a cell grid, as horizontal runs, as bands and as covering rectangles. The
 * runs from `shape_spans` are the reference that bands and covering rectangles are held against,
 * while surface and grid are held against the pictures and each other.
 */
#include "pixels.h"

#include "raster/shapes.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace vorlapad {
namespace {

using test::Picture;

const Rgb kPen{255, 0, 0};
// The '.' colour is the same blue that the cell grids below are filled with, so surface and grid
// start from the same background.
const test::Palette kPalette{{'.', {0, 0, 255, 255}}, {'#', test::opaque(kPen)}};

// The shape drawn on a surface just larger than its box, with the box's
// corners given as `a` and `b` (relative to the box's top-left).
Picture drawn(Shape shape, SDL_Point a, SDL_Point b, int pen, bool filled, SDL_Rect* changed = nullptr) {
    // Both corners belong to the box, hence the + 1: corners 0 and 4 give a width of 5. The
    // surface gets two more pixels each way and the corners move by one, which leaves a one-pixel
    // margin where paint outside the box would show up.
    const int w = std::abs(b.x - a.x) + 1, h = std::abs(b.y - a.y) + 1;
    auto surface = test::make_surface(w + 2, h + 2, SDL_PIXELFORMAT_RGB888, kPalette.at('.'));
    const SDL_Rect painted =
        draw_shape(surface.get(), shape, {a.x + 1, a.y + 1}, {b.x + 1, b.y + 1}, pen, filled, kPen);
    if (changed) *changed = painted;
    return test::render(surface.get(), kPalette);
}

// The same picture with the surrounding margin added.
Picture framed(const Picture& box) {
    Picture out;
    // Takes the width from the first row, so the box needs at least one row, with all rows equally
    // long.
    const std::string edge(box[0].size() + 2, '.');
    out.push_back(edge);
    for (const auto& row : box) out.push_back("." + row + ".");
    out.push_back(edge);
    return out;
}

// One drawing and its expected pixels. `box` has `h` rows of `w` characters without the margin,
// since the cell grid is compared with it directly and the surface only after `framed`.
struct ShapeCase {
    const char* name;
    Shape shape;
    int w, h, pen;
    bool filled;
    Picture box;
};

// A pen grows inwards from the edge, so a hole is left only while twice the pen is less than both
// sides. With pen 4, a 10x9 rectangle keeps a hole of 10 - 8 = 2 by 9 - 8 = 1 pixels, an 11x10 one
// keeps 3 by 2, and an 8x8 one keeps none.
const ShapeCase kShapes[] = {
    {"rectangle 1x1", Shape::Rectangle, 1, 1, 1, false, {"#"}},
    {"rectangle 1x4", Shape::Rectangle, 1, 4, 1, false, {"#", "#", "#", "#"}},
    {"rectangle 4x1", Shape::Rectangle, 4, 1, 4, false, {"####"}},
    {"rectangle 2x2", Shape::Rectangle, 2, 2, 1, false, {"##", "##"}},
    {"rectangle 5x4", Shape::Rectangle, 5, 4, 1, false, {"#####", "#...#", "#...#", "#####"}},
    {"rectangle 4x3 filled", Shape::Rectangle, 4, 3, 1, true, {"####", "####", "####"}},
    {"rectangle 10x9 pen 4",
     Shape::Rectangle,
     10,
     9,
     4,
     false,
     {"##########", "##########", "##########", "##########", "####..####", "##########", "##########", "##########",
      "##########"}},
    {"rectangle 11x10 pen 4",
     Shape::Rectangle,
     11,
     10,
     4,
     false,
     {"###########", "###########", "###########", "###########", "####...####", "####...####", "###########",
      "###########", "###########", "###########"}},
    {"rectangle 8x8 pen 4 is filled",
     Shape::Rectangle,
     8,
     8,
     4,
     false,
     {"########", "########", "########", "########", "########", "########", "########", "########"}},
    {"ellipse 1x1", Shape::Ellipse, 1, 1, 1, false, {"#"}},
    {"ellipse 1x4", Shape::Ellipse, 1, 4, 1, false, {"#", "#", "#", "#"}},
    {"ellipse 6x1", Shape::Ellipse, 6, 1, 1, false, {"######"}},
    {"ellipse 2x2", Shape::Ellipse, 2, 2, 1, false, {"##", "##"}},
    {"ellipse 2x5", Shape::Ellipse, 2, 5, 1, false, {"##", "##", "##", "##", "##"}},
    {"ellipse 3x3", Shape::Ellipse, 3, 3, 1, false, {".#.", "#.#", ".#."}},
    {"ellipse 3x3 filled", Shape::Ellipse, 3, 3, 1, true, {".#.", "###", ".#."}},
    {"ellipse 4x4", Shape::Ellipse, 4, 4, 1, false, {".##.", "#..#", "#..#", ".##."}},
    {"ellipse 5x5", Shape::Ellipse, 5, 5, 1, false, {".###.", "#...#", "#...#", "#...#", ".###."}},
    {"ellipse 7x3", Shape::Ellipse, 7, 3, 1, false, {".#####.", "#.....#", ".#####."}},
    {"ellipse 4x7", Shape::Ellipse, 4, 7, 1, false, {".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."}},
    {"ellipse 8x8",
     Shape::Ellipse,
     8,
     8,
     1,
     false,
     {"..####..", ".#....#.", "#......#", "#......#", "#......#", "#......#", ".#....#.", "..####.."}},
    {"ellipse 8x8 filled",
     Shape::Ellipse,
     8,
     8,
     1,
     true,
     {"..####..", ".######.", "########", "########", "########", "########", ".######.", "..####.."}},
    {"ellipse 9x9 filled",
     Shape::Ellipse,
     9,
     9,
     1,
     true,
     {"..#####..", ".#######.", ".#######.", "#########", "#########", "#########", ".#######.", ".#######.",
      "..#####.."}},
    {"ellipse 11x9 pen 4",
     Shape::Ellipse,
     11,
     9,
     4,
     false,
     {"...#####...", "..#######..", ".#########.", "###########", "####...####", "###########", ".#########.",
      "..#######..", "...#####..."}},
    {"ellipse 16x12 pen 4",
     Shape::Ellipse,
     16,
     12,
     4,
     false,
     {".....######.....", "...##########...", "..############..", ".##############.", "#####......#####",
      "####........####", "####........####", "#####......#####", ".##############.", "..############..",
      "...##########...", ".....######....."}},
    {"ellipse 20x6",
     Shape::Ellipse,
     20,
     6,
     1,
     false,
     {".....##########.....", ".####..........####.", "#..................#", "#..................#",
      ".####..........####.", ".....##########....."}},
};

TEST(Shapes, PixelTables) {
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.name);
        SDL_Rect changed;
        EXPECT_TRUE(
            test::same_rows(framed(c.box), drawn(c.shape, {0, 0}, {c.w - 1, c.h - 1}, c.pen, c.filled, &changed)));
        // The box starts at 1, 1 because `drawn` shifts it into the margin. The reported area is
        // the entire box, even where an ellipse leaves its corners unpainted.
        EXPECT_EQ(changed, (SDL_Rect{1, 1, c.w, c.h}));
        // Any two opposite corners, in either order, give the same shape.
        EXPECT_TRUE(test::same_rows(framed(c.box), drawn(c.shape, {c.w - 1, 0}, {0, c.h - 1}, c.pen, c.filled)));
        EXPECT_TRUE(test::same_rows(framed(c.box), drawn(c.shape, {c.w - 1, c.h - 1}, {0, 0}, c.pen, c.filled)));

        // Cells take the same pixels.
        CellGrid grid(c.w, c.h, {0, 0, 255});
        // A grid of exactly the box's size has no margin, so the changed area starts at 0, 0 here.
        // The corners are given as top right and bottom left to cover the swapped order for cells
        // too.
        EXPECT_EQ(draw_shape(grid, c.shape, {c.w - 1, 0}, {0, c.h - 1}, c.pen, c.filled, kPen),
                  (SDL_Rect{0, 0, c.w, c.h}));
        Picture cells;
        for (int y = 0; y < c.h; ++y) {
            cells.emplace_back();
            // The grid is addressed row first, unlike the x, y order of the points.
            for (int x = 0; x < c.w; ++x) cells.back() += grid.at(y, x) == kPen ? '#' : '.';
        }
        EXPECT_TRUE(test::same_rows(c.box, cells));
    }
}

using Pixels = std::set<std::pair<int, int>>;

// The pixels of the runs, failing when one comes twice.
Pixels pixels_of(const std::vector<Span>& spans) {
    // Run ends are inclusive, so a run with x0 equal to x1 is one pixel. A repeated pixel is
    // reported without stopping, and the set still comes back complete for the caller's own
    // checks.
    Pixels out;
    for (const Span& s : spans)
        for (int x = s.x0; x <= s.x1; ++x)
            if (!out.insert({x, s.y}).second) ADD_FAILURE() << "pixel " << x << ", " << s.y << " twice";
    return out;
}

// Flood fill from the first pixel through all eight neighbours, so diagonal steps count as
// connected, as a thin ellipse needs. An empty set counts as connected; callers that must rule it
// out need another check.
bool connected(const Pixels& pixels) {
    if (pixels.empty()) return true;
    Pixels seen{*pixels.begin()};
    std::vector<std::pair<int, int>> waiting{*pixels.begin()};
    while (!waiting.empty()) {
        // Copied rather than bound by reference, because the element goes away with the `pop_back`
        // that follows.
        const auto [x, y] = waiting.back();
        waiting.pop_back();
        // The order of the two conditions matters: a neighbour enters `seen` only once it is known
        // to be in the set, otherwise the sizes compared at the end would mean nothing. A pixel is
        // queued only on its first insertion, which makes the loop end.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (pixels.count({x + dx, y + dy}) && seen.insert({x + dx, y + dy}).second)
                    waiting.push_back({x + dx, y + dy});
    }
    return seen.size() == pixels.size();
}

// A pixel with an outline neighbour beside it and another above or below is
// one the line could do without: an L at a join.
std::optional<std::pair<int, int>> doubled(const Pixels& p) {
    // In a 3x3 ellipse the top pixel 1, 0 has just diagonal neighbours and passes. In a 2x2 block
    // each pixel has one beside it and one above or below, so the first one is returned.
    for (const auto& [x, y] : p)
        if ((p.count({x - 1, y}) || p.count({x + 1, y})) && (p.count({x, y - 1}) || p.count({x, y + 1})))
            return std::pair{x, y};
    return std::nullopt;
}

// Reaches from -1000 to 1999 both ways, which holds the boxes of the two size sweeps whole. The
// 3840x2160 rectangle in the band cases runs to x 3844 and y 2166, so its right and bottom sides
// are cut off by it.
const SDL_Rect kEverywhere{-1000, -1000, 3000, 3000};

// Goes through all sizes up to 33x33, so odd and even widths and heights meet in each combination.
// The box sits at 10, 20 rather than the origin so that a mix-up of x and y, or a forgotten
// offset, shows.
TEST(Shapes, OutlinesAtPenOneAreThinClosedAndSymmetric) {
    for (Shape shape : {Shape::Ellipse, Shape::Rectangle}) {
        for (int w = 1; w <= 33; ++w) {
            for (int h = 1; h <= 33; ++h) {
                SCOPED_TRACE(testing::Message()
                             << (shape == Shape::Ellipse ? "ellipse " : "rectangle ") << w << "x" << h);
                const Pixels outline =
                    pixels_of(shape_spans(shape, {10, 20}, {10 + w - 1, 20 + h - 1}, 1, false, kEverywhere));
                const Pixels filled =
                    pixels_of(shape_spans(shape, {10, 20}, {10 + w - 1, 20 + h - 1}, 1, true, kEverywhere));
                ASSERT_TRUE(connected(outline));
                // Starting bounds that the first pixel replaces. Were the outline empty, which
                // `connected` lets through, they would stay as they are and fail the bounds check
                // below; the width would then be -2^31 + 1, which still fits an int.
                int x0 = 1 << 30, y0 = x0, x1 = -x0, y1 = -x0;
                for (const auto& [x, y] : outline) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                    // Mirroring keeps the sum of both x values at left plus right edge, 10 + (10 +
                    // w - 1). For w = 5 that is 24: x 10 pairs with 14, and 12 with itself.
                    ASSERT_TRUE(outline.count({2 * 10 + w - 1 - x, y})) << "mirror across of " << x << ", " << y;
                    ASSERT_TRUE(outline.count({x, 2 * 20 + h - 1 - y})) << "mirror down of " << x << ", " << y;
                    ASSERT_TRUE(filled.count({x, y}));
                }
                ASSERT_EQ((SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1}), (SDL_Rect{10, 20, w, h}));
                // Below three pixels either way there is no inside, and a 2x2 outline is a solid
                // block that `doubled` would report.
                if (w >= 3 && h >= 3) {
                    if (shape == Shape::Ellipse) {
                        const auto extra = doubled(outline);
                        ASSERT_FALSE(extra) << "doubled pixel at " << extra->first << ", " << extra->second;
                    } else {
                        // A rectangle's corners are L joins by nature, so its thinness is checked
                        // by count instead. The four corners belong to two sides each: 5x4 gives
                        // 10 + 8 - 4 = 14 pixels.
                        ASSERT_EQ(outline.size(), std::size_t(2 * w + 2 * h - 4));
                    }
                    // A closed outline encloses something.
                    ASSERT_GT(filled.size(), outline.size());
                }
            }
        }
    }
}

// Here the box starts at 0, 0, so the mirror of x is simply w - 1 - x. The pixels must nest: the
// thin outline within the thick one, and that within the filled shape.
TEST(Shapes, ThickOutlinesCoverTheThinOneAndStayInside) {
    for (Shape shape : {Shape::Ellipse, Shape::Rectangle}) {
        for (int pen : {2, 4, 7}) {
            for (int w = 1; w <= 40; w += 3) {
                for (int h = 1; h <= 40; h += 2) {
                    SCOPED_TRACE(testing::Message() << int(shape) << " " << w << "x" << h << " pen " << pen);
                    const SDL_Point a{0, 0}, b{w - 1, h - 1};
                    const Pixels thin = pixels_of(shape_spans(shape, a, b, 1, false, kEverywhere));
                    const Pixels thick = pixels_of(shape_spans(shape, a, b, pen, false, kEverywhere));
                    const Pixels filled = pixels_of(shape_spans(shape, a, b, pen, true, kEverywhere));
                    for (const auto& p : thin) ASSERT_TRUE(thick.count(p));
                    for (const auto& [x, y] : thick) {
                        ASSERT_TRUE(filled.count({x, y}));
                        ASSERT_TRUE(thick.count({w - 1 - x, y}) && thick.count({x, h - 1 - y}));
                    }
                    // The middle row is at least the pen thick on each side; a
                    // rectangle's exactly, unless the pen fills the box.
                    const auto across =
                        std::count_if(thick.begin(), thick.end(), [&](auto p) { return p.second == h / 2; });
                    if (shape == Shape::Ellipse) {
                        ASSERT_GE(across, std::min(w, 2 * pen));
                    } else {
                        // With pen 7 and w = 22, a height of 15 leaves row 7 open between the
                        // sides, which gives 14 pixels. A height of 13 is less than 14, so top and
                        // bottom sides meet and the row is full at 22.
                        ASSERT_EQ(across, 2 * pen < w && 2 * pen < h ? 2 * pen : w);
                    }
                }
            }
        }
    }
}

TEST(Shapes, ClippedToTheSurfaceAtAnyDistance) {
    constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    auto surface = test::make_surface(6, 5, SDL_PIXELFORMAT_RGB888, kPalette.at('.'));
    // This box is 2^32 pixels wide, more than an int can hold, so its size can't be worked out in
    // int. Its left, right and bottom sides lie off the surface; what remains is the top side, two
    // rows thick from row 2.
    EXPECT_EQ(draw_shape(surface.get(), Shape::Rectangle, {kMin, 2}, {kMax, kMax}, 2, false, kPen),
              (SDL_Rect{0, 2, 6, 2}));
    EXPECT_TRUE(
        test::same_rows({"......", "......", "######", "######", "......"}, test::render(surface.get(), kPalette)));
    // An ellipse past the largest box draws nothing rather than work out the whole of it.
    EXPECT_TRUE(rect_empty(draw_shape(surface.get(), Shape::Ellipse, {kMin, kMin}, {kMax, kMax}, 1, false, kPen)));
    EXPECT_TRUE(rect_empty(draw_shape(surface.get(), Shape::Ellipse, {0, 0}, {5, 4}, 0, false, kPen)));
    EXPECT_TRUE(rect_empty(draw_shape(nullptr, Shape::Ellipse, {0, 0}, {5, 4}, 1, false, kPen)));

    // A box larger than the surface: only its part in sight.
    auto wide = test::make_surface(6, 5, SDL_PIXELFORMAT_RGB888, kPalette.at('.'));
    // The box covers x -3 to 8 and y -30 to 2, so a 6x5 surface sees columns 0 to 5 and rows 0 to
    // 2 of it. The grid drawn with the same corners must then agree pixel by pixel, including the
    // rows that stay empty.
    EXPECT_EQ(draw_shape(wide.get(), Shape::Ellipse, {-3, -30}, {8, 2}, 1, false, kPen), (SDL_Rect{0, 0, 6, 3}));
    CellGrid grid(6, 5, {0, 0, 255});
    draw_shape(grid, Shape::Ellipse, {-3, -30}, {8, 2}, 1, false, kPen);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(grid.at(y, x) == kPen, test::rgb_at(wide.get(), x, y) == kPen);
}

// What a preview redraws for a picture-sized outline is a small part of its box.
TEST(Shapes, CoverRectsHoldEveryRunAndLittleElse) {
    // `most` is the share of the box the rectangles may take. For the thin 3840x2160 rectangle
    // 0.01 allows 82944 pixels, while its outline has 11996. A limit of 1.0 only asks for no more
    // than redrawing the box.
    const struct {
        Shape shape;
        int w, h, pen;
        bool filled;
        double most;  // of the box's area
    } cases[] = {
        {Shape::Ellipse, 3840, 2160, 1, false, 0.05},   {Shape::Ellipse, 3840, 2160, 16, false, 0.1},
        {Shape::Rectangle, 3840, 2160, 1, false, 0.01}, {Shape::Ellipse, 300, 7, 1, false, 1.0},
        {Shape::Ellipse, 500, 400, 1, true, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.shape) << " " << c.w << "x" << c.h << " pen " << c.pen);
        // This clip holds the largest box whole, as that ends at 3844, 2166.
        const auto spans =
            shape_spans(c.shape, {5, 7}, {5 + c.w - 1, 7 + c.h - 1}, c.pen, c.filled, {0, 0, 8000, 8000});
        const auto rects = cover_rects(spans);
        long long area = 0;
        // Areas are added up per rectangle, so pixels covered twice count twice against the limit.
        for (const SDL_Rect& r : rects) area += static_cast<long long>(r.w) * r.h;
        EXPECT_LE(double(area), c.most * c.w * c.h) << rects.size() << " rectangles";
        if (c.filled) {
            EXPECT_EQ(rects.size(), 1u);
        }
        for (const Span& s : spans) {
            // A run has to lie within a single rectangle; being covered by two side by side is not
            // enough. Run ends are inclusive while a rectangle's right and bottom edges are
            // exclusive, hence the mix of <= and <.
            const bool held = std::any_of(rects.begin(), rects.end(), [&](const SDL_Rect& r) {
                return r.y <= s.y && s.y < r.y + r.h && r.x <= s.x0 && s.x1 < r.x + r.w;
            });
            ASSERT_TRUE(held) << "row " << s.y << " from " << s.x0 << " to " << s.x1;
        }
    }
}

// The preview's bands are the same pixels as the runs, clipped alike, and
// rows alike are one band: a rectangle's sides are not a band a row.
TEST(Shapes, BandsHoldTheRunsRowsAlikeJoined) {
    // The box starts at 5, 7. In the second case the clip ends at 1920, 1080, before the right and
    // bottom sides, so one band for the top and one for the left side remain. A 3x3 ellipse is
    // four separate pixels, hence four bands.
    const struct {
        Shape shape;
        int w, h, pen;
        bool filled;
        SDL_Rect clip;
        std::size_t most;  // bands
    } cases[] = {
        {Shape::Rectangle, 3840, 2160, 1, false, kEverywhere, 4},
        {Shape::Rectangle, 3840, 2160, 7, false, {0, 0, 1920, 1080}, 2},
        {Shape::Rectangle, 12, 12, 6, false, kEverywhere, 1},  // the pen fills it
        {Shape::Rectangle, 40, 30, 3, true, {-5, 10, 20, 5}, 1},
        {Shape::Rectangle, 1, 9, 1, false, kEverywhere, 1},
        {Shape::Ellipse, 301, 207, 1, false, kEverywhere, 1000},
        {Shape::Ellipse, 300, 206, 9, false, {40, 0, 50, 300}, 1000},
        {Shape::Ellipse, 64, 64, 1, true, {0, 30, 64, 2}, 2},
        {Shape::Ellipse, 3, 3, 1, false, kEverywhere, 4},
        {Shape::Ellipse, 30, 20, 1, false, {500, 500, 10, 10}, 0},
    };
    // One vector serves all the cases, so `shape_bands` has to replace what the previous case left
    // in it. The last case shows this: it allows no bands, right after one that yields some.
    std::vector<Band> bands;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.shape) << " " << c.w << "x" << c.h << " pen " << c.pen);
        const SDL_Point a{5, 7}, b{5 + c.w - 1, 7 + c.h - 1};
        std::vector<Span> expected = shape_spans(c.shape, a, b, c.pen, c.filled, c.clip);
        shape_bands(c.shape, a, b, c.pen, c.filled, c.clip, bands);
        EXPECT_LE(bands.size(), c.most);
        std::vector<Span> rows;
        for (const Band& band : bands) {
            ASSERT_LE(band.y0, band.y1);
            // Unfolds a band into one run for each of its rows, both ends included, to make it
            // comparable with the runs.
            for (int y = band.y0; y <= band.y1; ++y) rows.push_back({y, band.x0, band.x1});
        }
        // Bands and runs may come in different orders, so both lists are sorted by row and then by
        // left end. The comparison that follows still asks for the same division into runs, not
        // just the same pixels.
        const auto order = [](const Span& p, const Span& q) { return std::pair{p.y, p.x0} < std::pair{q.y, q.x0}; };
        std::sort(rows.begin(), rows.end(), order);
        std::sort(expected.begin(), expected.end(), order);
        EXPECT_EQ(rows, expected);
    }
}

}  // namespace
}  // namespace vorlapad
