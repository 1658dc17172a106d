// Painting textured brush stamps onto the picture. The stamps come ready from
// the brush layer's cache; this adds the line joining them and the one error
// line a stroke may print.
#pragma once

#include "brushes/stamp_cache.h"

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vorlapad {

class BrushStamper {
public:
    // `caching` false decodes every file on every stamp (for comparison only).
    explicit BrushStamper(bool caching = true, std::size_t texture_budget = brushes::StampCache::kTextureCacheBytes);

    // Paints one stamp at `position` onto `target` and moves `last_pos` there.
    // Returns the rectangle that may have changed. On failure paints nothing,
    // leaves `last_pos` alone and prints one "Error: " line per stroke.
    SDL_Rect stamp(SDL_Surface* target, const brushes::StampSettings& settings, SDL_Point position,
                   std::optional<SDL_Point>& last_pos);

    // A new stroke may print its own error line.
    void new_stroke() { error_reported_ = false; }
    void seed(std::uint32_t seed) { cache_.seed(seed); }
    // What the kept textures hold, in bytes of pixels.
    std::size_t texture_cache_bytes() const { return cache_.texture_bytes(); }

private:
    void report(const std::string& key, const std::string& reason);

    brushes::StampCache cache_;
    bool error_reported_ = false;
};

}  // namespace vorlapad
