#include "recovery/recovery_copy.h"
#include "recovery/change_tracker.h"
#include "recovery/recovery_writer.h"
#include "recovery_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

namespace vorlapad {
namespace {

using namespace testing_recovery;
using recovery_format::TileGrid;

// What the canvas thread would hand over for `plane` (already in R G B A or cell order).
HandOver hand_over_all(const RecoverySettings& settings, const Plane& plane, ChangeTracker& tracker) {
    HandOver hand_over;
    hand_over.settings = settings;
    hand_over.tiles = tracker.take(plane.bytes.data(), plane.row_bytes(), SIZE_MAX);
    hand_over.complete = !tracker.pending();
    return hand_over;
}

struct RoundTrip {
    const char* what;
    RecoverySettings settings;
};

// A base, then changes on it, read back as the plane they were made from;
// sizes that are no multiple of a tile, a single pixel, and cells.
TEST(RecoveryCopy, RoundTripsPicturesAndCells) {
    const RoundTrip cases[] = {
        {"freehand 200 x 130", freehand(200, 130)},
        {"freehand 1 x 1", freehand(1, 1)},
        {"freehand 64 x 64", freehand(64, 64)},
        {"grid 300 x 200, cell 3 (100 x 66 cells)", grid(300, 200, 3)},
        {"grid 16 x 16, cell 16", grid(16, 16, 16)},
        {"transparent freehand 70 x 40",
         [] {
             RecoverySettings transparent = freehand(70, 40);
             transparent.transparent = true;
             return transparent;
         }()},
        {"transparent grid 90 x 60, cell 3",
         [] {
             RecoverySettings transparent = grid(90, 60, 3);
             transparent.transparent = true;
             return transparent;
         }()},
        // as copies written before cells had alpha
        {"grid of R G B cells 90 x 60, cell 3",
         [] {
             RecoverySettings older = grid(90, 60, 3);
             older.cells_with_alpha = false;
             return older;
         }()},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        RecoveryMirror mirror(folder / "a.base", folder / "a.changes");
        Plane plane = patterned(c.settings, 1);
        ChangeTracker tracker(plane.width, plane.height, plane.bytes_per_pixel);
        ASSERT_TRUE(mirror.apply(hand_over_all(c.settings, plane, tracker)).ok());
        EXPECT_TRUE(fs::exists(folder / "a.base"));

        auto first = read_recovery_copy(folder / "a.base", folder / "a.changes");
        ASSERT_TRUE(first.ok()) << first.error();
        EXPECT_EQ(first->settings, c.settings);
        EXPECT_EQ(first->plane.bytes, plane.bytes);
        EXPECT_GT(first->saved_at, 1700000000);

        // A small change: only a changes file is written beside the base.
        const std::uint8_t* corner = &plane.bytes[plane.bytes.size() - 1];
        plane.bytes.back() = std::uint8_t(*corner + 1);
        plane.bytes.front() = std::uint8_t(plane.bytes.front() + 1);
        tracker.note(plane.width - 1, plane.height - 1, 1, 1);
        tracker.note(0, 0, 1, 1);
        RecoverySettings renamed = c.settings;
        renamed.document = "/tmp/exported elsewhere.png";
        const auto base_before = file_bytes(folder / "a.base");
        ASSERT_TRUE(mirror.apply(hand_over_all(renamed, plane, tracker)).ok());
        if (TileGrid{plane.width, plane.height}.count() > 4) {  // else two tiles outweigh half the base
            EXPECT_EQ(file_bytes(folder / "a.base"), base_before);
            EXPECT_TRUE(fs::exists(folder / "a.changes"));
        }
        auto second = read_recovery_copy(folder / "a.base", folder / "a.changes");
        ASSERT_TRUE(second.ok()) << second.error();
        EXPECT_EQ(second->settings, renamed);
        EXPECT_EQ(second->plane.bytes, plane.bytes);
    }
}

// The picture's 4-byte pixels are kept as R G B A whatever their order in memory.
TEST(RecoveryCopy, PixelsBecomeRgbaFromTheirLayout) {
    TempFolder folder;
    RecoveryMirror mirror(folder / "a.base", folder / "a.changes");
    const RecoverySettings settings = freehand(2, 1);
    // ARGB8888 as a little-endian machine holds it: B G R A.
    std::vector<std::uint8_t> native = {0x30, 0x20, 0x10, 0xff, 0x03, 0x02, 0x01, 0x80};
    ChangeTracker tracker(2, 1, 4);
    HandOver hand_over;
    hand_over.settings = settings;
    hand_over.layout = PixelLayout{};
    hand_over.tiles = tracker.take(native.data(), native.size(), SIZE_MAX);
    hand_over.complete = true;
    ASSERT_TRUE(mirror.apply(std::move(hand_over)).ok());
    auto copy = read_recovery_copy(folder / "a.base", folder / "a.changes");
    ASSERT_TRUE(copy.ok()) << copy.error();
    EXPECT_EQ(copy->plane.bytes, (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0xff, 0x01, 0x02, 0x03, 0x80}));

    // XRGB8888: whatever the unused byte holds, the pixels are opaque.
    tracker.note_all();
    HandOver opaque;
    opaque.settings = settings;
    opaque.layout = PixelLayout{16, 8, 0, -1};
    opaque.tiles = tracker.take(native.data(), native.size(), SIZE_MAX);
    opaque.complete = true;
    ASSERT_TRUE(mirror.apply(std::move(opaque)).ok());
    copy = read_recovery_copy(folder / "a.base", folder / "a.changes");
    ASSERT_TRUE(copy.ok()) << copy.error();
    EXPECT_EQ(copy->plane.bytes, (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0xff, 0x01, 0x02, 0x03, 0xff}));
}

// Tiles of one colour are deflated once per colour and size, not once per
// tile: a picture of one-colour blocks (whole and edge tiles, colours that
// differ only in alpha or in the byte an XRGB pixel leaves unused) beside
// tiles of many colours reads back exactly, as a base and as changes.
TEST(RecoveryCopy, TilesOfOneColourReadBackExactly) {
    struct Case {
        const char* what;
        RecoverySettings settings;
        std::optional<PixelLayout> layout;
    };
    const Case cases[] = {
        {"ARGB picture 200 x 130", freehand(200, 130), PixelLayout{}},
        {"XRGB picture 200 x 130", freehand(200, 130), PixelLayout{16, 8, 0, -1}},
        {"cells 150 x 70", grid(150, 70, 1), std::nullopt},
    };
    const std::uint32_t colours[] = {0x00000000, 0xff102030, 0x80102030, 0x7f102030};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        RecoveryMirror mirror(folder / "a.base", folder / "a.changes");
        Plane native = patterned(c.settings, 9);
        auto fill = [&](int seed, int rows) {
            // every tile one colour of the four, but for one of many colours
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < native.width; ++x) {
                    const int tile = (y / 64) * ((native.width + 63) / 64) + x / 64;
                    if (tile == 1) continue;
                    const std::uint32_t pixel = colours[(tile + seed) % 4];
                    std::memcpy(&native.bytes[native.row_bytes() * y + std::size_t(x) * 4], &pixel, 4);
                }
        };
        // What the copy must hold: R G B A in the plane's order.
        auto expected = [&] {
            std::vector<std::uint8_t> rgba(native.bytes);
            if (!c.layout) return rgba;
            for (std::size_t at = 0; at < rgba.size(); at += 4) {
                std::uint32_t pixel;
                std::memcpy(&pixel, &native.bytes[at], 4);
                rgba[at] = std::uint8_t(pixel >> c.layout->red);
                rgba[at + 1] = std::uint8_t(pixel >> c.layout->green);
                rgba[at + 2] = std::uint8_t(pixel >> c.layout->blue);
                rgba[at + 3] = c.layout->alpha < 0 ? 255 : std::uint8_t(pixel >> c.layout->alpha);
            }
            return rgba;
        };
        ChangeTracker tracker(native.width, native.height, 4);
        for (int seed = 0; seed < 3; ++seed) {
            SCOPED_TRACE(seed);
            // a row of tiles (changes beside the base), then all of them (a new base)
            const int rows = seed == 1 ? 64 : native.height;
            fill(seed, rows);
            if (seed > 0) tracker.note(0, 0, native.width, rows);
            HandOver hand_over;
            hand_over.settings = c.settings;
            hand_over.layout = c.layout;
            hand_over.tiles = tracker.take(native.bytes.data(), native.row_bytes(), SIZE_MAX);
            hand_over.complete = true;
            ASSERT_TRUE(mirror.apply(std::move(hand_over)).ok());
            auto copy = read_recovery_copy(folder / "a.base", folder / "a.changes");
            ASSERT_TRUE(copy.ok()) << copy.error();
            ASSERT_EQ(copy->plane.bytes, expected());
        }
    }
}

// Changes outweighing half the picture make a new base; the changes file of
// the old base then never counts, even if a crash left it behind.
TEST(RecoveryCopy, ChangesOfAnOlderBaseDoNotCount) {
    TempFolder folder;
    RecoveryMirror mirror(folder / "a.base", folder / "a.changes");
    const RecoverySettings settings = freehand(256, 256);
    Plane plane = patterned(settings, 1);
    ChangeTracker tracker(256, 256, 4);
    ASSERT_TRUE(mirror.apply(hand_over_all(settings, plane, tracker)).ok());
    plane.bytes[0] ^= 0xff;
    tracker.note(0, 0, 1, 1);
    ASSERT_TRUE(mirror.apply(hand_over_all(settings, plane, tracker)).ok());
    const auto old_changes = file_bytes(folder / "a.changes");
    ASSERT_FALSE(old_changes.empty());

    plane = patterned(settings, 9);
    tracker.note_all();
    ASSERT_TRUE(mirror.apply(hand_over_all(settings, plane, tracker)).ok());
    EXPECT_FALSE(fs::exists(folder / "a.changes"));
    write_bytes(folder / "a.changes", old_changes);
    auto copy = read_recovery_copy(folder / "a.base", folder / "a.changes");
    ASSERT_TRUE(copy.ok()) << copy.error();
    EXPECT_EQ(copy->plane.bytes, plane.bytes);
}

// Strokes of every size on a picture deflate cannot shrink: after each
// hand-over the files read back as the picture, whether the writer wrote
// changes or a new base from the old one's tiles and its own, and what it
// holds stays within an eighth of the picture.
TEST(RecoveryCopy, ReadsBackAfterEveryChangeWhileHoldingLittle) {
    TempFolder folder;
    RecoveryMirror mirror(folder / "a.base", folder / "a.changes");
    const RecoverySettings settings = freehand(520, 330);  // 9 × 6 tiles, the last ones partial
    Plane plane = plane_for(settings).value();
    plane.bytes.resize(plane.row_bytes() * plane.height);
    std::mt19937 random(11);
    for (auto& byte : plane.bytes) byte = std::uint8_t(random());
    ChangeTracker tracker(plane.width, plane.height, 4);
    ASSERT_TRUE(mirror.apply(hand_over_all(settings, plane, tracker)).ok());
    int bases = 0, changes = 0;
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        const int w = 1 + int(random() % (step % 5 == 4 ? 300u : 40u)), h = 1 + int(random() % 60);
        const int x = int(random() % unsigned(plane.width - w + 1)), y = int(random() % unsigned(plane.height - h + 1));
        for (int row = y; row < y + h; ++row)
            for (std::size_t at = plane.row_bytes() * row + std::size_t(x) * 4;
                 at < plane.row_bytes() * row + std::size_t(x + w) * 4; ++at)
                plane.bytes[at] = std::uint8_t(random());
        tracker.note(x, y, w, h);
        const auto base_before = file_bytes(folder / "a.base");
        ASSERT_TRUE(mirror.apply(hand_over_all(settings, plane, tracker)).ok());
        (file_bytes(folder / "a.base") == base_before ? changes : bases) += 1;
        EXPECT_LE(mirror.bytes_held() * 8, plane.bytes.size());
        auto copy = read_recovery_copy(folder / "a.base", folder / "a.changes");
        ASSERT_TRUE(copy.ok()) << copy.error();
        ASSERT_EQ(copy->plane.bytes, plane.bytes);
    }
    // both ways were taken, more than once
    EXPECT_GT(bases, 1);
    EXPECT_GT(changes, 1);
}

// A hand-over of the whole picture across many passes, of a picture deflate
// cannot shrink, is put aside on disk as it comes rather than held; the new
// base is whole (over an old one or none), and nothing is left aside after it.
TEST(RecoveryCopy, ALongHandOverIsPutAsideNotHeld) {
    TempFolder folder;
    RecoveryMirror mirror(folder / "a.base", folder / "a.changes");
    const RecoverySettings settings = freehand(700, 450);  // 11 × 8 tiles
    std::mt19937 random(5);
    for (const bool over_a_base : {false, true}) {
        SCOPED_TRACE(over_a_base ? "over a base" : "the first base");
        Plane plane = plane_for(settings).value();
        plane.bytes.resize(plane.row_bytes() * plane.height);
        for (auto& byte : plane.bytes) byte = std::uint8_t(random());
        ChangeTracker tracker(plane.width, plane.height, 4);
        const std::size_t pass = 3 * 64 * 64 * 4;
        bool spilled = false;
        while (tracker.pending()) {
            HandOver hand_over;
            hand_over.settings = settings;
            hand_over.tiles = tracker.take(plane.bytes.data(), plane.row_bytes(), pass);
            hand_over.complete = !tracker.pending();
            ASSERT_TRUE(mirror.apply(std::move(hand_over)).ok());
            EXPECT_LE(mirror.bytes_held(), plane.bytes.size() / 8 + pass);
            spilled = spilled || fs::exists(folder / "a.base.spill");
        }
        EXPECT_TRUE(spilled);
        EXPECT_FALSE(fs::exists(folder / "a.base.spill"));
        auto copy = read_recovery_copy(folder / "a.base", folder / "a.changes");
        ASSERT_TRUE(copy.ok()) << copy.error();
        EXPECT_EQ(copy->plane.bytes, plane.bytes);
    }
}

// A hand-over that is not complete writes nothing: tiles taken across passes
// are only a picture once the last of them has come.
TEST(RecoveryCopy, WrittenOnlyWhenComplete) {
    TempFolder folder;
    RecoveryMirror mirror(folder / "a.base", folder / "a.changes");
    const RecoverySettings settings = freehand(300, 300);
    const Plane plane = patterned(settings, 3);
    ChangeTracker tracker(300, 300, 4);
    int hand_overs = 0;
    while (tracker.pending()) {
        HandOver hand_over;
        hand_over.settings = settings;
        hand_over.tiles = tracker.take(plane.bytes.data(), plane.row_bytes(), 64 * 64 * 4 * 5);
        hand_over.complete = !tracker.pending();
        ASSERT_TRUE(mirror.apply(std::move(hand_over)).ok());
        ++hand_overs;
        EXPECT_EQ(fs::exists(folder / "a.base"), !tracker.pending());
    }
    EXPECT_EQ(hand_overs, 5);  // 25 tiles, five at a time
    auto copy = read_recovery_copy(folder / "a.base", folder / "a.changes");
    ASSERT_TRUE(copy.ok()) << copy.error();
    EXPECT_EQ(copy->plane.bytes, plane.bytes);
}

// Whatever was marked is handed over, and nothing else: random rectangles,
// some off the picture, taken a few tiles at a time.
TEST(ChangeTracker, TakesEveryChangedTileOnce) {
    std::mt19937 random(7);
    const RecoverySettings settings = freehand(1000, 700);
    const Plane plane = patterned(settings, 5);
    const TileGrid grid{1000, 700};
    for (int round = 0; round < 20; ++round) {
        ChangeTracker tracker(1000, 700, 4);
        tracker.take(plane.bytes.data(), plane.row_bytes(), SIZE_MAX);  // the first, whole hand-over
        ASSERT_FALSE(tracker.pending());
        std::vector<bool> expected(grid.count(), false);
        for (int i = 0; i < 6; ++i) {
            const int x = int(random() % 1100) - 50, y = int(random() % 800) - 50;
            const int w = 1 + int(random() % 300), h = 1 + int(random() % 200);
            tracker.note(x, y, w, h);
            for (std::size_t t = 0; t < grid.count(); ++t) {
                const auto r = grid.rect(t);
                if (x < r.x + r.w && r.x < x + w && y < r.y + r.h && r.y < y + h) expected[t] = true;
            }
        }
        std::vector<bool> taken(grid.count(), false);
        while (tracker.pending()) {
            for (const TileCopy& copy : tracker.take(plane.bytes.data(), plane.row_bytes(), 50000)) {
                ASSERT_LT(copy.index, grid.count());
                EXPECT_FALSE(taken[copy.index]) << "tile " << copy.index << " twice";
                taken[copy.index] = true;
                const auto r = grid.rect(copy.index);
                for (int y = 0; y < r.h; ++y)
                    ASSERT_EQ(0,
                              std::memcmp(copy.bytes.data() + std::size_t(y) * r.w * 4,
                                          &plane.bytes[(std::size_t(r.y + y) * 1000 + r.x) * 4], std::size_t(r.w) * 4));
            }
        }
        EXPECT_EQ(taken, expected) << "round " << round;
    }
}

// A tile marked again after it was taken is taken again; one copy of the
// whole plane stays within the budget but always moves on.
TEST(ChangeTracker, BudgetBoundsEachTake) {
    const RecoverySettings settings = freehand(640, 640);
    const Plane plane = patterned(settings, 5);
    ChangeTracker tracker(640, 640, 4);
    EXPECT_EQ(tracker.take(plane.bytes.data(), plane.row_bytes(), 3 * 64 * 64 * 4).size(), 3u);
    EXPECT_EQ(tracker.take(plane.bytes.data(), plane.row_bytes(), 1).size(), 1u);  // at least one
    tracker.take(plane.bytes.data(), plane.row_bytes(), SIZE_MAX);
    tracker.note(70, 70, 1, 1);
    auto again = tracker.take(plane.bytes.data(), plane.row_bytes(), SIZE_MAX);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].index, 11u);  // column 1 of row 1, ten tiles a row
    EXPECT_FALSE(tracker.pending());
}

}  // namespace
}  // namespace vorlapad
