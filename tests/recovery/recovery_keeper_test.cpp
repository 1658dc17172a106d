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

TEST(RecoveryKeeper, AgeText) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {-5, "0 seconds"},    {1, "1 second"},   {59, "59 seconds"}, {60, "1 minute"},
        {3599, "59 minutes"}, {7200, "2 hours"}, {86400, "1 day"},   {864000, "10 days"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(age_text(seconds), text) << seconds;
}

}  // namespace
}  // namespace vorlapad
