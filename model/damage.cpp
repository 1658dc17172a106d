/*
 * Collects changed rectangles and keeps their list short. add() clips a rectangle, folds in those
 * it merges with cheaply and, when the list grows too long, calls merge_cheapest_pair(), which
 * hands its union back to add(). Once whole_ is set, further rectangles are ignored until clear().
 */
#include "model/damage.h"

#include "raster/raster.h"

#include <algorithm>

namespace vorlapad {

namespace {

long long area(const SDL_Rect& r) { return rect_empty(r) ? 0 : static_cast<long long>(r.w) * r.h; }

// Pixels a merge of a and b would copy that neither of them holds.
long long merge_waste(const SDL_Rect& a, const SDL_Rect& b) {
    // The overlap is subtracted twice with the two areas, so it is added back once. Two 10 × 10
    // squares with a gap of 10 between them have a 30 × 10 union: 300 - 100 - 100 + 0 = 100.
    return area(rect_union(a, b)) - area(a) - area(b) + area(rect_intersection(a, b));
}

}  // namespace

void Damage::add(SDL_Rect rect) {
    if (whole_) return;
    rect = rect_intersection(rect, bounds_);
    if (rect_empty(rect)) return;
    // A merged rectangle may now reach others, so look again until none merges.
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = rects_.begin(); it != rects_.end(); ++it) {
            if (merge_waste(*it, rect) <= kMergeSlack) {
                rect = rect_union(*it, rect);
                // Erasing invalidates the iterator, so the scan starts over with the larger
                // rectangle.
                rects_.erase(it);
                merged = true;
                break;
            }
        }
    }
    rects_.push_back(rect);
    // The recursion ends there: two rectangles leave the list and at most one comes back.
    if (rects_.size() > kMaxRects) merge_cheapest_pair();
    if (rects_.size() == 1 && rects_.front().w == bounds_.w && rects_.front().h == bounds_.h) add_whole();
}

void Damage::merge_cheapest_pair() {
    std::size_t best_a = 0, best_b = 1;
    long long best = -1;
    for (std::size_t a = 0; a < rects_.size(); ++a)
        for (std::size_t b = a + 1; b < rects_.size(); ++b) {
            const long long waste = merge_waste(rects_[a], rects_[b]);
            if (best < 0 || waste < best) {
                best = waste;
                best_a = a;
                best_b = b;
            }
        }
    const SDL_Rect merged = rect_union(rects_[best_a], rects_[best_b]);
    // best_b is the larger index; erasing it first keeps best_a valid.
    rects_.erase(rects_.begin() + std::ptrdiff_t(best_b));
    rects_.erase(rects_.begin() + std::ptrdiff_t(best_a));
    // The merged rectangle may overlap others; add() folds those in.
    add(merged);
}

void Damage::add_whole() {
    whole_ = !rect_empty(bounds_);
    rects_.clear();
}

std::vector<SDL_Rect> Damage::rects() const {
    if (whole_) return {bounds_};
    return rects_;
}

SDL_Rect Damage::bounding_box() const {
    if (whole_) return bounds_;
    SDL_Rect box{0, 0, 0, 0};
    for (const SDL_Rect& r : rects_) box = rect_union(box, r);
    return box;
}

void Damage::clear() {
    rects_.clear();
    whole_ = false;
}

}  // namespace vorlapad
