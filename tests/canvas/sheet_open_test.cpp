// A project started from a picture file: every accepted kind of file through
// the real loader into the sheet, in both modes, at the fields' size.
#include "canvas_support.h"

#include "model/sheet.h"
#include "raster/image_file.h"
#include "support/picture_bytes.h"
#include "tools/toolbox.h"

#include <cstdlib>

namespace vorlapad {
namespace {

using namespace testing_support;
using test::Bytes;
using test::png;
using test::png_chunk;
using test::Rgba;
using test::Rows;
using test::operator+;

constexpr Rgb kBackground{100, 150, 200};

// What the files hold ('t' transparent, 'h' half-transparent blue), and what
// each becomes over the background ('b' the background itself).
const std::map<char, Rgba> kFile{{'r', {255, 0, 0, 255}}, {'g', {0, 255, 0, 255}},   {'w', {255, 255, 255, 255}},
                                 {'u', {0, 0, 255, 255}}, {'t', {255, 255, 255, 0}}, {'h', {0, 0, 255, 128}}};
const std::map<char, Rgb> kShown{{'r', {255, 0, 0}}, {'g', {0, 255, 0}}, {'w', {255, 255, 255}}, {'u', {0, 0, 255}},
                                 {'t', kBackground}, {'b', kBackground}, {'h', {50, 75, 228}}};  // rounded

// Four rows of four; the formats without alpha use the opaque ones only.
const Rows kWithAlpha{"rgth", "ghrt", "trhg", "hgtr"};
const Rows kOpaque{"rgwr", "gwrg", "wrgw", "rgwg"};

Bytes rgba_png(const Rows& rows, int depth) {
    std::vector<Bytes> lines;
    for (const auto& row : rows) {
        Bytes line;
        for (char c : row) {
            const Rgba p = kFile.at(c);
            for (std::uint8_t v : {p.r, p.g, p.b, p.a}) {
                line.push_back(v);
                if (depth == 16) line.push_back(0x5A);  // a low byte that must not matter
            }
        }
        lines.push_back(line);
    }
    return png(4, 4, depth, 6, lines);
}

Bytes palette_png(const Rows& rows) {
    const std::string order = "rgth";
    Bytes palette, alpha;
    for (char c : order) {
        const Rgba p = kFile.at(c);
        palette = palette + Bytes{p.r, p.g, p.b};
        alpha.push_back(p.a);
    }
    std::vector<Bytes> lines;
    for (const auto& row : rows) {
        Bytes line;
        for (char c : row) line.push_back(std::uint8_t(order.find(c)));
        lines.push_back(line);
    }
    return png(4, 4, 8, 3, lines, png_chunk("PLTE", palette) + png_chunk("tRNS", alpha));
}

Bytes gif_of(const Rows& rows) {
    const std::string order = "rgut";  // the GIF's red, green, blue and transparent white
    Bytes indices;
    for (const auto& row : rows)
        for (char c : row) indices.push_back(std::uint8_t(order.find(c)));
    return test::gif(4, 4, indices, true);
}

// Each character as a scale x scale block, saved by SDL.
Bytes saved(const Rows& rows, int scale, const char* kind) {
    auto surface = test::make_surface(4 * scale, 4 * scale, SDL_PIXELFORMAT_RGB24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const Rgba p = kFile.at(rows[std::size_t(y)][std::size_t(x)]);
            SDL_Rect block{x * scale, y * scale, scale, scale};
            SDL_FillRect(surface.get(), &block, SDL_MapRGB(surface->format, p.r, p.g, p.b));
        }
    return test::saved_by_sdl(surface.get(), kind);
}

struct OpenedFile {
    const char* name;
    Bytes bytes;
    Rows picture;
    int scale = 1;  // pixels per character
    int tolerance = 0;
};

std::vector<OpenedFile> opened_files() {
    const Rows gif_rows{"rgtu", "gurt", "trug", "ugtr"};
    return {
        {"rgba png", rgba_png(kWithAlpha, 8), kWithAlpha},
        {"16-bit rgba png", rgba_png(kWithAlpha, 16), kWithAlpha},
        {"palette png with alpha", palette_png(kWithAlpha), kWithAlpha},
        {"gif with a transparent index", gif_of(gif_rows), gif_rows},
        {"bmp", saved(kOpaque, 1, "bmp"), kOpaque},
        {"jpeg", saved(kOpaque, 8, "jpg"), kOpaque, 8, 6},
    };
}

// The character the sheet should show at character position (x, y).
char expected_at(const Rows& picture, int x, int y) {
    return x < 4 && y < 4 ? picture[std::size_t(y)][std::size_t(x)] : 'b';
}

testing::AssertionResult close_to(Rgb actual, Rgb expected, int tolerance) {
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b)
                                       << ") instead of (" << int(expected.r) << ", " << int(expected.g) << ", "
                                       << int(expected.b) << ")";
}

TEST(SheetFromPicture, FreehandShowsThePictureOverTheBackgroundCutOrExtended) {
    // Fields in characters: the same, larger, smaller, wider but shorter.
    const SDL_Point fields[] = {{4, 4}, {6, 5}, {3, 2}, {5, 1}};
    for (const auto& file : opened_files()) {
        auto picture = load_image(file.bytes);
        ASSERT_TRUE(picture) << file.name << ": " << picture.error();
        for (SDL_Point size : fields) {
            SCOPED_TRACE(testing::Message() << file.name << " in " << size.x << " x " << size.y);
            const int s = file.scale;
            CanvasSettings settings{"opened", size.x * s, size.y * s, kBackground};
            auto owned = Sheet::create(settings).value();
            Sheet& sheet = *owned;
            Toolbox tools(sheet);
            EXPECT_EQ(sheet.start_from(picture->get()), (SDL_Rect{0, 0, size.x * s, size.y * s}));
            for (int y = 0; y < size.y * s; ++y)
                for (int x = 0; x < size.x * s; ++x) {
                    // JPEG blurs the edges of its blocks; their inner half is checked.
                    const int inner_x = x % s, inner_y = y % s;
                    if (s > 1 && (inner_x < s / 4 || inner_x >= s - s / 4 || inner_y < s / 4 || inner_y >= s - s / 4))
                        continue;
                    const char c = expected_at(file.picture, x / s, y / s);
                    ASSERT_TRUE(close_to(test::rgb_at(sheet.surface(), x, y), kShown.at(c), file.tolerance))
                        << "at " << x << ", " << y << " ('" << c << "')";
                }
        }
    }
}

TEST(SheetFromPicture, GridCellsTakeTheColourAtTheirCentre) {
    // Cells of two characters see the character at (2c + 1, 2r + 1); cells of
    // one see every character; fields larger than the picture get background cells.
    const struct {
        int cell;     // in characters
        int columns;  // cells across and down
        int rows;
    } grids[] = {{2, 2, 2}, {1, 4, 4}, {1, 6, 5}, {2, 3, 1}};
    for (const auto& file : opened_files()) {
        auto picture = load_image(file.bytes);
        ASSERT_TRUE(picture) << file.name << ": " << picture.error();
        for (const auto& g : grids) {
            SCOPED_TRACE(testing::Message()
                         << file.name << ", cells of " << g.cell << " in " << g.columns << " x " << g.rows);
            const int s = file.scale, cell = g.cell * s;
            // A JPEG blurs the edges of its blocks, where the centres of even cells fall.
            if (s > 1 && g.cell % 2 == 0) continue;
            CanvasSettings settings{"opened", g.columns * cell, g.rows * cell, kBackground};
            settings.grid_mode = true;
            settings.cell_size = cell;
            auto owned = Sheet::create(settings).value();
            Sheet& sheet = *owned;
            Toolbox tools(sheet);
            sheet.start_from(picture->get());
            EXPECT_TRUE(sheet.cells_pending());
            ASSERT_EQ(sheet.cells().width, g.columns);
            for (int row = 0; row < g.rows; ++row)
                for (int column = 0; column < g.columns; ++column) {
                    const char c = expected_at(file.picture, column * g.cell + g.cell / 2, row * g.cell + g.cell / 2);
                    EXPECT_TRUE(close_to(sheet.cells().at(row, column).rgb(), kShown.at(c), file.tolerance))
                        << "cell " << column << ", " << row << " ('" << c << "')";
                }
            // The surface shows the cells at the next repaint.
            sheet.repaint_cells();
            const Rgb centre = test::rgb_at(sheet.surface(), cell / 2, cell / 2);
            EXPECT_EQ(centre, sheet.cells().at(0, 0));
        }
    }
}

TEST(SheetFromPicture, ThePictureIsTheFirstStateUndoGoesNoFurther) {
    auto picture = load_image(rgba_png(kWithAlpha, 8));
    ASSERT_TRUE(picture) << picture.error();
    for (const bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "grid" : "freehand");
        CanvasSettings settings{"opened", 4, 4, kBackground};
        settings.grid_mode = grid;
        auto owned = Sheet::create(settings).value();
        Sheet& sheet = *owned;
        Toolbox tools(sheet);
        sheet.start_from(picture->get());
        const auto shown = [&] {
            if (grid) sheet.repaint_cells();
            return all_bytes(sheet.surface());
        };
        const auto opened = shown();
        EXPECT_FALSE(sheet.undo()) << "nothing before the picture";
        EXPECT_FALSE(sheet.has_unexported_changes()) << "opening is no change";

        sheet.set_pen_size(2);
        tools.press({1, 1}, Button::Left);
        tools.release(Button::Left);
        EXPECT_NE(shown(), opened);
        EXPECT_TRUE(sheet.undo());
        EXPECT_EQ(shown(), opened);
        EXPECT_FALSE(sheet.undo());
        EXPECT_EQ(shown(), opened);
    }
}

}  // namespace
}  // namespace vorlapad
