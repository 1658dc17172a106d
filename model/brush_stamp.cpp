#include "model/brush_stamp.h"

#include "platform/output.h"
#include "brushes/display_text.h"

namespace vorlapad {

BrushStamper::BrushStamper(bool caching, std::size_t texture_budget) : cache_(caching, texture_budget) {}

void BrushStamper::report(const std::string& key, const std::string& reason) {
    if (error_reported_) return;
    error_reported_ = true;
    say("Error: cannot draw with the brush '" + brushes::shorten_text(key, brushes::kLineTextLength) +
        "': " + brushes::shorten_text(reason, brushes::kLineTextLength));
}

SDL_Rect BrushStamper::stamp(SDL_Surface* target, const brushes::StampSettings& settings, SDL_Point position,
                             std::optional<SDL_Point>& last_pos) {
    const auto ready = cache_.next(settings);
    if (!ready) {
        report(settings.pentexture, ready.error());
        return SDL_Rect{0, 0, 0, 0};
    }
    SDL_Rect changed{0, 0, 0, 0};
    if (ready->line_width > 0 && last_pos)
        changed = wide_line(target, *last_pos, position, ready->line_width, ready->colour);
    last_pos = position;
    return rect_union(changed, blit_centred(ready->surface, target, position));
}

}  // namespace vorlapad
