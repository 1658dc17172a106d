// The pen colours used lately, most recent first, for the panel's swatches.
#pragma once

#include "raster/raster.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vorlapad {

class RecentColours {
public:
    static constexpr std::size_t kMax = 12;

    // Puts `colour` first, once; the oldest goes past kMax. True when the row changed.
    bool use(Rgb colour) {
        if (!colours_.empty() && colours_.front() == colour) return false;
        const auto found = std::find(colours_.begin(), colours_.end(), colour);
        if (found != colours_.end())
            std::rotate(colours_.begin(), found, found + 1);
        else {
            colours_.insert(colours_.begin(), colour);
            if (colours_.size() > kMax) colours_.pop_back();
        }
        return true;
    }
    const std::vector<Rgb>& colours() const { return colours_; }

private:
    std::vector<Rgb> colours_;
};

}  // namespace vorlapad
