// The selection and the floating piece on the picture model: what a piece
// shows while it floats over the edges, what putting it down keeps, the
// hole of a lift, and that each change is one undo step.
#include "canvas_support.h"

#include "model/sheet.h"

namespace vorlapad {
namespace {

using namespace testing_support;

const Rgb kWhite{255, 255, 255};
const std::map<char, Rgb> kLegend{
    {'.', kWhite}, {'a', {200, 0, 0}}, {'b', {0, 0, 200}}, {'c', {0, 150, 0}}, {'d', {0, 0, 0}}};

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
