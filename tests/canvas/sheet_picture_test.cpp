// Whole-picture changes on the picture model: each is one undo step whose
// undo gives back the old size and bytes exactly, and whose redo the new.
#include "canvas_support.h"

#include "model/sheet.h"
#include "tools/toolbox.h"

#include <string>
#include <vector>

namespace vorlapad {
namespace {

using namespace testing_support;
using Kind = PictureChange::Kind;
using test::Rgba;

// Everything a state of the picture is: its size, the surface's bytes, the cells.
struct Snapshot {
    // The sides are compared as well as the bytes because a 13 × 9 picture and its quarter turn of
    // 9 × 13 both have 117 pixels, so the amount of data alone would not tell them apart.
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    int columns = 0, rows = 0;
    std::vector<Cell> cells;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// Reads the surface as it stands and does not repaint, so in grid mode cells with a pending
// repaint must be painted first, as draw_something does before it returns.
Snapshot snapshot(const Sheet& sheet) {
    return Snapshot{sheet.settings().width, sheet.settings().height, all_bytes(sheet.surface()),
                    sheet.cells().width,    sheet.cells().height,    sheet.cells().cells};
}

// GoogleTest prints this when a comparison fails, in place of thousands of bytes. Two snapshots
// that differ just in colours therefore print alike.
void PrintTo(const Snapshot& s, std::ostream* out) {
    *out << s.width << " x " << s.height << " pixels, " << s.columns << " x " << s.rows << " cells";
}

// Strokes of several colours, so that every turn and mirror moves bytes that differ.
void draw_something(Sheet& sheet) {
    Toolbox tools{sheet};
    // No mark lies where a mirror or half turn of a 13 × 9 picture puts another: (1, 1) goes to
    // (11, 1), (1, 7) or (11, 7).
    const std::vector<std::pair<Rgb, SDL_Point>> marks{
        {{200, 0, 0}, {1, 1}}, {{0, 150, 0}, {9, 2}}, {{0, 0, 250}, {4, 6}}};
    for (const auto& [colour, at] : marks) {
        sheet.set_pen_colour(colour);
        tools.press(at, Button::Left);
        tools.release(Button::Left);
    }
    // Strokes on a grid change the cells, and the surface follows at the repaint. Without this a
    // snapshot would pair new cells with old pixels.
    if (sheet.grid_mode()) sheet.repaint_cells();
}

struct ChangeCase {
    const char* name;
    PictureChange change;
    SDL_Point freehand_size;  // on a 13 × 9 picture
    SDL_Point grid_size;      // on a 13 × 9 picture of 2-pixel cells (6 × 4, strips of 1 pixel)
};

// Turn::Right90 in the canvas and scale rows just fills the place before the sizes. Those sizes
// count cells in grid mode: 20 × 11 becomes 40 × 22 pixels with cells of 2, and the leftover
// strips of 1 pixel are gone. Turns keep the strips, hence 9 × 13 in both modes.
const ChangeCase kChanges[] = {
    {"left", {Kind::Turn, Turn::Left90}, {9, 13}, {9, 13}},
    {"right", {Kind::Turn, Turn::Right90}, {9, 13}, {9, 13}},
    {"half", {Kind::Turn, Turn::Half}, {13, 9}, {13, 9}},
    {"flip_h", {Kind::Turn, Turn::FlipHorizontal}, {13, 9}, {13, 9}},
    {"flip_v", {Kind::Turn, Turn::FlipVertical}, {13, 9}, {13, 9}},
    {"canvas_larger", {Kind::CanvasSize, Turn::Right90, 20, 11, Anchor::BottomRight}, {20, 11}, {40, 22}},
    {"canvas_smaller", {Kind::CanvasSize, Turn::Right90, 5, 3, Anchor::Centre}, {5, 3}, {10, 6}},
    {"scale_nearest", {Kind::Scale, Turn::Right90, 26, 5, Anchor::Centre, Scaling::Nearest}, {26, 5}, {52, 10}},
    {"scale_smooth", {Kind::Scale, Turn::Right90, 7, 4, Anchor::Centre, Scaling::Smooth}, {7, 4}, {14, 8}},
};

struct Mode {
    const char* name;
    bool grid;
    bool transparent;
};
const Mode kModes[] = {{"freehand", false, false}, {"transparent", false, true}, {"grid", true, false}};

TEST(SheetPictureChange, EachIsOneStepThatUndoesToTheOldSizeAndBytesExactly) {
    for (const Mode& mode : kModes) {
        for (const ChangeCase& c : kChanges) {
            SCOPED_TRACE(std::string(mode.name) + " " + c.name);
            CanvasSettings settings{"test", 13, 9};
            settings.grid_mode = mode.grid;
            settings.cell_size = 2;
            settings.transparent = mode.transparent;
            auto sheet = Sheet::create(settings).value();
            draw_something(*sheet);
            const Snapshot before = snapshot(*sheet);
            // Taken after the strokes, so the comparison below counts the steps of the change
            // alone.
            const std::size_t states = sheet->history().states();

            const auto changed = sheet->change(c.change);
            ASSERT_TRUE(changed) << changed.error();
            const SDL_Point size = mode.grid ? c.grid_size : c.freehand_size;
            EXPECT_EQ(changed.value(), (SDL_Rect{0, 0, size.x, size.y}));
            EXPECT_EQ(sheet->surface()->w, size.x);
            EXPECT_EQ(sheet->surface()->h, size.y);
            EXPECT_EQ(sheet->settings().width, size.x);
            EXPECT_TRUE(sheet->take_damage().whole()) << "the window shows the new picture whole";
            EXPECT_EQ(sheet->history().states(), states + 1) << "one undo step";
            const Snapshot after = snapshot(*sheet);
            // Half turns and mirrors keep 13 × 9, so the size checks above would pass even if
            // nothing had moved. The other kinds have new sizes that those checks already cover.
            if (c.change.kind == Kind::Turn) {
                EXPECT_NE(after, before) << "the change moved something";
            }

            // Undo, redo and undo again: the second undo shows that the redo left the old picture
            // restorable, not just that the first undo worked.
            ASSERT_TRUE(sheet->undo());
            EXPECT_EQ(snapshot(*sheet), before);
            EXPECT_TRUE(sheet->take_damage().whole());
            ASSERT_TRUE(sheet->redo());
            EXPECT_EQ(snapshot(*sheet), after);
            ASSERT_TRUE(sheet->undo());
            EXPECT_EQ(snapshot(*sheet), before);
            // The strokes before the change are still steps of their own.
            ASSERT_TRUE(sheet->undo());
            EXPECT_NE(snapshot(*sheet), before);
        }
    }
}

TEST(SheetPictureChange, TurnsCarryThePixelsAndFourQuarterTurnsAreTheIdentity) {
    auto sheet = Sheet::create(CanvasSettings{"test", 13, 9}).value();
    draw_something(*sheet);
    const Snapshot before = snapshot(*sheet);
    const Rgba red_mark = test::pixel_at(sheet->surface(), 1, 1);
    ASSERT_TRUE(sheet->change({Kind::Turn, Turn::Right90}));
    // Clockwise: the old (x, y) is now at (height - 1 - y, x).
    EXPECT_EQ(test::pixel_at(sheet->surface(), 9 - 1 - 1, 1), red_mark);
    // With the turn above these make four. The sides swap each time, 13 × 9 to 9 × 13 and back, so
    // the size must return too.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sheet->change({Kind::Turn, Turn::Right90}));
    EXPECT_EQ(snapshot(*sheet), before);
}

// The button is never released, so the change itself has to record the stroke before it turns the
// picture. The first undo then takes back the turn alone and the second the stroke; were they one
// step, the first would lead straight to the blank sheet.
TEST(SheetPictureChange, AStrokeInProgressBecomesAStepOfItsOwn) {
    auto sheet = Sheet::create(CanvasSettings{"test", 20, 10}).value();
    const Snapshot blank = snapshot(*sheet);
    Toolbox tools{*sheet};
    tools.press({3, 3}, Button::Left);
    const Snapshot stroke = snapshot(*sheet);
    ASSERT_TRUE(sheet->change({Kind::Turn, Turn::Left90}));
    ASSERT_TRUE(sheet->undo());
    EXPECT_EQ(snapshot(*sheet), stroke);
    ASSERT_TRUE(sheet->undo());
    EXPECT_EQ(snapshot(*sheet), blank);
}

TEST(SheetPictureChange, RefusalsChangeNothing) {
    struct Refusal {
        const char* name;
        CanvasSettings settings;
        std::size_t budget;
        PictureChange change;
        const char* says;
    };
    // On this sheet the requested sizes are cells: 4097 cells of 4 pixels make 16 388 pixels, too
    // long a side although 4097 pixels would not be.
    CanvasSettings grid{"test", 40, 40};
    grid.grid_mode = true;
    grid.cell_size = 4;
    // Each text in `says` is a part of the message that tells one limit from another. The sides of
    // 8193 are shorter than the refused 16 385, so that case must fail on the total of 67 125 249
    // pixels.
    const Refusal refusals[] = {
        {"wider than a side", {"test", 8, 8}, UndoHistory::kDefaultBudget, {Kind::CanvasSize, {}, 16385, 1}, "at most"},
        {"too many pixels", {"test", 8, 8}, UndoHistory::kDefaultBudget, {Kind::Scale, {}, 8193, 8193}, "in all"},
        {"empty", {"test", 8, 8}, UndoHistory::kDefaultBudget, {Kind::Scale, {}, 0, 5}, "at least"},
        {"cells beyond a side", grid, UndoHistory::kDefaultBudget, {Kind::CanvasSize, {}, 4097, 1}, "at most"},
        {"no cells", grid, UndoHistory::kDefaultBudget, {Kind::CanvasSize, {}, 3, 0}, "at least 1 × 1 cells"},
        // 200 × 200 pixels are 160 000 bytes; beside a 20 × 20 picture they
        // need more than a budget of 100 000.
        {"beyond the undo budget", {"test", 200, 200}, 100000, {Kind::Scale, {}, 20, 20}, "undo memory"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        auto sheet = Sheet::create(r.settings, {}, r.budget).value();
        draw_something(*sheet);
        const Snapshot before = snapshot(*sheet);
        const std::size_t states = sheet->history().states();
        // Asked after the snapshot and the count were taken, so the comparisons below also prove
        // that the check by itself leaves picture and history alone.
        EXPECT_FALSE(sheet->check_change(r.change));
        const auto changed = sheet->change(r.change);
        ASSERT_FALSE(changed);
        EXPECT_NE(changed.error().find(r.says), std::string::npos) << changed.error();
        EXPECT_EQ(snapshot(*sheet), before);
        EXPECT_EQ(sheet->history().states(), states);
    }
    // The same shrinking within a budget that holds both pictures.
    auto roomy = Sheet::create(CanvasSettings{"test", 200, 200}, {}, 200000).value();
    // The two pictures take 160 000 + 1 600 = 161 600 bytes, which fit in 200 000, so the refusal
    // above came from the budget and not from the sizes.
    EXPECT_TRUE(roomy->change({Kind::Scale, {}, 20, 20}));
}

// Follows the three steps of a change worked out apart from the sheet: copy the state, change the
// copy, hand it back. Drawing between the copy and the return makes the result stale, and taking
// it would lose those strokes.
TEST(SheetPictureChange, APictureChangedSinceItsCopyIsNotReplaced) {
    auto sheet = Sheet::create(CanvasSettings{"test", 30, 20}).value();
    auto state = sheet->picture_state();
    ASSERT_TRUE(state);
    auto turned = change_picture(state.value(), {Kind::Turn, Turn::Right90});
    ASSERT_TRUE(turned);
    draw_something(*sheet);  // meanwhile, on the canvas thread
    const Snapshot drawn = snapshot(*sheet);
    const auto taken = sheet->take_picture(std::move(turned).value());
    EXPECT_FALSE(taken);
    EXPECT_EQ(snapshot(*sheet), drawn);
}

TEST(SheetPictureChange, ANewCanvasAreaIsTheBackgroundOrTransparent) {
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        CanvasSettings settings{"test", 4, 4, Rgb{10, 20, 30}};
        settings.transparent = transparent;
        auto sheet = Sheet::create(settings).value();
        // Anchored at the right, the old 4 columns move to x = 2 to 5, so the added ones are x = 0
        // and 1. The pixels read below, (0, 0) and (1, 3), lie in them at opposite corners.
        ASSERT_TRUE(sheet->change({Kind::CanvasSize, {}, 6, 4, Anchor::Right}));
        const Rgba added = transparent ? Rgba{0, 0, 0, 0} : Rgba{10, 20, 30, 255};
        EXPECT_EQ(test::pixel_at(sheet->surface(), 0, 0).a, added.a);
        // For a transparent sheet the alpha of 0 is what counts, so its colour values are left
        // unchecked.
        if (!transparent) {
            EXPECT_EQ(test::pixel_at(sheet->surface(), 1, 3), added);
        }
    }
}

}  // namespace
}  // namespace vorlapad
