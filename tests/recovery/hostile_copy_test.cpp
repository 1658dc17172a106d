// Copies that are damaged, cut short or made to harm: each is refused with a
// message naming the file, moved aside, and never offered again.
#include "recovery/recovery_folder.h"
#include "recovery/recovery_writer.h"
#include "recovery_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vorlapad {
namespace {

using namespace testing_recovery;
using Bytes = std::vector<std::uint8_t>;

// Offsets in a copy whose name is one letter and whose document is empty.
constexpr std::size_t kVersion = 8, kKind = 12, kNameLength = 32, kWidth = 37, kHeight = 41, kGrid = 48, kCell = 49,
                      kTileCount = 60, kFirstIndex = 64, kFirstSize = 68;

// Writes the low byte first whatever the machine's own order, and needs no alignment. It
// overwrites in place, so at + 3 must lie inside the bytes.
void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(value >> (8 * i));
}
// The counterpart of put32. Each byte is widened to unsigned before the shift, because a byte of
// 128 or more shifted by 24 as an int would run into the sign bit.
std::uint32_t get32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}
// A change made to pass the checksum: only the checks behind it can refuse it.
void fix_checksum(Bytes& bytes) {
    // The last four bytes hold the CRC-32 of everything before them. Call this after the final
    // change to a copy, and only with four bytes or more, since size() - 4 would otherwise wrap
    // around.
    put32(bytes, bytes.size() - 4, std::uint32_t(crc32(0, bytes.data(), uInt(bytes.size() - 4))));
}
// Takes its own copy of the bytes, so the good one stays intact for other uses. The result has a
// valid checksum again and can be patched once more.
Bytes patched(Bytes bytes, std::size_t at, std::uint32_t value) {
    put32(bytes, at, value);
    fix_checksum(bytes);
    return bytes;
}

// The offsets above hold only for these settings: the one-letter name ends just before the width,
// at 32 + 4 + 1 = 37, and the document adds no bytes. A longer name would shift every later field.
RecoverySettings small_settings(bool grid_mode) {
    RecoverySettings settings = grid_mode ? grid(400, 280, 2) : freehand(200, 140);  // 4 × 3 tiles each
    // assigned whole: GCC 12 warns falsely (-Wrestrict) of a literal's assignment inlined here
    settings.name = std::string(1, 'a');
    settings.document.clear();
    return settings;
}

// A base and a changes file as the writer makes them.
struct GoodCopy {
    // The contents of the two files in memory, so a case can alter them without touching the disk.
    Bytes base, changes;
};
// Hands the mirror two complete states in turn: the first, with the whole plane, makes the base,
// and the second, after one small edit, the changes file.
GoodCopy good_copy(const TempFolder& folder, bool grid_mode) {
    const RecoverySettings settings = small_settings(grid_mode);
    Plane plane = patterned(settings, 1);
    RecoveryMirror mirror(folder / "good.base", folder / "good.changes");
    ChangeTracker tracker(plane.width, plane.height, plane.bytes_per_pixel);
    HandOver first;
    first.settings = settings;
    first.tiles = tracker.take(plane.bytes.data(), plane.row_bytes(), SIZE_MAX);
    first.complete = true;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns one.
    EXPECT_TRUE(mirror.apply(std::move(first)).ok());
    // The flipped byte belongs to the pixel at (0, 0), and the note below marks just that pixel,
    // so the second take has a change to hand over.
    plane.bytes[0] ^= 0x55;
    tracker.note(0, 0, 1, 1);
    HandOver second;
    second.settings = settings;
    second.tiles = tracker.take(plane.bytes.data(), plane.row_bytes(), SIZE_MAX);
    second.complete = true;
    EXPECT_TRUE(mirror.apply(std::move(second)).ok());
    // Both files are read whole here, so the caller may delete them afterwards.
    return {file_bytes(folder / "good.base"), file_bytes(folder / "good.changes")};
}

// One way to spoil a copy together with the reason expected for its refusal. Checking the reason
// matters: a case refused by an earlier check than the one intended would otherwise pass
// unnoticed.
struct Hostile {
    const char* what;
    // Makes dead.base and perhaps dead.changes from the good copy.
    std::function<void(const TempFolder&, const GoodCopy&)> make;
    const char* message;  // part of the error
};

// The name "dead" is what the test looks for in the error and in the name after moving aside.
void base_of(const TempFolder& folder, const Bytes& bytes) { write_bytes(folder / "dead.base", bytes); }

TEST(HostileCopies, AreRefusedAndMovedAside) {
    const Hostile cases[] = {
        {"an empty file", [](auto& f, auto&) { base_of(f, {}); }, "not a recovery copy"},
        {"another file's magic",
         [](auto& f, auto& good) {
             // The checksum is left stale on purpose: the expected message shows that the magic is
             // checked before it.
             Bytes b = good.base;
             b[0] = 'P';
             base_of(f, b);
         },
         "not a recovery copy"},
        {"cut in half",
         [](auto& f, auto& good) { base_of(f, Bytes(good.base.begin(), good.base.begin() + good.base.size() / 2)); },
         "checksum"},
        {"cut before its last bytes",
         [](auto& f, auto& good) { base_of(f, Bytes(good.base.begin(), good.base.end() - 2)); }, "checksum"},
        {"one bit flipped",
         [](auto& f, auto& good) {
             // A CRC detects every single flipped bit, wherever it falls; the checksum isn't
             // renewed, so this must be the error.
             Bytes b = good.base;
             b[b.size() / 2] ^= 0x10;
             base_of(f, b);
         },
         "checksum"},
        {"a huge width", [](auto& f, auto& good) { base_of(f, patched(good.base, kWidth, 1000000)); }, "cannot be"},
        {"more pixels than any picture",
         [](auto& f, auto& good) {
             // Neither side comes near the million of the case before, but 16384 * 16384 is
             // 268,435,456 pixels, so the product has to be checked as well. Patching twice is
             // fine because each call renews the checksum.
             Bytes b = patched(good.base, kWidth, 16384);
             base_of(f, patched(b, kHeight, 16384));
         },
         "cannot be"},
        {"a negative height", [](auto& f, auto& good) { base_of(f, patched(good.base, kHeight, std::uint32_t(-5))); },
         "cannot be"},
        {"a name of four gigabytes",
         [](auto& f, auto& good) { base_of(f, patched(good.base, kNameLength, 0xffffffffu)); }, "header"},
        {"another version", [](auto& f, auto& good) { base_of(f, patched(good.base, kVersion, 2)); }, "version"},
        {"a changes file named as a base", [](auto& f, auto& good) { base_of(f, good.changes); }, "kind"},
        {"a grid mode of 15",
         [](auto& f, auto& good) {
             // The mode is a single byte with the cell size right behind it, so put32 would spoil
             // that field too.
             Bytes b = good.base;
             b[kGrid] = 15;
             fix_checksum(b);
             base_of(f, b);
         },
         "grid mode"},
        {"more tiles than the picture has",
         [](auto& f, auto& good) { base_of(f, patched(good.base, kTileCount, 0x7fffffff)); }, "more tiles"},
        {"a tile outside the picture", [](auto& f, auto& good) { base_of(f, patched(good.base, kFirstIndex, 9999)); },
         "outside"},
        {"a tile twice", [](auto& f, auto& good) { base_of(f, patched(good.base, kFirstIndex, 1)); }, "twice"},
        {"a tile of two gigabytes", [](auto& f, auto& good) { base_of(f, patched(good.base, kFirstSize, 0x7fffffff)); },
         "larger than any tile"},
        {"a tile's pixels garbled",
         [](auto& f, auto& good) {
             Bytes b = good.base;
             // Starts behind the tile's index and size, which stay right, so the refusal has to
             // come from the tile's data.
             for (std::size_t i = kFirstSize + 4; i < kFirstSize + 4 + 16; ++i) b[i] ^= 0xa5;
             fix_checksum(b);
             base_of(f, b);
         },
         "damaged"},
        {"bytes after the tiles",
         [](auto& f, auto& good) {
             Bytes b = good.base;
             // Inserted before the last four bytes, because the checksum must remain at the end to
             // be found.
             b.insert(b.end() - 4, {1, 2, 3});
             fix_checksum(b);
             base_of(f, b);
         },
         "more than its tiles"},
        {"a base missing its tiles",
         [](auto& f, auto& good) {
             // The count says one tile fewer, and the last tile's record is gone.
             Bytes b = good.base;
             const std::uint32_t count = get32(b, kTileCount);
             std::size_t at = kFirstIndex;
             // A record is an index, a size and that many bytes of data, hence 8 plus the size.
             // The loop passes all records but the last: with 4 x 3 = 12 tiles it skips 11, and at
             // then points to the twelfth.
             for (std::uint32_t i = 0; i + 1 < count; ++i) at += 8 + get32(b, at + 4);
             b.erase(b.begin() + at, b.end() - 4);
             // Count and records agree again, so the file is sound in itself and fails only for
             // not covering the picture.
             put32(b, kTileCount, count - 1);
             fix_checksum(b);
             base_of(f, b);
         },
         "whole picture"},
        {"changes of another size",
         [](auto& f, auto& good) {
             // The base is good here, so the refusal must come from the changes file. Its width of
             // 100 would be acceptable alone; it just differs from the base.
             base_of(f, good.base);
             write_bytes(f / "dead.changes", patched(good.changes, kWidth, 100));
         },
         "not that of its base"},
        {"changes cut short",
         [](auto& f, auto& good) {
             base_of(f, good.base);
             // Nine bytes take away the four of the checksum and five before it. The message has
             // to name the changes file, not the base.
             write_bytes(f / "dead.changes", Bytes(good.changes.begin(), good.changes.end() - 9));
         },
         "dead.changes"},
        {"a folder", [](auto& f, auto&) { fs::create_directories(f.path / "dead.base"); }, "folder"},
#ifndef _WIN32
        {"a link to a good copy",
         [](auto& f, auto& good) {
             // The link leads to a perfectly good copy, so being a link is the only reason left to
             // refuse it.
             write_bytes(f / "elsewhere", good.base);
             fs::create_symlink(f.path / "elsewhere", f.path / "dead.base");
         },
         "link"},
        {"a named pipe", [](auto& f, auto&) { ASSERT_EQ(mkfifo((f / "dead.base").c_str(), 0600), 0); },
         "not a regular file"},
#endif
    };
    // Each case gets a new folder and runs for both kinds of picture, since their copies are read
    // differently in part.
    for (bool grid_mode : {false, true}) {
        for (const Hostile& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (grid_mode ? " (grid mode)" : ""));
            TempFolder folder;
            GoodCopy good = good_copy(folder, grid_mode);
            // If the header's layout changes, this stops the test before the cases patch the wrong
            // fields.
            ASSERT_EQ(get32(good.base, kCell), grid_mode ? 2u : 1u);  // the offsets hold
            // Only the spoilt copy may remain, or the count of left copies below wouldn't be one.
            fs::remove(folder.path / "good.base");
            fs::remove(folder.path / "good.changes");
            c.make(folder, good);

            auto program = RecoveryFolder::open(folder.path.string());
            ASSERT_TRUE(program.ok()) << program.error();
            // A damaged copy is still listed; it is judged when it is read.
            std::vector<LeftCopy> copies = (*program)->left_copies();
            ASSERT_EQ(copies.size(), 1u);
            auto read = copies[0].read();
            ASSERT_FALSE(read.ok());
            EXPECT_NE(read.error().find(c.message), std::string::npos) << read.error();
            EXPECT_NE(read.error().find("dead."), std::string::npos) << read.error();
            copies[0].move_aside();
            // symlink_status looks at the entry itself and doesn't follow it, so in the link case
            // this proves that the link was moved.
            EXPECT_TRUE(fs::exists(fs::symlink_status(folder.path / "dead.base.refused")));
            // The same open folder is asked again, so a refused copy must drop out at once and not
            // only at the next start.
            EXPECT_TRUE((*program)->left_copies().empty());
        }
    }
}

// The good copy itself is read, so the table refuses for its own reasons.
TEST(HostileCopies, TheUnchangedCopyIsRead) {
    // Uses the same file names and both files, so the names or the presence of changes can't be
    // what gets the copies in the table refused.
    for (bool grid_mode : {false, true}) {
        TempFolder folder;
        GoodCopy good = good_copy(folder, grid_mode);
        write_bytes(folder / "dead.base", good.base);
        write_bytes(folder / "dead.changes", good.changes);
        auto copy = read_recovery_copy(folder / "dead.base", folder / "dead.changes");
        ASSERT_TRUE(copy.ok()) << copy.error();
        // The settings must come back equal as a whole, including the one-letter name and the
        // empty document.
        EXPECT_EQ(copy->settings, small_settings(grid_mode));
    }
}

}  // namespace
}  // namespace vorlapad
