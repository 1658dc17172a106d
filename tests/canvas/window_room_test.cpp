// How zooming in grows the drawing window: toward the zoomed picture, within
// the room beside the panel, its top-left kept unless the room's edge pushes it.
#include "canvas/window_room.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorlapad {
namespace {

// One row of the growth table: wanted is a size alone, while now and expected pair a position with
// a size, because growing can also move the window.
struct GrowCase {
    const char* name;
    WindowPlace now;
    SDL_Point wanted;
    WindowPlace expected;
};

TEST(WindowRoom, GrowsTowardTheZoomedPictureWithinTheRoom) {
    // 1600 x 1050 from (0, 30): a 1920 x 1080 screen less a top bar and a 320 px panel column;
    // frames of 4 px round a 20 px title bar
    const SDL_Rect room{0, 30, 1600, 1050};
    // Places describe the area inside the frame. With 24 px above and 4 px on the other sides it
    // can span x 4 to 1596 and y 54 to 1076, so at x 600 a width of 996 still fits, and a height
    // of 400 pushes the top up to 1076 - 400 = 676.
    const FrameBorders frame{24, 4, 4, 4};
    // An axis that does not grow is left alone even where it leaves the room: 1500 + 300 ends at
    // 1800, past 1596, yet x stays because only the height grows.
    const std::vector<GrowCase> cases = {
        {"Room enough: the top-left stays", {{600, 300}, {32, 32}}, {64, 64}, {{600, 300}, {64, 64}}},
        {"Exactly to the right edge", {{600, 300}, {32, 32}}, {996, 32}, {{600, 300}, {996, 32}}},
        {"One past the right edge: back by one", {{600, 300}, {32, 32}}, {997, 32}, {{599, 300}, {997, 32}}},
        {"Past the bottom edge: up", {{600, 800}, {32, 32}}, {32, 400}, {{600, 676}, {32, 400}}},
        {"Larger than the room: the whole room", {{600, 300}, {32, 32}}, {4000, 3000}, {{4, 54}, {1592, 1022}}},
        {"Never smaller than now (the person made it larger)",
         {{10, 60}, {1800, 400}},
         {900, 300},
         {{10, 60}, {1800, 400}}},
        {"Only the axis that grows moves", {{1500, 60}, {300, 32}}, {300, 64}, {{1500, 60}, {300, 64}}},
        {"A window left of the room stays there", {{-50, 300}, {32, 32}}, {64, 32}, {{-50, 300}, {64, 32}}},
    };
    for (const GrowCase& c : cases) EXPECT_EQ(grown_window(room, frame, c.now, c.wanted), c.expected) << c.name;
}

// A place that already fits gives nullopt rather than an unchanged copy. For a width of 1913 the
// result is cut to 1912, and its left edge goes from 1000 to 1916 - 1912 = 4.
TEST(WindowRoom, AWindowLargerThanTheScreenIsBroughtWithinIt) {
    const SDL_Rect screen{0, 30, 1920, 1050};
    const FrameBorders frame{24, 4, 4, 4};
    struct Case {
        const char* name;
        WindowPlace now;
        std::optional<WindowPlace> expected;
    };
    const Case cases[] = {
        {"fits: left as it is", {{100, 100}, {800, 600}}, std::nullopt},
        {"exactly the screen with its frame", {{4, 54}, {1912, 1022}}, std::nullopt},
        {"wider: cut, and moved left to fit", {{500, 100}, {3000, 600}}, WindowPlace{{4, 100}, {1912, 600}}},
        {"taller: cut, its left kept", {{100, 100}, {800, 5000}}, WindowPlace{{100, 54}, {800, 1022}}},
        {"larger both ways, from off the screen", {{-300, -200}, {32767, 32767}}, WindowPlace{{4, 54}, {1912, 1022}}},
        {"one past the width: moved back by as little as it must",
         {{1000, 100}, {1913, 600}},
         WindowPlace{{4, 100}, {1912, 600}}},
    };
    for (const Case& c : cases) {
        const std::optional<WindowPlace> place = within_screen(screen, frame, c.now);
        // A mismatch ends the test here, so past the next line both optionals hold a value and can
        // be dereferenced.
        ASSERT_EQ(place.has_value(), c.expected.has_value()) << c.name;
        if (!place) continue;
        EXPECT_EQ(place->position.x, c.expected->position.x) << c.name;
        EXPECT_EQ(place->position.y, c.expected->position.y) << c.name;
        EXPECT_EQ(place->size.x, c.expected->size.x) << c.name;
        EXPECT_EQ(place->size.y, c.expected->size.y) << c.name;
    }
}

TEST(WindowRoom, LargestClientAndFrameLeaveTheBordersRoom) {
    // The right border differs from the left, so swapping them would show in outer.x: 800 - 4 - 6
    // = 790 wide, 600 - 24 - 4 = 572 high.
    const FrameBorders frame{24, 4, 4, 6};
    const SDL_Point largest = largest_client(SDL_Rect{10, 30, 800, 600}, frame);
    EXPECT_EQ(largest.x, 790);
    EXPECT_EQ(largest.y, 572);
    // Placed one border in from the room's corner, the largest client area gets a frame that is
    // exactly the room again.
    const SDL_Rect outer = frame_of(WindowPlace{{14, 54}, largest}, frame);
    EXPECT_EQ(outer.x, 10);
    EXPECT_EQ(outer.y, 30);
    EXPECT_EQ(outer.w, 800);
    EXPECT_EQ(outer.h, 600);
    // a room smaller than the frame still leaves a pixel
    const SDL_Point tiny = largest_client(SDL_Rect{0, 0, 5, 5}, frame);
    // 5 - 10 and 5 - 28 are both negative, so each axis is held at 1.
    EXPECT_EQ(tiny.x, 1);
    EXPECT_EQ(tiny.y, 1);
}

}  // namespace
}  // namespace vorlapad
