// Writes a project's recovery copy on a thread of its own, from hand-overs:
// copies of the tiles that changed, which the canvas thread makes between
// passes. Handing over appends to a queue under a lock held for that alone,
// so neither the canvas thread nor the GTK thread ever waits for the disk;
// the writer takes the whole queue at once, deflates the tiles and, when a
// hand-over completes a consistent picture, writes the files
// (recovery/recovery_copy.h). It keeps no copy of the picture: the base file
// is its store, and it holds only the tiles changed since, deflated.
#pragma once

#include "platform/file.h"
#include "recovery/change_tracker.h"
#include "recovery/recovery_copy.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace vorlapad {

// Where each channel of a 4-byte pixel lies, read as a native 32-bit number.
// An alpha of -1: the pixels have none, and are opaque.
struct PixelLayout {
    int red = 16, green = 8, blue = 0, alpha = 24;  // ARGB8888
};

struct HandOver {
    RecoverySettings settings;
    // 4-byte pixels in this layout become R G B A; absent: the bytes are
    // already in the plane's order (cells).
    std::optional<PixelLayout> layout;
    std::vector<TileCopy> tiles;
    // Every tile changed so far has now been handed over: the copy is consistent and is written.
    bool complete = false;
};

// What the writer knows of the copy: where each tile lies in the base file,
// and the tiles changed since that base, deflated. A hand-over spanning many
// passes (a new picture, a Clear) whose tiles would outgrow an eighth of the
// plane before its last pass puts them aside in a scratch file beside the
// base (<id>.base.spill) until the new base is written. No thread of its own:
// the writer runs it, benchmarks and tests drive it directly.
class RecoveryMirror {
public:
    RecoveryMirror(std::string base_path, std::string changes_path);
    // The scratch file goes; the copy's files stay.
    ~RecoveryMirror() { drop_spill(); }
    RecoveryMirror(const RecoveryMirror&) = delete;
    RecoveryMirror& operator=(const RecoveryMirror&) = delete;

    // Keeps the hand-over's tiles; writes the files when it is complete.
    Result<void> apply(HandOver hand_over);
    // Removes both files and forgets the copy.
    void remove_files();

    // The bytes of the files written; the scratch file's are counted apart.
    std::uint64_t bytes_written() const { return bytes_written_; }
    std::uint64_t bytes_put_aside() const { return bytes_put_aside_; }
    // The deflated tiles held in memory: what the writer costs beyond its queue.
    std::size_t bytes_held() const { return since_base_bytes_; }

private:
    Result<void> commit();
    Result<void> write_base(const recovery_format::Header& header);
    Result<void> spill();
    void drop_spill();
    using Colour = std::array<std::uint8_t, 4>;  // as kept; bytes past the plane's pixel are 0
    std::optional<Colour> uniform_colour(const std::uint8_t* raw, std::size_t size, const PixelLayout* layout) const;
    Result<const std::vector<std::uint8_t>*> deflated_uniform(const Colour& colour, std::size_t size);
    std::size_t held_limit() const { return shape_.row_bytes() * shape_.height / 8; }

    struct Stored {
        std::uint64_t offset = 0;  // of its deflated bytes in the base file
        std::uint32_t size = 0;
    };

    std::string base_path_, changes_path_;
    RecoverySettings settings_;
    Plane shape_;                                        // the plane's size, without its pixels
    std::vector<Stored> base_;                           // per tile, while there is a base
    std::size_t base_bytes_ = 0;                         // its tiles' deflated bytes
    std::vector<std::vector<std::uint8_t>> since_base_;  // per tile, deflated; empty: unchanged
    std::size_t since_base_bytes_ = 0;
    FilePtr spill_file_;
    std::vector<Stored> spilled_;             // per tile, while spilling; size 0: not there
    std::vector<std::uint8_t> raw_, packed_;  // one tile's, reused
    struct Uniform {
        Colour colour;
        std::size_t size;
        std::vector<std::uint8_t> packed;
    };
    std::vector<Uniform> uniform_;  // tiles of one colour, deflated
    std::uint64_t serial_ = 0;
    bool has_base_ = false;
    std::uint64_t bytes_written_ = 0;
    std::uint64_t bytes_put_aside_ = 0;
};

class RecoveryWriter {
public:
    // Called on the writer thread: the first failure to write, and again only
    // after a copy was written since. The copy's files stay where they are.
    using Report = std::function<void(const std::string& error)>;

    RecoveryWriter(std::string base_path, std::string changes_path, Report report);
    // Ends the thread; what is still queued is dropped, and the files stay.
    ~RecoveryWriter();
    RecoveryWriter(const RecoveryWriter&) = delete;
    RecoveryWriter& operator=(const RecoveryWriter&) = delete;

    // Any thread. False while the writer has not yet taken the last hand-over:
    // the canvas thread keeps its marks and hands over later, so at most two
    // hand-overs are ever held.
    bool ready() const { return queued_.load() == 0; }
    void hand_over(HandOver hand_over);
    // Any thread: a clean end. After what is queued, the files go.
    void remove();
    // Any thread: returns once everything handed over so far is written or removed. For tests.
    void wait_idle();

    std::uint64_t bytes_written() const { return bytes_written_.load(); }

private:
    struct Remove {};
    using Message = std::variant<HandOver, Remove>;
    void run() noexcept;

    RecoveryMirror mirror_;
    Report report_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Message> queue_;
    std::atomic<int> queued_{0};
    std::atomic<std::uint64_t> bytes_written_{0};
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vorlapad
