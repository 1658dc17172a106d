// Painting textured brush stamps onto the picture. The stamps come ready from
// the brush layer's cache; this places them along the stroke's path, adds the
// line joining its positions and the one error line a stroke may print.
#pragma once

#include "brushes/stamp_cache.h"

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlapad {

class BrushStamper {
public:
    // `caching` false decodes every file on every stamp (for comparison only).
    explicit BrushStamper(bool caching = true, std::size_t texture_budget = brushes::StampCache::kTextureCacheBytes);

    // Paints the stroke from `last_pos` to `position` onto `target` and moves
    // `last_pos` there: the joining line when the brush has one, and stamps a
    // quarter of a stamp apart along the stroke's path, the first of a stroke
    // at `position` itself when it starts there or with no `last_pos`.
    // Returns the rectangle that may have changed. When the brush cannot be
    // used it paints nothing, leaves `last_pos` alone and prints one "Error: "
    // line per stroke.
    SDL_Rect stamp(SDL_Surface* target, const brushes::StampSettings& settings, SDL_Point position,
                   std::optional<SDL_Point>& last_pos);

    // Past `deadline` a stretch stops after its current stamp, with `last_pos`
    // at that stamp, and cut_short() says so: the caller takes its other work
    // and calls again for the rest. Without one, every stretch is made whole.
    void set_deadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
        deadline_ = deadline;
        cut_short_ = false;
    }
    bool cut_short() const { return cut_short_; }

    // A new stroke starts its spacing afresh and may print its own error line.
    void new_stroke() {
        error_reported_ = false;
        stamp_due_ = true;
        unusable_ = false;
        carried_ = 0;
        rest_.clear();
        rest_to_.reset();
    }
    void seed(std::uint32_t seed) { cache_.seed(seed); }
    // What the kept textures hold, in bytes of pixels.
    std::size_t texture_cache_bytes() const { return cache_.texture_bytes(); }

private:
    void report(const std::string& key, const std::string& reason);

    brushes::StampCache cache_;
    bool error_reported_ = false;
    // The stroke's first position still wants its stamp.
    bool stamp_due_ = true;
    // The last stamp could not be made.
    bool unusable_ = false;
    // Path walked since the stroke's last stamp.
    double carried_ = 0;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    bool cut_short_ = false;
    // What a stretch cut short has still to stamp, on the way to rest_to_.
    std::vector<SDL_Point> rest_;
    std::optional<SDL_Point> rest_to_;
    double rest_carried_ = 0;
};

}  // namespace vorlapad
