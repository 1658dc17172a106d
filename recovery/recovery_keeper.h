// When the canvas thread hands its changes over: the rules between the
// tracker and the writer, with no window and no clock of its own. The canvas
// thread tells it every change and, after each pass, whether the picture has
// unexported changes; it hands over at most every few seconds while there are
// some, goes on pass after pass while a large hand-over is under way, and has
// the copy removed once everything is exported. Not thread-safe: the canvas
// thread alone uses it.
#pragma once

#include "recovery/change_tracker.h"
#include "recovery/recovery_writer.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace vorlapad {

class RecoveryKeeper {
public:
    using Clock = std::chrono::steady_clock;
    // The most the copy lags behind a pass's drawing, besides the writing itself.
    static constexpr std::chrono::seconds kInterval{3};

    // `layout`: how the plane's 4-byte pixels read (absent for cells).
    RecoveryKeeper(RecoveryWriter& writer, RecoverySettings settings, std::optional<PixelLayout> layout);

    // Plane pixels changed (cells in grid mode).
    void changed(int x, int y, int w, int h) { tracker_.note(x, y, w, h); }
    // The project's settings now (the file it was exported to changes them,
    // and a change of the picture's size).
    void set_settings(RecoverySettings settings);

    // After a pass: hands over or removes as the rules say. `pixels` are the
    // plane's, rows `pitch` bytes apart.
    void after_pass(Clock::time_point now, bool unexported, const std::uint8_t* pixels, std::size_t pitch);
    // When the loop should run a pass again even with no event, for a hand-over that is due.
    std::optional<Clock::time_point> next_due() const;
    // A copy was handed over and not since removed.
    bool keeping() const { return keeping_; }

private:
    RecoveryWriter& writer_;
    RecoverySettings settings_;
    std::optional<PixelLayout> layout_;
    ChangeTracker tracker_;
    int bytes_per_pixel_;
    std::optional<Clock::time_point> last_;
    bool settings_changed_ = false;
    bool handing_over_ = false;  // a hand-over larger than one pass goes on
    bool keeping_ = false;
    bool unexported_ = false;
};

// "5 seconds", "3 minutes", "2 hours", "4 days": how long ago a copy was saved.
std::string age_text(std::int64_t seconds);

}  // namespace vorlapad
