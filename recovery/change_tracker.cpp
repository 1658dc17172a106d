/*
 * Keeps one bit per tile of a plane and gives changed tiles out as copies, a limited number of
 * bytes at a time. The note methods set bits, and take clears them while copying the pixels as
 * they stand at that moment. pending_ has to equal the number of set bits, because it ends the
 * search in take.
 */
#include "recovery/change_tracker.h"

#include <algorithm>
#include <cstring>

namespace vorlapad {

using recovery_format::kTile;

ChangeTracker::ChangeTracker(int width, int height, int bytes_per_pixel)
    : grid_{width, height}, bytes_per_pixel_(bytes_per_pixel), changed_(grid_.count(), false) {
    note_all();
}

void ChangeTracker::note(int x, int y, int w, int h) {
    const int left = std::max(0, x), top = std::max(0, y);
    const int right = std::min(grid_.width, x + std::max(0, w)), bottom = std::min(grid_.height, y + std::max(0, h));
    if (left >= right || top >= bottom) return;
    const int across = grid_.across();
    for (int row = top / kTile; row <= (bottom - 1) / kTile; ++row)
        for (int column = left / kTile; column <= (right - 1) / kTile; ++column) {
            // This is a proxy of vector<bool>, so assigning to it sets the stored bit. Counting
            // just the bits that were clear keeps pending_ exact when a tile is noted twice.
            auto mark = changed_[std::size_t(row) * across + column];
            if (!mark) {
                mark = true;
                ++pending_;
            }
        }
}

void ChangeTracker::note_all() {
    std::fill(changed_.begin(), changed_.end(), true);
    pending_ = changed_.size();
}

std::vector<TileCopy> ChangeTracker::take(const std::uint8_t* pixels, std::size_t pitch, std::size_t budget) {
    std::vector<TileCopy> copies;
    std::size_t used = 0;
    const std::size_t count = changed_.size();
    // Round and round from where the last take stopped, so that tiles changed
    // over and over never keep others waiting.
    for (std::size_t seen = 0; seen < count && pending_ > 0; ++seen, next_ = (next_ + 1) % count) {
        if (!changed_[next_]) continue;
        const auto r = grid_.rect(next_);
        const std::size_t row = std::size_t(r.w) * bytes_per_pixel_;
        // Leaving before next_ moves on keeps this tile marked and first in line for the next
        // call. The first copy is exempt, so even a budget of 0 makes progress.
        if (!copies.empty() && used + row * r.h > budget) break;
        TileCopy copy;
        copy.index = static_cast<std::uint32_t>(next_);
        copy.bytes.resize(row * r.h);
        const std::uint8_t* from = pixels + std::size_t(r.y) * pitch + std::size_t(r.x) * bytes_per_pixel_;
        for (int y = 0; y < r.h; ++y) std::memcpy(copy.bytes.data() + row * y, from + pitch * y, row);
        used += copy.bytes.size();
        copies.push_back(std::move(copy));
        changed_[next_] = false;
        --pending_;
    }
    return copies;
}

}  // namespace vorlapad
