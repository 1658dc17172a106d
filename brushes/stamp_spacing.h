// Where a textured brush's stamps fall along a stroke: at one spacing along the
// path, whatever the speed of the motion that drew it. A stamp only where a
// motion event arrived left separate stamps with gaps in a fast drag.
#pragma once

#include <cstddef>
#include <vector>

namespace vorlapad::brushes {

// Brush engines space stamps a quarter of the stamp apart; at least a pixel.
double stamp_spacing(int stamp_side);

// Stamps on one segment of a path.
struct SpacedStamps {
    std::vector<double> offsets;  // from the segment's start, along it, increasing
    double carried = 0;           // path walked since the last stamp, at the segment's end
};

// A bound on the stamps of one segment; a longer segment (a pointer that jumped
// across a huge picture) spaces them wider.
inline constexpr std::size_t kMaxSegmentStamps = 4096;

// The stamps on a segment of `length` pixels every `spacing` pixels of path,
// where `carried` is the path walked since the last stamp before the segment:
// the first falls at spacing - carried. Carrying the rest to the next segment
// keeps the spacing even round curves and across many short motions.
SpacedStamps space_stamps(double length, double spacing, double carried);

}  // namespace vorlapad::brushes
