#include "recovery/recovery_keeper.h"
#include "recovery_support.h"

#include <gtest/gtest.h>

namespace vorlapad {
namespace {

using namespace testing_recovery;
using namespace std::chrono_literals;

// The copy follows the picture only while it has unexported changes, at most
// every few seconds, and goes once everything is exported.
TEST(RecoveryKeeper, HandsOverWhileUnexportedAndRemovesWhenExported) {
    TempFolder folder;
    RecoveryWriter writer(folder / "a.base", folder / "a.changes", nullptr);
    const RecoverySettings settings = freehand(300, 200);
    Plane plane = patterned(settings, 1);
    RecoveryKeeper keeper(writer, settings, std::nullopt);
    const auto t0 = RecoveryKeeper::Clock::now();
    auto pass = [&](auto at, bool unexported) {
        keeper.after_pass(at, unexported, plane.bytes.data(), plane.row_bytes());
        writer.wait_idle();
    };
    auto copy = [&] { return read_recovery_copy(folder / "a.base", folder / "a.changes"); };

    pass(t0, false);
    EXPECT_FALSE(fs::exists(folder / "a.base"));
    EXPECT_EQ(keeper.next_due(), std::nullopt);

    pass(t0, true);
    ASSERT_TRUE(copy().ok());
    EXPECT_EQ(copy()->plane.bytes, plane.bytes);

    plane.bytes[4 * (300 * 150 + 250)] ^= 0xff;
    keeper.changed(250, 150, 1, 1);
    pass(t0 + 1s, true);
    EXPECT_NE(copy()->plane.bytes, plane.bytes);  // not yet due
    EXPECT_EQ(keeper.next_due(), t0 + RecoveryKeeper::kInterval);
    pass(t0 + RecoveryKeeper::kInterval, true);
    EXPECT_EQ(copy()->plane.bytes, plane.bytes);
    EXPECT_EQ(keeper.next_due(), std::nullopt);

    // Exported under a new name, then changed: the name comes with the next hand-over.
    RecoverySettings exported = settings;
    exported.document = "/home/ann/new.png";
    keeper.set_settings(exported);
    pass(t0 + 2 * RecoveryKeeper::kInterval, true);
    EXPECT_EQ(copy()->settings.document, "/home/ann/new.png");

    pass(t0 + 3 * RecoveryKeeper::kInterval, false);
    EXPECT_FALSE(fs::exists(folder / "a.base"));
    EXPECT_FALSE(keeper.keeping());
    // Drawing again starts a whole copy at once.
    pass(t0 + 3 * RecoveryKeeper::kInterval + 1s, true);
    ASSERT_TRUE(copy().ok());
    EXPECT_EQ(copy()->plane.bytes, plane.bytes);
}

// A hand-over larger than a pass's budget goes on pass after pass, and the
// files are written only when it is complete.
TEST(RecoveryKeeper, ALargeHandOverSpansPasses) {
    TempFolder folder;
    RecoveryWriter writer(folder / "a.base", folder / "a.changes", nullptr);
    const RecoverySettings settings = freehand(1024, 1024);  // 4 MiB: two budgets
    const Plane plane = patterned(settings, 2);
    RecoveryKeeper keeper(writer, settings, std::nullopt);
    const auto t0 = RecoveryKeeper::Clock::now();
    keeper.after_pass(t0, true, plane.bytes.data(), plane.row_bytes());
    writer.wait_idle();
    EXPECT_FALSE(fs::exists(folder / "a.base"));
    EXPECT_EQ(keeper.next_due(), RecoveryKeeper::Clock::time_point{});  // at once
    keeper.after_pass(t0 + 10ms, true, plane.bytes.data(), plane.row_bytes());
    writer.wait_idle();
    auto copy = read_recovery_copy(folder / "a.base", folder / "a.changes");
    ASSERT_TRUE(copy.ok()) << copy.error();
    EXPECT_EQ(copy->plane.bytes, plane.bytes);
}

// A picture turned or cropped: the copy takes the new size and every pixel of
// it, whether the picture grew or shrank.
TEST(RecoveryKeeper, APictureOfANewSizeIsCopiedWhole) {
    for (const auto& [from, to] :
         {std::pair{freehand(300, 200), freehand(200, 300)}, std::pair{freehand(300, 200), freehand(70, 20)},
          std::pair{freehand(70, 20), freehand(300, 200)}}) {
        TempFolder folder;
        RecoveryWriter writer(folder / "a.base", folder / "a.changes", nullptr);
        const Plane before = patterned(from, 3);
        RecoveryKeeper keeper(writer, from, std::nullopt);
        const auto t0 = RecoveryKeeper::Clock::now();
        keeper.after_pass(t0, true, before.bytes.data(), before.row_bytes());
        writer.wait_idle();

        const Plane after = patterned(to, 4);
        keeper.set_settings(to);
        keeper.after_pass(t0 + 1s, true, after.bytes.data(), after.row_bytes());
        writer.wait_idle();
        auto copy = read_recovery_copy(folder / "a.base", folder / "a.changes");
        ASSERT_TRUE(copy.ok()) << copy.error();
        EXPECT_EQ(copy->settings.width, to.width);
        EXPECT_EQ(copy->settings.height, to.height);
        EXPECT_EQ(copy->plane.bytes, after.bytes) << from.width << " x " << from.height << " to " << to.width;
    }
}

TEST(RecoveryKeeper, AgeText) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {-5, "0 seconds"},    {1, "1 second"},   {59, "59 seconds"}, {60, "1 minute"},
        {3599, "59 minutes"}, {7200, "2 hours"}, {86400, "1 day"},   {864000, "10 days"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(age_text(seconds), text) << seconds;
}

}  // namespace
}  // namespace vorlapad
