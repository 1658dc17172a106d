// The canvas thread's share of keeping a recovery copy: which tiles of the
// plane changed since they were last handed over, and copies of them. Marking
// a change costs a few bit writes; copying is bounded per call, so a change of
// the whole picture (a Clear) is handed over across several passes instead of
// one long one. Not thread-safe: the canvas thread alone uses it.
#pragma once

#include "recovery/recovery_copy.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlapad {

// One tile's bytes as the plane holds them, rows tight.
struct TileCopy {
    std::uint32_t index = 0;  // in the plane's tile grid
    std::vector<std::uint8_t> bytes;
};

class ChangeTracker {
public:
    // What one pass copies at most: about a millisecond of the canvas
    // thread's time (bench/recovery_bench.cpp). A Clear of a 3840 × 2160
    // picture is then handed over in 16 passes.
    static constexpr std::size_t kPassBudget = 2u << 20;

    // Everything counts as changed at first: the writer starts from nothing.
    ChangeTracker(int width, int height, int bytes_per_pixel);

    // A change of plane pixels (clipped to the plane).
    void note(int x, int y, int w, int h);
    void note_all();
    bool pending() const { return pending_ > 0; }

    // Copies changed tiles from `pixels` (rows `pitch` bytes apart), at least
    // one and then as long as the copies stay within `budget` bytes, and
    // clears their marks. A tile changed again later is marked again.
    std::vector<TileCopy> take(const std::uint8_t* pixels, std::size_t pitch, std::size_t budget);

    const recovery_format::TileGrid& grid() const { return grid_; }

private:
    recovery_format::TileGrid grid_;
    int bytes_per_pixel_;
    std::vector<bool> changed_;
    std::size_t pending_ = 0;
    std::size_t next_ = 0;  // where the next take starts looking
};

}  // namespace vorlapad
