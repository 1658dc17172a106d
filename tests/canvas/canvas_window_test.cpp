// Construction, sizes that cannot make a picture, cells and clearing.
#include "canvas_support.h"
#include "support/stamp.h"

#include <gmock/gmock.h>

#include <SDL.h>

namespace vorlapad {
namespace {

using namespace testing_support;

TEST(CanvasWindow, OpensWithCaptionBackgroundAndOneUndoState) {
    // Declared before the canvas, so the hook, which holds it by reference, still has it to write
    // to for as long as the canvas lives.
    std::vector<std::pair<bool, int>> mode_calls;
    CanvasParams params;
    params.name = "Mountain view 2";
    params.width = 100;
    params.height = 50;
    params.bg = {10, 200, 30};
    params.hooks.set_mode_controls = [&](bool grid, int pen) { mode_calls.emplace_back(grid, pen); };
    auto canvas = make_canvas(params);

    SDL_Window* window = SDL_GetWindowFromID(canvas->window_id());
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Vorlapad - Mountain view 2") << "no file yet: the project's name";
    // Masking with both flags checks two things at once: the resizable bit must be set and the
    // fullscreen bit clear. Other window flags are left out of the comparison.
    EXPECT_EQ(SDL_GetWindowFlags(window) & (SDL_WINDOW_RESIZABLE | SDL_WINDOW_FULLSCREEN), SDL_WINDOW_RESIZABLE);
    ASSERT_EQ(canvas->sheet().surface()->w, 100);
    ASSERT_EQ(canvas->sheet().surface()->h, 50);
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), params.bg).w, 0) << "the whole window is the background";
    EXPECT_EQ(canvas->sheet().history().states(), 1u);
    // The hook must have run exactly once by now, from opening alone, with freehand mode and the
    // starting pen size of 4. A second report would make the vector longer and fail here.
    EXPECT_EQ(mode_calls, (std::vector<std::pair<bool, int>>{{false, 4}}));
    EXPECT_EQ(canvas->sheet().pen_size(), 4);
    EXPECT_EQ(canvas->sheet().pen_colour(), kPen);
    EXPECT_EQ(canvas->sheet().pentexture(), "Default");
    EXPECT_FALSE(canvas->sheet().grid_visible());
}

// The title names the file the picture came from or went to last, and says
// whether there is anything an export has not kept.
TEST(CanvasWindow, TheTitleFollowsChangesAndExports) {
    CanvasParams params;
    params.name = "photo";
    params.hooks.document = "photo.jpg";
    auto canvas = make_canvas(params);
    SDL_Window* window = SDL_GetWindowFromID(canvas->window_id());
    ASSERT_NE(window, nullptr);
    // Runs a step, lets one pass handle what it queued, then reads the title. The title is copied
    // into a string because SDL owns the returned text and may replace it when the title changes.
    const auto title_after = [&](auto&& step) {
        step();
        canvas->pass();
        return std::string(SDL_GetWindowTitle(window));
    };
    EXPECT_EQ(title_after([] {}), "Vorlapad - photo.jpg") << "opened with its own extension";
    EXPECT_EQ(title_after([] { push_stroke(SDL_BUTTON_LEFT, {5, 5}, {{9, 9}}); }), "*Vorlapad - photo.jpg");
    std::uint64_t generation = 0;
    EXPECT_EQ(title_after([&] {
                  // The generation is taken before the new stroke, as an export working from a
                  // copy would do. The stroke is queued and drawn in the pass after set_exported,
                  // so the picture has moved on from the exported generation and the star stays.
                  generation = canvas->sheet().copy_pixels().generation;
                  push_stroke(SDL_BUTTON_LEFT, {20, 20}, {});
                  canvas->sheet().set_exported(generation);
                  canvas->name_document("first.png");
              }),
              "*Vorlapad - first.png")
        << "a stroke made after the export's copy is still unexported";
    // With nothing drawn between the copy and the report, the exported generation is the current
    // one and the star goes.
    EXPECT_EQ(title_after([&] { canvas->sheet().set_exported(canvas->sheet().copy_pixels().generation); }),
              "Vorlapad - first.png");
    EXPECT_EQ(title_after([&] { canvas->sheet().undo(); }), "*Vorlapad - first.png") << "an undo is a change too";
}

// A window manager may force a size whose surface SDL cannot allocate. Until
// the next size change the window shows nothing, but strokes still reach the
// picture, a close request still ends the loop, and the loop does not spin on
// events left queued.
TEST(CanvasWindow, ASurfaceTooLargeForTheDisplayIsRetriedAtTheNextResize) {
    auto canvas = make_canvas();
    SDL_Window* window = SDL_GetWindowFromID(canvas->window_id());
    std::vector<std::string> lines = printed_lines([&] {
        // At four bytes a pixel such a row needs 2,400,000,000 bytes, more than the 2,147,483,647
        // that a surface's int pitch can express.
        SDL_SetWindowSize(window, 600000000, 1);  // rows longer than a surface may hold
        canvas->pass();
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], ::testing::StartsWith("Error: the drawing window has no surface at 600000000 × 1 pixels"));

    push_stroke(SDL_BUTTON_LEFT, {10, 10}, {{30, 20}});
    EXPECT_TRUE(printed_lines([&] { canvas->pass(); }).empty()) << "said once";
    // With a null buffer and SDL_PEEKEVENT the call counts the queued events without removing
    // them, so 0 means the pass emptied the queue although it had no surface to show.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0) << "every event handled";
    // (20, 15) is halfway along the stroke from (10, 10) to (30, 20). The sheet's own surface is
    // read here, since the window has none.
    EXPECT_EQ(pixel_at(canvas->sheet().surface(), 20, 15), kPen) << "the stroke is in the picture";

    SDL_SetWindowSize(window, 64, 48);
    canvas->pass();
    // Fetched anew after the resize, because a size change makes an earlier window surface
    // invalid.
    SDL_Surface* screen = SDL_GetWindowSurface(window);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(pixel_at(screen, 20, 15), kPen) << "shown again after the resize";

    SDL_SetWindowSize(window, 600000000, 1);  // rows longer than a surface may hold
    // The quit is queued while the window is again at the impossible size, so run() has to return
    // through its event handling without a surface to draw on. printed_lines keeps the repeated
    // error out of the test's output.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    printed_lines([&] { EXPECT_EQ(canvas->run(), Canvas::End::CloseRequested); });
}

TEST(CanvasWindow, GridCellsCoverOnlyWholeCells) {
    std::vector<std::pair<bool, int>> mode_calls;
    CanvasParams params;
    params.width = 100;
    params.height = 50;
    params.grid = true;
    params.cell = 16;
    params.hooks.set_mode_controls = [&](bool grid, int pen) { mode_calls.emplace_back(grid, pen); };
    auto canvas = make_canvas(params);
    EXPECT_EQ(mode_calls, (std::vector<std::pair<bool, int>>{{true, 4}}));
    // 100 / 16 gives 6 whole cells with 4 pixels over, and 50 / 16 gives 3 with 2 over. The cells
    // therefore cover 96 × 48 pixels.
    EXPECT_EQ(canvas->sheet().cells().width, 6);
    EXPECT_EQ(canvas->sheet().cells().height, 3);
    EXPECT_EQ(canvas->sheet().history().bytes_used(), 6u * 3u * 4u)
        << "grid mode keeps the cells (R G B A), not the pixels";

    const Rgb red{220, 0, 0};
    canvas->sheet().set_pen_colour(red);
    // Steps of 4 are finer than a cell of 16, so every cell is hit. The loops also reach x = 96
    // and y = 48, points in the leftover strips, which must be accepted and change nothing.
    for (int y = 0; y < 50; y += 4)
        for (int x = 0; x < 100; x += 4) canvas->sheet().draw_pixel({x, y}, false);
    canvas->sheet().paint_cells();
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), params.bg), (SDL_Rect{0, 0, 96, 48}))
        << "the strips x >= 96 and y >= 48 belong to no cell";
}

TEST(CanvasWindow, ClearResetsCellsAndPictureButKeepsSettings) {
    CanvasParams params;
    params.grid = true;
    params.cell = 8;
    auto canvas = make_canvas(params);
    const Rgb blue{0, 0, 200};
    canvas->sheet().set_pen_colour(blue);
    // 9 differs from the 4 a canvas opens with, so a clear that put the pen back to its starting
    // size would be noticed below.
    canvas->sheet().set_pen_size(9);
    canvas->sheet().toggle_grid();
    canvas->sheet().draw_pixel({3, 3}, false);
    canvas->sheet().paint_cells();
    // Cell colour and grid lines are both put on the surface first, so the clear has each kind of
    // mark to remove.
    canvas->sheet().paint_grid();

    canvas->sheet().clear();
    for (const Cell& cell : canvas->sheet().cells().cells) EXPECT_EQ(cell, params.bg);
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), params.bg).w, 0);
    EXPECT_TRUE(canvas->sheet().grid_visible());
    EXPECT_EQ(canvas->sheet().pen_colour(), blue);
    EXPECT_EQ(canvas->sheet().pen_size(), 9);
}

// One refused set of settings and the exact message expected for it. The cell size matters only
// when grid is true; freehand accepts even 0.
struct RefusedSize {
    const char* what;
    int width, height;
    bool grid;
    int cell;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusedSize. Without it a failing row would be printed as raw bytes.
void PrintTo(const RefusedSize& row, std::ostream* out) { *out << row.what; }

class CanvasRefusedSizes : public ::testing::TestWithParam<RefusedSize> {};

TEST_P(CanvasRefusedSizes, RefusesWithAMessageAndLeavesSdlShutDown) {
    const auto& row = GetParam();
    CanvasParams params;
    params.width = row.width;
    params.height = row.height;
    params.grid = row.grid;
    params.cell = row.cell;
    use_dummy_video();
    auto opened = Canvas::open(settings_of(params), params.hooks);
    ASSERT_FALSE(opened) << row.what << " was accepted";
    EXPECT_EQ(opened.error(), row.message);
    // Zero means no SDL subsystem is left running after the refusal, so the next attempt starts
    // from a clean state.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    // The user corrects the form and tries again.
    EXPECT_NE(make_canvas(), nullptr);
}

// Each row breaks one rule: the size rows are freehand with one bad side, and the cell rows have a
// valid 100 × 50 picture. The message can then come from that rule alone.
INSTANTIATE_TEST_SUITE_P(
    Table, CanvasRefusedSizes,
    ::testing::Values(RefusedSize{"zero width", 0, 50, false, 1,
                                  "The picture must be at least 1 × 1 pixels; 0 × 50 cannot be drawn on."},
                      RefusedSize{"zero height", 100, 0, false, 1,
                                  "The picture must be at least 1 × 1 pixels; 100 × 0 cannot be drawn on."},
                      RefusedSize{"negative width", -5, 10, false, 1,
                                  "The picture must be at least 1 × 1 pixels; -5 × 10 cannot be drawn on."},
                      RefusedSize{"a width no window can have", 100000, 10, false, 1,
                                  "The picture may be at most 16384 × 16384 pixels; 100000 × 10 is too large."},
                      RefusedSize{"a height no window can have", 10, 20000, false, 1,
                                  "The picture may be at most 16384 × 16384 pixels; 10 × 20000 is too large."},
                      RefusedSize{"grid cell 0", 100, 50, true, 0, "The cell size must be at least 1 pixel, not 0."},
                      RefusedSize{"grid cell -3", 100, 50, true, -3,
                                  "The cell size must be at least 1 pixel, not -3."}));

TEST(CanvasWindow, NoVideoDriverIsRefusedAndLeavesSdlShutDown) {
    // Set before opening, since SDL reads the variable when its video starts. The 10 × 10 size is
    // valid, which leaves the driver as the reason for refusal.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    auto opened = Canvas::open(CanvasSettings{"x", 10, 10}, CanvasHooks{});
    ASSERT_FALSE(opened);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    // The environment belongs to the whole process, so the dummy driver is chosen again for the
    // tests that run later.
    use_dummy_video();
}

TEST(CanvasWindow, FreehandIgnoresAnUnusableCellSize) {
    CanvasParams params;
    params.cell = 0;
    auto canvas = make_canvas(params);
    EXPECT_EQ(canvas->sheet().cells().cells.size(), 0u);
    canvas->sheet().draw_pixel({5, 5}, false);
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), params.bg).w, 0) << "no cells, nothing painted";
    // The pen of 4 reaches right and down from its point: from (5, 5) it covers 5 to 8 both ways.
    test::stamp(canvas->sheet(), {5, 5}, false);
    EXPECT_EQ(changed_bounds(canvas->sheet().surface(), params.bg), (SDL_Rect{5, 5, 4, 4})) << "the pen still draws";
}

TEST(CanvasWindow, ShutdownQuitsSdlAndLaterCallsAreHarmless) {
    auto canvas = make_canvas();
    canvas->shutdown();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    EXPECT_EQ(canvas->window_surface(), nullptr);
    // What the options window may still send on its way in before the canvas is withdrawn.
    canvas->with_sheet([](Sheet& sheet) { sheet.clear(); });
    canvas->stop();
    canvas->pass();
    // Destroying the canvas must cope with the teardown already done, and must not start SDL
    // again.
    canvas.reset();  // the destructor after shutdown()
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

TEST(CanvasWindow, CopyPictureIsRgbRowsTopToBottom) {
    CanvasParams params;
    params.width = 3;
    params.height = 2;
    params.bg = {1, 2, 3};
    auto canvas = make_canvas(params);
    canvas->sheet().set_pen_colour({200, 100, 50});
    canvas->sheet().set_pen_size(1);
    test::stamp(canvas->sheet(), {2, 1}, false);
    const Picture picture = canvas->sheet().copy().value();
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    // Three bytes a pixel with no padding make 3 × 2 × 3 = 18 bytes. Pixel (2, 1) starts at (1 × 3
    // + 2) × 3 = 15, the last three. Unequal channel values would reveal a swapped colour order.
    EXPECT_EQ(picture.rgb, (std::vector<std::uint8_t>{1, 2, 3, 1, 2, 3, 1, 2, 3,  //
                                                      1, 2, 3, 1, 2, 3, 200, 100, 50}));
}

}  // namespace
}  // namespace vorlapad
