#include "model/brush_stamp.h"

#include "brushes/display_text.h"
#include "brushes/stamp_spacing.h"
#include "platform/output.h"

#include <cmath>
#include <vector>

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
    cut_short_ = false;
    const auto line = cache_.line(settings);
    if (!line) {
        report(settings.pentexture, line.error());
        return SDL_Rect{0, 0, 0, 0};
    }
    // Where the stamps of this stretch fall: its start alone, or every spacing
    // along it; or, for the rest of a stretch cut short, what it left.
    const bool rest = rest_to_ && last_pos && rest_to_->x == position.x && rest_to_->y == position.y;
    const bool starts_here =
        !rest && (!last_pos || (stamp_due_ && last_pos->x == position.x && last_pos->y == position.y));
    std::vector<SDL_Point> points;
    double carried = 0;
    if (rest) {
        points = std::move(rest_);
        carried = rest_carried_;
    } else if (starts_here) {
        points.push_back(position);
    } else {
        const SDL_Point from = *last_pos;
        const double dx = double(position.x) - from.x, dy = double(position.y) - from.y;
        const double length = std::hypot(dx, dy);
        const brushes::SpacedStamps spaced =
            brushes::space_stamps(length, brushes::stamp_spacing(settings.pen_size + 4), carried_);
        carried = spaced.carried;
        for (const double offset : spaced.offsets)
            points.push_back(SDL_Point{int(std::lround(from.x + dx * offset / length)),
                                       int(std::lround(from.y + dy * offset / length))});
    }
    rest_.clear();
    rest_to_.reset();
    // A stamp that cannot be made paints nothing of the stretch, its line neither;
    // while the brush stays unusable, neither do stretches too short for a stamp.
    Result<brushes::ReadyStamp> first = Error{"no stamp"};
    if (!points.empty()) {
        first = cache_.next(settings);
        if (!first) {
            report(settings.pentexture, first.error());
            unusable_ = true;
            return SDL_Rect{0, 0, 0, 0};
        }
        unusable_ = false;
    } else if (unusable_) {
        return SDL_Rect{0, 0, 0, 0};
    }

    SDL_Rect changed{0, 0, 0, 0};
    // The rest of a stretch has its line already, drawn under its first stamps.
    if (line->width > 0 && last_pos && !rest)
        changed = wide_line(target, *last_pos, position, line->width, line->colour);
    last_pos = position;
    stamp_due_ = false;
    carried_ = starts_here ? 0 : carried;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto ready = i == 0 ? std::move(first) : cache_.next(settings);
        if (!ready) {
            report(settings.pentexture, ready.error());
            unusable_ = true;
            break;
        }
        changed = rect_union(changed, blit_centred(ready->surface, target, points[i]));
        // A slow brush (large textures decoded for the first time) lets its
        // caller take other work between stamps; the next call goes on from here.
        if (deadline_ && i + 1 < points.size() && std::chrono::steady_clock::now() >= *deadline_) {
            last_pos = points[i];
            rest_.assign(points.begin() + std::ptrdiff_t(i) + 1, points.end());
            rest_to_ = position;
            rest_carried_ = carried;
            cut_short_ = true;
            break;
        }
    }
    return changed;
}

}  // namespace vorlapad
