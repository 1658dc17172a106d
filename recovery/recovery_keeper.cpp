/*
 * Decides after each pass of the canvas thread what goes to the writer. While there are unexported
 * changes, after_pass() takes changed tiles from the tracker, up to a budget a pass, and queues
 * them with the settings; a hand-over left incomplete goes on in a later pass. Once all is
 * exported it has the copy removed. next_due() tells the caller's loop when to come back.
 */
#include "recovery/recovery_keeper.h"

#include <string>

namespace vorlapad {

namespace {

Plane plane_or_empty(const RecoverySettings& settings) {
    auto plane = plane_for(settings);
    return plane ? std::move(plane).value() : Plane{};
}

}  // namespace

// The planes are worked out from settings_, as the parameter has been moved from by then; this
// needs settings_ declared before tracker_.
RecoveryKeeper::RecoveryKeeper(RecoveryWriter& writer, RecoverySettings settings, std::optional<PixelLayout> layout)
    : writer_(writer),
      settings_(std::move(settings)),
      layout_(layout),
      tracker_(plane_or_empty(settings_).width, plane_or_empty(settings_).height,
               plane_or_empty(settings_).bytes_per_pixel),
      bytes_per_pixel_(plane_or_empty(settings_).bytes_per_pixel) {}

void RecoveryKeeper::set_settings(RecoverySettings settings) {
    if (settings == settings_) return;
    settings_ = std::move(settings);
    settings_changed_ = true;
    // A turn, a crop or a new canvas size: the old tiles say nothing of the
    // new plane, which is copied whole, at once.
    const Plane plane = plane_or_empty(settings_);
    const auto& grid = tracker_.grid();
    if (plane.width != grid.width || plane.height != grid.height || plane.bytes_per_pixel != bytes_per_pixel_) {
        tracker_ = ChangeTracker(plane.width, plane.height, plane.bytes_per_pixel);
        bytes_per_pixel_ = plane.bytes_per_pixel;
        handing_over_ = false;
        last_.reset();
    }
}

void RecoveryKeeper::after_pass(Clock::time_point now, bool unexported, const std::uint8_t* pixels, std::size_t pitch) {
    unexported_ = unexported;
    if (!unexported) {
        // Everything is exported: a clean state, nothing to recover. The next
        // change starts a copy from nothing.
        if (keeping_) {
            writer_.remove();
            keeping_ = false;
            last_.reset();
        }
        handing_over_ = false;
        tracker_.note_all();
        return;
    }
    // After a hand-over at 10 s, a pass at 12 s is too early and one at 13 s is due. While the
    // writer is not ready nothing is taken, so the changes wait in the tracker.
    const bool due = handing_over_ || !last_ || now - *last_ >= kInterval;
    if (!due || (!tracker_.pending() && !settings_changed_) || !writer_.ready()) return;
    HandOver hand_over;
    hand_over.settings = settings_;
    hand_over.layout = layout_;
    hand_over.tiles = tracker_.take(pixels, pitch, ChangeTracker::kPassBudget);
    hand_over.complete = !tracker_.pending();
    handing_over_ = !hand_over.complete;
    settings_changed_ = false;
    last_ = now;
    keeping_ = true;
    writer_.hand_over(std::move(hand_over));
}

std::optional<RecoveryKeeper::Clock::time_point> RecoveryKeeper::next_due() const {
    if (!unexported_ || (!tracker_.pending() && !settings_changed_)) return std::nullopt;
    // The clock's zero point, already past, means at once.
    if (handing_over_ || !last_) return Clock::time_point{};
    return *last_ + kInterval;
}

std::string age_text(std::int64_t seconds) {
    auto count = [](std::int64_t n, const char* unit) { return std::to_string(n) + " " + unit + (n == 1 ? "" : "s"); };
    // Each unit is rounded down: 119 seconds give "1 minute". A negative age gives "0 seconds".
    if (seconds < 60) return count(std::max<std::int64_t>(seconds, 0), "second");
    if (seconds < 3600) return count(seconds / 60, "minute");
    if (seconds < 86400) return count(seconds / 3600, "hour");
    return count(seconds / 86400, "day");
}

}  // namespace vorlapad
