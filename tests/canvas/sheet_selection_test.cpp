// The selection and the floating piece on the picture model: what a piece
// shows while it floats over the edges, what putting it down keeps, the
// hole of a lift, and that each change is one undo step.
#include "canvas_support.h"

#include "model/sheet.h"

namespace vorlapad {
namespace {

using namespace testing_support;

const Rgb kWhite{255, 255, 255};
const std::map<char, Rgb> kLegend{{'.', kWhite},        {'a', {200, 0, 0}},  {'b', {0, 0, 200}},
                                  {'c', {0, 150, 0}},   {'d', {0, 0, 0}},    {'e', {250, 200, 0}},
                                  {'f', {0, 200, 200}}, {'g', {120, 60, 0}}, {'h', {200, 0, 200}}};

// An ARGB8888 picture from rows of the legend's characters.
SurfacePtr picture_of(const std::vector<std::string>& rows) {
    SurfacePtr picture = test::make_surface(int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < picture->h; ++y)
        for (int x = 0; x < picture->w; ++x)
            test::set_pixel(picture.get(), x, y, test::opaque(kLegend.at(rows[std::size_t(y)][std::size_t(x)])));
    return picture;
}

std::unique_ptr<Sheet> blank(int width, int height) {
    return Sheet::create(CanvasSettings{"test", width, height}).value();
}

const std::vector<std::string> kPiece{"abc",  //
                                      "dca"};

TEST(FloatingPiece, KeptWholeOverEveryEdgeAndClippedOnlyWhenPutDown) {
    const struct {
        const char* name;
        SDL_Point at;
        std::vector<std::string> expected;  // the 5 × 4 picture once put down there
    } cases[] = {
        {"inside", {1, 1}, {".....", ".abc.", ".dca.", "....."}},
        {"over the left edge", {-2, 0}, {"c....", "a....", ".....", "....."}},
        {"over the top edge", {1, -1}, {".dca.", ".....", ".....", "....."}},
        {"over the right edge", {3, 2}, {".....", ".....", "...ab", "...dc"}},
        {"over the bottom right corner", {4, 3}, {".....", ".....", ".....", "....a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = blank(5, 4);
        const std::vector<std::uint8_t> before = test::all_bytes(sheet->surface());
        const SurfacePtr picture = picture_of(kPiece);
        sheet->float_picture(picture.get(), SDL_Point{0, 0});
        // Far off and back: nothing of the piece is lost on the way, nothing of the picture under it.
        sheet->move_piece(SDL_Point{-40, 30});
        sheet->move_piece(c.at);
        EXPECT_EQ(sheet->piece_rect(), (SDL_Rect{c.at.x, c.at.y, 3, 2}));
        expect_pixels(sheet->surface(), 0, 0, c.expected, kLegend);
        const std::size_t states = sheet->history().states();
        sheet->put_down();
        EXPECT_FALSE(sheet->floating());
        EXPECT_EQ(sheet->history().states(), states + 1) << "the paste is one step";
        expect_pixels(sheet->surface(), 0, 0, c.expected, kLegend);
        ASSERT_TRUE(sheet->undo());
        EXPECT_EQ(test::all_bytes(sheet->surface()), before);
    }
}

// Each step overlaps the last by a different part, so that every strip a
// move uncovers or newly covers is written back or kept, however the kept
// pixels wrap round the piece's size.
TEST(FloatingPiece, EveryMoveShowsThePieceOverWhatItCoversAndLeavesNothingBehind) {
    constexpr int kW = 9, kH = 7;
    const auto colour = [](int x, int y, int salt) {
        return test::Rgba{std::uint8_t(x * 25 + salt), std::uint8_t(y * 30 + salt), std::uint8_t(salt), 255};
    };
    auto sheet = blank(kW, kH);
    SurfacePtr picture = test::make_surface(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) test::set_pixel(picture.get(), x, y, colour(x, y, 1));
    sheet->start_from(picture.get());
    const std::vector<std::uint8_t> before = test::all_bytes(sheet->surface());
    SurfacePtr piece = test::make_surface(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) test::set_pixel(piece.get(), x, y, colour(x, y, 200));
    sheet->float_picture(piece.get(), SDL_Point{2, 2});
    const SDL_Point steps[] = {{3, 2}, {3, 3}, {2, 2}, {0, 4},  {1, 1},  {-2, -1}, {6, 5}, {7, 5},
                               {5, 4}, {9, 7}, {8, 0}, {-4, 3}, {-3, 3}, {2, -2},  {3, 1}};
    for (const SDL_Point at : steps) {
        SCOPED_TRACE(testing::Message() << "at " << at.x << ", " << at.y);
        sheet->move_piece(at);
        bool all_right = true;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool on_piece = x >= at.x && x < at.x + 4 && y >= at.y && y < at.y + 3;
                const test::Rgba expected = on_piece ? colour(x - at.x, y - at.y, 200) : colour(x, y, 1);
                if (!(test::pixel_at(sheet->surface(), x, y) == expected)) {
                    ADD_FAILURE() << "pixel " << x << ", " << y;
                    all_right = false;
                }
            }
        if (!all_right) break;
    }
    sheet->drop_piece();
    EXPECT_EQ(test::all_bytes(sheet->surface()), before);
}

TEST(FloatingPiece, LargerThanThePictureComesBackWholeFromOffThePicture) {
    auto sheet = blank(2, 2);
    const SurfacePtr picture = picture_of({"abcd", "cdab", "dabc"});
    sheet->float_picture(picture.get(), SDL_Point{0, 0});
    sheet->move_piece(SDL_Point{-3, -2});
    expect_pixels(sheet->surface(), 0, 0, {"c.", ".."}, kLegend);
    sheet->move_piece(SDL_Point{-2, -1});
    sheet->put_down();
    expect_pixels(sheet->surface(), 0, 0, {"ab", "bc"}, kLegend);
}

TEST(FloatingPiece, ALiftLeavesTheBackgroundAndAMoveIsOneStepWithIt) {
    auto sheet = blank(6, 3);
    const SurfacePtr picture = picture_of(kPiece);
    sheet->float_picture(picture.get(), SDL_Point{0, 0});
    sheet->put_down();
    const std::vector<std::uint8_t> drawn = test::all_bytes(sheet->surface());
    const std::size_t states = sheet->history().states();

    sheet->select_between(SDL_Point{1, 0}, SDL_Point{2, 1});
    sheet->lift();
    EXPECT_TRUE(rect_empty(sheet->selection())) << "the piece is outlined while it floats";
    sheet->move_piece(SDL_Point{4, 1});
    expect_pixels(sheet->surface(), 0, 0, {"a.....", "d...bc", "....ca"}, kLegend);
    EXPECT_EQ(sheet->history().states(), states) << "nothing is recorded while it floats";
    sheet->put_down();
    EXPECT_EQ(sheet->history().states(), states + 1);
    EXPECT_EQ(sheet->selection(), (SDL_Rect{4, 1, 2, 2})) << "what was put down stays selected";
    ASSERT_TRUE(sheet->undo());
    EXPECT_EQ(test::all_bytes(sheet->surface()), drawn) << "one undo takes back the hole and the move";

    // Dropped, a lifted piece goes back into its hole: no change, no step.
    sheet->select_between(SDL_Point{0, 0}, SDL_Point{1, 1});
    sheet->lift();
    sheet->move_piece(SDL_Point{3, 0});
    sheet->drop_piece();
    EXPECT_EQ(test::all_bytes(sheet->surface()), drawn);
    EXPECT_EQ(sheet->history().states(), states);
}

TEST(FloatingPiece, UndoWhileFloatingTakesBackThePasteAlone) {
    auto sheet = blank(4, 2);
    sheet->select_all();
    sheet->erase_selection();  // an earlier step, which must stay
    const std::vector<std::uint8_t> before = test::all_bytes(sheet->surface());
    const SurfacePtr picture = picture_of(kPiece);
    sheet->float_picture(picture.get(), SDL_Point{1, 0});
    ASSERT_TRUE(sheet->undo());
    EXPECT_FALSE(sheet->floating());
    EXPECT_EQ(test::all_bytes(sheet->surface()), before);
    ASSERT_TRUE(sheet->redo());
    expect_pixels(sheet->surface(), 0, 0, {".abc", ".dca"}, kLegend);
}

TEST(Selection, DeleteFillsWithTheBackgroundOrTransparencyAsOneStep) {
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        CanvasSettings settings{"test", 5, 3};
        settings.transparent = transparent;
        auto sheet = Sheet::create(settings).value();
        const SurfacePtr picture = picture_of({"abcab", "cabca", "bcabc"});
        sheet->float_picture(picture.get(), SDL_Point{0, 0});
        sheet->put_down();
        const std::vector<std::uint8_t> drawn = test::all_bytes(sheet->surface());
        const std::size_t states = sheet->history().states();
        sheet->select_between(SDL_Point{3, 2}, SDL_Point{1, 1});
        EXPECT_EQ(sheet->erase_selection(), (SDL_Rect{1, 1, 3, 2}));
        EXPECT_EQ(sheet->history().states(), states + 1);
        const test::Rgba hole = transparent ? test::Rgba{0, 0, 0, 0} : test::opaque(kWhite);
        EXPECT_EQ(test::pixel_at(sheet->surface(), 1, 1), hole);
        EXPECT_EQ(test::pixel_at(sheet->surface(), 3, 2), hole);
        EXPECT_EQ(test::pixel_at(sheet->surface(), 4, 2), test::opaque(kLegend.at('c')));
        EXPECT_EQ(test::pixel_at(sheet->surface(), 0, 1), test::opaque(kLegend.at('c')));
        ASSERT_TRUE(sheet->undo());
        EXPECT_EQ(test::all_bytes(sheet->surface()), drawn);
    }
}

TEST(Selection, CopiesThePixelsAsAnExportWritesThem) {
    auto sheet = blank(4, 3);
    const SurfacePtr picture = picture_of({"abcd", "dcba", "aabb"});
    sheet->float_picture(picture.get(), SDL_Point{0, 0});
    sheet->put_down();
    sheet->select_between(SDL_Point{1, 1}, SDL_Point{2, 2});
    const Result<Picture> copied = sheet->copy_selection();
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(copied->width, 2);
    EXPECT_EQ(copied->height, 2);
    const std::vector<std::uint8_t> expected{0, 150, 0, 0, 0, 200, 200, 0, 0, 0, 0, 200};
    EXPECT_EQ(copied->rgb, expected);
    sheet->deselect();
    EXPECT_FALSE(sheet->copy_selection()) << "nothing selected";
}

// Grid mode: selections are whole cells, and a pasted picture is put down
// cell by cell, each taking the pixel at its centre, grid lines or not.
TEST(Selection, CellsSnapAndTakeThePixelAtTheirCentre) {
    auto sheet = Sheet::create(grid_settings(9, 6, 3)).value();
    sheet->toggle_grid();
    sheet->repaint_cells();
    sheet->select_between(SDL_Point{4, 2}, SDL_Point{5, 3});
    EXPECT_EQ(sheet->selection(), (SDL_Rect{3, 0, 3, 6}));

    // 9 × 3 pixels: only the centre column of each cell's three is 'a', 'b' or 'c'.
    const SurfacePtr picture = picture_of({"ddddddddd", "daddbddcd", "ddddddddd"});
    sheet->float_picture(picture.get(), SDL_Point{0, 3});
    sheet->put_down();
    sheet->repaint_cells();
    EXPECT_EQ(sheet->cells().at(1, 0), kLegend.at('a'));
    EXPECT_EQ(sheet->cells().at(1, 1), kLegend.at('b'));
    EXPECT_EQ(sheet->cells().at(1, 2), kLegend.at('c'));
    EXPECT_EQ(sheet->cells().at(0, 0), kWhite);
    EXPECT_EQ(sheet->selection(), (SDL_Rect{0, 3, 9, 3}));

    // Copied without the grid lines: each cell a square of its colour.
    const Result<Picture> copied = sheet->copy_selection();
    ASSERT_TRUE(copied) << copied.error();
    ASSERT_EQ(copied->width, 9);
    for (int x = 0; x < 9; ++x) {
        const Rgb expected = kLegend.at("abc"[x / 3]);
        // Row 0 of the selection is a grid line on screen.
        const std::uint8_t* pixel = &copied->rgb[std::size_t(x) * 3];
        EXPECT_EQ((Rgb{pixel[0], pixel[1], pixel[2]}), expected) << x;
    }
    // A lift leaves cells of the background; put back, one undo takes both back.
    const std::size_t states = sheet->history().states();
    sheet->lift();
    sheet->repaint_cells();
    EXPECT_EQ(sheet->cells().at(1, 1), kWhite);
    sheet->move_piece(SDL_Point{0, 0});
    sheet->put_down();
    sheet->repaint_cells();
    EXPECT_EQ(sheet->cells().at(0, 1), kLegend.at('b'));
    EXPECT_EQ(sheet->cells().at(1, 1), kWhite);
    EXPECT_EQ(sheet->history().states(), states + 1);
    sheet->undo();
    EXPECT_EQ(sheet->cells().at(0, 1), kWhite);
    EXPECT_EQ(sheet->cells().at(1, 1), kLegend.at('b'));
}

// The legend with '.' as the background: transparent in a transparent picture.
test::Palette palette_of(bool transparent) {
    test::Palette palette;
    for (const auto& [ch, colour] : kLegend) palette[ch] = test::opaque(colour);
    if (transparent) palette['.'] = test::Rgba{0, 0, 0, 0};
    return palette;
}

// The picture as rows of the palette: its pixels, or its cells in grid mode.
test::Rows shown(const Sheet& sheet, const test::Palette& palette) {
    if (!sheet.grid_mode()) return test::render(sheet.surface(), palette);
    test::Rows rows;
    for (int row = 0; row < sheet.cells().height; ++row) {
        std::string line;
        for (int column = 0; column < sheet.cells().width; ++column) {
            const Cell cell = sheet.cells().at(row, column);
            char ch = '?';
            for (const auto& [c, colour] : palette)
                if (colour == test::Rgba{cell.r, cell.g, cell.b, cell.a}) ch = c;
            line += ch;
        }
        rows.push_back(line);
    }
    return rows;
}

struct PartMode {
    const char* name;
    bool grid;
    bool transparent;
};
// Grid mode: 5 × 3 cells of 2 pixels with a strip of one pixel beyond them.
const PartMode kPartModes[] = {
    {"freehand", false, false}, {"transparent", false, true}, {"grid", true, false}, {"transparent grid", true, true}};

std::unique_ptr<Sheet> sheet_for(const PartMode& mode, const std::vector<std::string>& rows) {
    CanvasSettings settings = mode.grid ? grid_settings(11, 7, 2) : CanvasSettings{"test", 5, 3};
    settings.transparent = mode.transparent;
    auto sheet = Sheet::create(settings).value();
    if (mode.grid) sheet->toggle_grid();
    // One cell a pixel in grid mode: the picture has as many pixels as the grid has cells.
    sheet->start_from(picture_of(rows).get());
    sheet->repaint_cells();
    return sheet;
}

TEST(TurnSelection, TurnsTheSelectedPixelsAloneAsOneStep) {
    const std::vector<std::string> before{"abcde",  //
                                          "fghab",  //
                                          "cdefg"};
    const struct {
        const char* name;
        SDL_Point from, to;  // the selection's corners, in pixels or cells
        Turn turn;
        std::vector<std::string> after;  // '.' is the background
        SDL_Rect selected;               // afterwards, in pixels or cells
    } cases[] = {
        {"flip horizontally", {1, 0}, {3, 1}, Turn::FlipHorizontal, {"adcbe", "fahgb", "cdefg"}, {1, 0, 3, 2}},
        {"flip vertically, all", {4, 2}, {0, 0}, Turn::FlipVertical, {"cdefg", "fghab", "abcde"}, {0, 0, 5, 3}},
        {"half at the right edge", {3, 1}, {4, 2}, Turn::Half, {"abcde", "fghgf", "cdeba"}, {3, 1, 2, 2}},
        // 2 × 3 becomes 3 × 2, leaving the background in its last row.
        {"odd oblong right", {1, 0}, {2, 2}, Turn::Right90, {"adgbe", "fehcb", "c..fg"}, {1, 0, 3, 2}},
        // 5 × 2 becomes 2 × 5, cut at the top and the bottom.
        {"wide oblong left", {0, 1}, {4, 2}, Turn::Left90, {"abgde", ".af..", ".he.."}, {1, 0, 2, 3}},
    };
    for (const PartMode& mode : kPartModes) {
        const test::Palette palette = palette_of(mode.transparent);
        const int unit = mode.grid ? 2 : 1;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ", " + c.name);
            auto sheet = sheet_for(mode, before);
            const std::vector<std::uint8_t> pixels = test::all_bytes(sheet->surface());
            const std::size_t states = sheet->history().states();
            sheet->select_between(SDL_Point{c.from.x * unit, c.from.y * unit}, SDL_Point{c.to.x * unit, c.to.y * unit});

            ASSERT_TRUE(sheet->turn_selection(c.turn));
            sheet->repaint_cells();
            EXPECT_TRUE(test::same_rows(c.after, shown(*sheet, palette)));
            EXPECT_EQ(sheet->selection(),
                      (SDL_Rect{c.selected.x * unit, c.selected.y * unit, c.selected.w * unit, c.selected.h * unit}));
            EXPECT_EQ(sheet->history().states(), states + 1);
            EXPECT_TRUE(sheet->has_unexported_changes());

            ASSERT_TRUE(sheet->undo());
            EXPECT_EQ(test::all_bytes(sheet->surface()), pixels) << "undo gives back every byte";
            EXPECT_TRUE(test::same_rows(before, shown(*sheet, palette)));
            ASSERT_TRUE(sheet->redo());
            EXPECT_TRUE(test::same_rows(c.after, shown(*sheet, palette)));
        }
    }
    auto sheet = sheet_for(kPartModes[0], before);
    EXPECT_FALSE(sheet->turn_selection(Turn::Left90)) << "nothing selected";
}

// A floating piece turns its own pixels about its centre; the picture takes
// them only when it is put down, as one step.
TEST(TurnSelection, AFloatingPieceTurnsAloneAndKeepsItsCentre) {
    for (const PartMode& mode : kPartModes) {
        SCOPED_TRACE(mode.name);
        const test::Palette palette = palette_of(mode.transparent);
        const int unit = mode.grid ? 2 : 1;
        auto sheet = sheet_for(mode, {"abcde", "fghab", "cdefg"});
        const std::vector<std::uint8_t> pixels = test::all_bytes(sheet->surface());
        const std::size_t states = sheet->history().states();
        // Lifted, it leaves a hole; turned, it floats over the bottom edge, kept whole.
        sheet->select_between(SDL_Point{1 * unit, 1 * unit}, SDL_Point{3 * unit, 2 * unit});
        sheet->lift();
        ASSERT_TRUE(sheet->turn_selection(Turn::Right90));
        EXPECT_EQ(sheet->piece_rect(), (SDL_Rect{1 * unit, 1 * unit, 2 * unit, 3 * unit}));
        ASSERT_TRUE(sheet->turn_selection(Turn::Right90));
        EXPECT_EQ(sheet->piece_rect(), (SDL_Rect{1 * unit, 1 * unit, 3 * unit, 2 * unit}));
        ASSERT_TRUE(sheet->turn_selection(Turn::Left90));
        EXPECT_EQ(sheet->history().states(), states) << "nothing is recorded while it floats";
        sheet->put_down();
        sheet->repaint_cells();
        // "gha" over "def" turned right is "dg", "eh", "fa"; its last row is cut.
        EXPECT_TRUE(test::same_rows({"abcde", "fdg.b", "ceh.g"}, shown(*sheet, palette)));
        EXPECT_EQ(sheet->selection(), (SDL_Rect{1 * unit, 1 * unit, 2 * unit, 2 * unit}));
        EXPECT_EQ(sheet->history().states(), states + 1) << "the hole and the turned piece are one step";
        ASSERT_TRUE(sheet->undo());
        EXPECT_EQ(test::all_bytes(sheet->surface()), pixels);

        // A piece turned and dropped leaves nothing changed.
        sheet->select_between(SDL_Point{0, 0}, SDL_Point{1 * unit, 0});
        sheet->lift();
        ASSERT_TRUE(sheet->turn_selection(Turn::FlipHorizontal));
        sheet->drop_piece();
        sheet->repaint_cells();
        EXPECT_EQ(test::all_bytes(sheet->surface()), pixels);
    }
}

TEST(Crop, TheSelectionBecomesThePictureAsOneStepThatGivesTheSizeBack) {
    for (const bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "cells" : "freehand");
        // Cells of 2 pixels in grid mode: the picture's 8 × 6 pixels are 4 × 3 cells.
        auto sheet = grid ? Sheet::create(grid_settings(8, 6, 2)).value() : blank(8, 6);
        const SurfacePtr picture = picture_of({"abcdabcd", "abcdabcd", "ccddaabb", "ccddaabb", "aaaabbbb", "aaaabbbb"});
        sheet->float_picture(picture.get(), SDL_Point{0, 0});
        sheet->put_down();
        sheet->repaint_cells();
        const std::vector<std::uint8_t> whole = test::all_bytes(sheet->surface());
        const std::size_t states = sheet->history().states();

        sheet->select_between(SDL_Point{2, 2}, SDL_Point{5, 3});
        const Result<SDL_Rect> cropped = sheet->crop_to_selection();
        ASSERT_TRUE(cropped) << cropped.error();
        EXPECT_EQ(*cropped, (SDL_Rect{0, 0, 4, 2}));
        EXPECT_EQ(sheet->settings().width, 4);
        EXPECT_EQ(sheet->settings().height, 2);
        EXPECT_TRUE(rect_empty(sheet->selection()));
        // In grid mode each cell shows the pixel at its centre: the pairs above are whole cells.
        expect_pixels(sheet->surface(), 0, 0, {"ddaa", "ddaa"}, kLegend);
        EXPECT_EQ(sheet->history().states(), states + 1);

        ASSERT_TRUE(sheet->undo());
        EXPECT_EQ(sheet->settings().width, 8);
        EXPECT_EQ(test::all_bytes(sheet->surface()), whole);
        ASSERT_TRUE(sheet->redo());
        expect_pixels(sheet->surface(), 0, 0, {"ddaa", "ddaa"}, kLegend);
        sheet->deselect();
        EXPECT_FALSE(sheet->crop_to_selection()) << "nothing selected";
    }
}

}  // namespace
}  // namespace vorlapad
