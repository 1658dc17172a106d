/*
 * Places stamps along a stroke one segment at a time; the caller hands each result's `carried` to
 * the next call.
 */
#include "brushes/stamp_spacing.h"

#include <algorithm>
#include <cmath>

namespace vorlapad::brushes {

double stamp_spacing(int stamp_side) { return std::max(1.0, stamp_side / 4.0); }

SpacedStamps space_stamps(double length, double spacing, double carried) {
    SpacedStamps stamps;
    // Written as a negation so that NaN lands here too.
    if (!(length > 0) || !std::isfinite(length)) {
        stamps.carried = carried + std::max(0.0, std::isfinite(length) ? length : 0.0);
        return stamps;
    }
    spacing = std::max({spacing, 1.0, length / double(kMaxSegmentStamps)});
    // Keeps `first` from going negative.
    carried = std::clamp(carried, 0.0, spacing);
    // Counted as whole steps from the first, so no rounding error piles up along the segment.
    const double first = spacing - carried;
    if (first <= length) {
        // Length 10, spacing 4 and carried 1 give first 3, count 2, offsets 3 and 7, and 3 carried
        // on.
        const auto count = std::size_t((length - first) / spacing) + 1;
        stamps.offsets.reserve(count);
        for (std::size_t i = 0; i < count; ++i) stamps.offsets.push_back(first + double(i) * spacing);
    }
    stamps.carried = stamps.offsets.empty() ? carried + length : length - stamps.offsets.back();
    return stamps;
}

}  // namespace vorlapad::brushes
