// Ctrl+C and Ctrl+X through the drawing window's keys: what goes to the
// clipboard with a selection and with a floating piece, and what stays.
#include "canvas_support.h"

#include <memory>
#include <vector>

namespace vorlapad {
namespace {

using namespace testing_support;

// Checks both what the copy hook receives and what the sheet holds afterwards. Each test builds a
// small canvas whose copy_requested hook appends to a Copied record, arranges pieces directly on
// the sheet, then queues a key event that takes effect in the next pass(). The piece has known
// colours, so pictures and sheet can be compared byte for byte.
const Rgb kRed{200, 0, 0};
const Rgb kBlue{0, 0, 200};

// Kept in the order the hook delivered them: index 0 belongs to the first key pressed, index 1 to
// the second.
struct Copied {
    std::vector<std::shared_ptr<const Picture>> pictures;
};

std::unique_ptr<Canvas> canvas_copying(Copied& copied) {
    CanvasParams params;
    params.width = 20;
    params.height = 10;
    // The hook holds a reference to the record, so the record must outlive the canvas; the tests
    // declare it first, which destroys it last.
    params.hooks.copy_requested = [&copied](std::shared_ptr<const Picture> picture) {
        copied.pictures.push_back(std::move(picture));
    };
    return make_canvas(params);
}

// 3 × 2: a red row over a blue one.
SurfacePtr two_rows() {
    SurfacePtr piece = test::make_surface(3, 2);
    for (int x = 0; x < 3; ++x) {
        test::set_pixel(piece.get(), x, 0, test::opaque(kRed));
        test::set_pixel(piece.get(), x, 1, test::opaque(kBlue));
    }
    return piece;
}

// Three bytes a pixel, top row first and no padding between rows: 3 × 2 × 3 = 18 bytes.
const std::vector<std::uint8_t> kTwoRows{200, 0, 0, 200, 0, 0, 200, 0, 0, 0, 0, 200, 0, 0, 200, 0, 0, 200};

TEST(CanvasClipboard, AFloatingPieceIsCopiedWholeAndCutDropsIt) {
    Copied copied;
    auto canvas = canvas_copying(copied);
    ASSERT_NE(canvas, nullptr);
    // Taken before the piece floats, so the last comparison also shows that its one visible pixel,
    // at (19, 9), left no trace.
    const auto blank = all_bytes(canvas->sheet().surface());
    const SurfacePtr piece = two_rows();
    // Over the bottom-right corner: only its top-left pixel is on the picture.
    canvas->sheet().float_picture(piece.get(), SDL_Point{19, 9});

    push_key(SDLK_c, KMOD_LCTRL);
    canvas->pass();
    ASSERT_EQ(copied.pictures.size(), 1u);
    EXPECT_EQ(copied.pictures[0]->width, 3);
    EXPECT_EQ(copied.pictures[0]->height, 2);
    EXPECT_EQ(copied.pictures[0]->rgb, kTwoRows) << "the whole piece, not what shows";
    EXPECT_TRUE(canvas->sheet().floating()) << "a copy leaves it floating";

    push_key(SDLK_x, KMOD_LCTRL);
    canvas->pass();
    ASSERT_EQ(copied.pictures.size(), 2u);
    EXPECT_EQ(copied.pictures[1]->rgb, kTwoRows);
    EXPECT_FALSE(canvas->sheet().floating());
    EXPECT_EQ(all_bytes(canvas->sheet().surface()), blank) << "the cut piece is dropped, not put down";
}

TEST(CanvasClipboard, ACutLiftedPieceGoesBackIntoItsHoleAndOnTheClipboard) {
    Copied copied;
    auto canvas = canvas_copying(copied);
    ASSERT_NE(canvas, nullptr);
    const SurfacePtr piece = two_rows();
    canvas->sheet().float_picture(piece.get(), SDL_Point{4, 4});
    canvas->sheet().put_down();
    const auto drawn = all_bytes(canvas->sheet().surface());
    const std::size_t states = canvas->sheet().history().states();

    canvas->sheet().select_between(SDL_Point{4, 4}, SDL_Point{6, 5});
    canvas->sheet().lift();
    // Moved away first, so that matching the earlier bytes proves a return to (4, 4).
    canvas->sheet().move_piece(SDL_Point{10, 1});
    push_key(SDLK_x, KMOD_LCTRL);
    canvas->pass();
    ASSERT_EQ(copied.pictures.size(), 1u);
    EXPECT_EQ(copied.pictures[0]->rgb, kTwoRows);
    EXPECT_FALSE(canvas->sheet().floating());
    EXPECT_EQ(all_bytes(canvas->sheet().surface()), drawn);
    EXPECT_EQ(canvas->sheet().history().states(), states);

    // With a selection and nothing floating, a cut leaves the background behind.
    canvas->sheet().select_between(SDL_Point{4, 4}, SDL_Point{5, 4});
    push_key(SDLK_x, KMOD_LCTRL);
    canvas->pass();
    ASSERT_EQ(copied.pictures.size(), 2u);
    // Both corners belong to the selection: (4, 4) to (5, 4) is 2 × 1 red pixels, six bytes.
    EXPECT_EQ(copied.pictures[1]->rgb, (std::vector<std::uint8_t>{200, 0, 0, 200, 0, 0}));
    EXPECT_EQ(pixel_at(canvas->sheet().surface(), 4, 4), (Rgb{255, 255, 255}));
    EXPECT_EQ(pixel_at(canvas->sheet().surface(), 6, 4), kRed);
    EXPECT_EQ(canvas->sheet().history().states(), states + 1);
}

}  // namespace
}  // namespace vorlapad
