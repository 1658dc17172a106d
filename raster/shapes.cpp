#include "raster/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace vorlapad {

namespace {

// Semi-axes are this much shorter than half the box, so that a 3 x 3 ellipse
// is a ring of four, not a square, while larger ones keep the classic
// pixel-art circles (an 8 x 8 has rows of 4, 6 and 8).
constexpr double kAxisShortening = 0.1;

// An interval of box columns, both ends included; empty when lo > hi.
struct Run {
    long long lo = 0, hi = -1;
    bool empty() const { return lo > hi; }
};

Run intersect(Run a, Run b) { return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)}; }

// One pass that lets no staircase step make an L of three pixels: where a
// row (or column, the same code turned) keeps its inner neighbour's start and
// the next row out starts two or more further in, that row out is widened to
// start one further in only. `starts` runs from the outermost row to the
// middle one; `extent` is the box's size across those rows, whose parity
// tells whether the middle row has a mirrored twin.
bool soften_corners(std::vector<long long>& starts, long long extent) {
    bool changed = false;
    const std::size_t half = starts.size();
    for (std::size_t j = half - 1; j >= 1; --j) {
        const long long inner = j + 1 < half ? starts[j + 1] : (extent % 2 == 0 ? starts[j] : starts[j - 1]);
        if (inner == starts[j] && starts[j - 1] >= starts[j] + 2) {
            starts[j - 1] = starts[j] + 1;
            changed = true;
        }
    }
    return changed;
}

// The first column of each row of an ellipse filling a w x h box, from the
// top row to the middle one; the rest mirrors it. Each row takes the pixels
// whose centres lie within the ellipse, at least the middle one or two, and
// the middle row takes the whole width, so the outline touches all four sides.
std::vector<long long> ellipse_starts(long long w, long long h) {
    const long long half = (h + 1) / 2;
    std::vector<long long> starts(std::size_t(half), 0);
    const double a = w / 2.0 - kAxisShortening, b = h / 2.0 - kAxisShortening;
    for (long long j = 0; j + 1 < half; ++j) {
        const double dy = std::abs(j + 0.5 - h / 2.0);
        const double rest = b > 0 ? 1.0 - (dy / b) * (dy / b) : -1.0;
        long long start = w;
        if (rest >= 0) {
            const double reach = a * std::sqrt(rest);
            start = std::max(0LL, static_cast<long long>(std::ceil(w / 2.0 - 0.5 - reach - 1e-9)));
        }
        starts[std::size_t(j)] = std::min(start, (w - 1) / 2);
    }
    // The same rule along columns: column i starts at the first row that reaches it.
    const long long column_half = (w + 1) / 2;
    std::vector<long long> tops(static_cast<std::size_t>(column_half));
    for (;;) {
        bool changed = half > 1 && soften_corners(starts, h);
        if (column_half > 1) {
            // Both step down toward the middle, so each is read once from the middle out.
            for (long long i = column_half - 1, j = 0; i >= 0; --i) {
                while (starts[std::size_t(j)] > i) ++j;
                tops[std::size_t(i)] = j;
            }
            if (soften_corners(tops, w)) {
                changed = true;
                for (long long j = half - 1, i = 0; j >= 0; --j) {
                    while (tops[std::size_t(i)] > j) ++i;
                    starts[std::size_t(j)] = i;
                }
            }
        }
        if (!changed) return starts;
    }
}

// The filled shape of a box, row by row, in box coordinates.
class Outline {
public:
    Outline(Shape shape, long long w, long long h) : w_(w), h_(h) {
        if (shape == Shape::Ellipse) starts_ = ellipse_starts(w, h);
    }
    Run row(long long j) const {
        if (j < 0 || j >= h_) return {};
        if (starts_.empty()) return {0, w_ - 1};
        const long long start = starts_[std::size_t(std::min(j, h_ - 1 - j))];
        return {start, w_ - 1 - start};
    }
    // The pixels of row j whose four neighbours are all in the shape.
    Run inside(long long j) const {
        const Run here = row(j);
        return intersect(intersect({here.lo + 1, here.hi - 1}, row(j - 1)), row(j + 1));
    }

private:
    long long w_, h_;
    std::vector<long long> starts_;  // ellipses only
};

// Grows a rectangle row by row.
struct Growing {
    long long x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    long long pixels = 0;
    bool empty() const { return x1 < x0; }
    long long area() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
    SDL_Rect rect() const { return {int(x0), int(y0), int(x1 - x0 + 1), int(y1 - y0 + 1)}; }
};

// A box's rows as runs: at most two a row, clipped.
class ShapeRows {
public:
    ShapeRows(Shape shape, SDL_Point a, SDL_Point b, int pen, bool filled, SDL_Rect clip) {
        if ((!filled && pen < 1) || rect_empty(clip)) return;
        left_ = std::min(a.x, b.x);
        top_ = std::min(a.y, b.y);
        w_ = static_cast<long long>(std::max(a.x, b.x)) - left_ + 1;
        h_ = static_cast<long long>(std::max(a.y, b.y)) - top_ + 1;
        if (shape == Shape::Ellipse && (w_ > kMaxEllipseSide || h_ > kMaxEllipseSide)) return;
        clip_x0_ = clip.x;
        clip_x1_ = clip_x0_ + clip.w - 1;
        first_ = std::max(0LL, clip.y - top_);
        last_ = std::min(h_ - 1, clip.y + clip.h - 1LL - top_);
        if (first_ > last_) return;
        rectangle_ = shape == Shape::Rectangle;
        filled_ = filled;
        pen_ = pen;
        outer_.emplace(shape, w_, h_);
        // Thicker pens take away the same shape in the box made smaller by the
        // pen on every side, but never the pen-1 outline, so that nothing opens.
        if (!filled && pen_ > 1 && w_ > 2 * pen_ && h_ > 2 * pen_) inner_.emplace(shape, w_ - 2 * pen_, h_ - 2 * pen_);
    }
    bool empty() const { return !outer_; }
    long long first() const { return first_; }
    long long last() const { return last_; }
    long long top() const { return top_; }

    // The runs of box row j, clipped; answers how many (0 to 2).
    int runs(long long j, Run out[2]) const {
        const Run run = outer_->row(j);
        Run hole;  // empty
        if (!filled_ && (pen_ == 1 || inner_)) {
            hole = outer_->inside(j);
            if (inner_) {
                const Run in = inner_->row(j - pen_);
                hole = intersect(hole, {in.lo + pen_, in.hi + pen_});
            }
        }
        int n = 0;
        const auto add = [&](long long lo, long long hi) {
            lo = std::max(left_ + lo, clip_x0_);
            hi = std::min(left_ + hi, clip_x1_);
            if (lo <= hi) out[n++] = {lo, hi};
        };
        if (hole.empty()) {
            add(run.lo, run.hi);
        } else {
            add(run.lo, hole.lo - 1);
            add(hole.hi + 1, run.hi);
        }
        return n;
    }
    // The last row from j on whose runs are those of row j, for a
    // rectangle, whose rows change only at its edges; else j.
    long long same_until(long long j) const {
        if (!rectangle_) return j;
        long long until = last_;
        for (const long long edge : {1LL, pen_, h_ - pen_, h_ - 1})
            if (edge > j) until = std::min(until, edge - 1);
        return until;
    }

private:
    long long left_ = 0, top_ = 0, w_ = 0, h_ = 0;
    long long clip_x0_ = 0, clip_x1_ = -1;
    long long first_ = 0, last_ = -1;
    long long pen_ = 1;
    bool rectangle_ = false, filled_ = false;
    std::optional<Outline> outer_, inner_;
};

}  // namespace

std::vector<Span> shape_spans(Shape shape, SDL_Point a, SDL_Point b, int pen, bool filled, SDL_Rect clip) {
    std::vector<Span> spans;
    const ShapeRows rows(shape, a, b, pen, filled, clip);
    if (rows.empty()) return spans;
    Run runs[2];
    for (long long j = rows.first(); j <= rows.last(); ++j) {
        const int n = rows.runs(j, runs);
        for (int k = 0; k < n; ++k) spans.push_back({int(rows.top() + j), int(runs[k].lo), int(runs[k].hi)});
    }
    return spans;
}

void shape_bands(Shape shape, SDL_Point a, SDL_Point b, int pen, bool filled, SDL_Rect clip, std::vector<Band>& out) {
    out.clear();
    const ShapeRows rows(shape, a, b, pen, filled, clip);
    if (rows.empty()) return;
    Run runs[2], before[2];
    int before_n = -1;
    for (long long j = rows.first(); j <= rows.last();) {
        const int n = rows.runs(j, runs);
        const long long until = rows.same_until(j);
        const int y1 = int(rows.top() + until);
        bool same = n == before_n;
        for (int k = 0; same && k < n; ++k) same = runs[k].lo == before[k].lo && runs[k].hi == before[k].hi;
        if (same) {
            for (int k = 0; k < n; ++k) out[out.size() - std::size_t(n - k)].y1 = y1;
        } else {
            for (int k = 0; k < n; ++k) out.push_back({int(rows.top() + j), y1, int(runs[k].lo), int(runs[k].hi)});
            std::copy_n(runs, n, before);
            before_n = n;
        }
        j = until + 1;
    }
}

SDL_Rect paint_spans(SDL_Surface* surface, const std::vector<Span>& spans, Rgb colour) {
    if (!surface) return kNoRect;
    const Uint32 pixel = SDL_MapRGB(surface->format, colour.r, colour.g, colour.b);
    SDL_Rect changed = kNoRect;
    const SDL_Rect whole{0, 0, surface->w, surface->h};
    for (const Span& span : spans) {
        SDL_Rect run = rect_intersection({span.x0, span.y, span.x1 - span.x0 + 1, 1}, whole);
        if (rect_empty(run)) continue;
        SDL_FillRect(surface, &run, pixel);
        changed = rect_union(changed, run);
    }
    return changed;
}

SDL_Rect paint_spans(CellGrid& grid, const std::vector<Span>& spans, Cell colour) {
    if (grid.cells.size() < std::size_t(std::max(grid.width, 0)) * std::size_t(std::max(grid.height, 0)))
        return kNoRect;
    SDL_Rect changed = kNoRect;
    const SDL_Rect whole{0, 0, grid.width, grid.height};
    for (const Span& span : spans) {
        const SDL_Rect run = rect_intersection({span.x0, span.y, span.x1 - span.x0 + 1, 1}, whole);
        if (rect_empty(run)) continue;
        std::fill_n(&grid.at(run.y, run.x), run.w, colour);
        changed = rect_union(changed, run);
    }
    return changed;
}

SDL_Rect draw_shape(SDL_Surface* surface, Shape shape, SDL_Point a, SDL_Point b, int pen, bool filled, Rgb colour) {
    if (!surface) return kNoRect;
    return paint_spans(surface, shape_spans(shape, a, b, pen, filled, {0, 0, surface->w, surface->h}), colour);
}

SDL_Rect draw_shape(CellGrid& grid, Shape shape, SDL_Point a, SDL_Point b, int pen, bool filled, Cell colour) {
    return paint_spans(grid, shape_spans(shape, a, b, pen, filled, {0, 0, grid.width, grid.height}), colour);
}

std::vector<SDL_Rect> cover_rects(const std::vector<Span>& spans, long long waste) {
    // Two lanes: the first run of each row and, when there are more, its
    // last, so that the two sides of an outline gather apart.
    std::vector<SDL_Rect> rects;
    Growing lanes[2];
    const auto add = [&](Growing& lane, const Span& span) {
        const long long length = static_cast<long long>(span.x1) - span.x0 + 1;
        if (!lane.empty()) {
            Growing grown = lane;
            grown.x0 = std::min<long long>(grown.x0, span.x0);
            grown.x1 = std::max<long long>(grown.x1, span.x1);
            grown.y0 = std::min<long long>(grown.y0, span.y);
            grown.y1 = std::max<long long>(grown.y1, span.y);
            grown.pixels += length;
            if (grown.area() <= 2 * grown.pixels + waste) {
                lane = grown;
                return;
            }
            rects.push_back(lane.rect());
        }
        lane = {span.x0, span.y, span.x1, span.y, length};
    };
    for (std::size_t i = 0; i < spans.size();) {
        std::size_t end = i;
        while (end < spans.size() && spans[end].y == spans[i].y) ++end;
        for (std::size_t k = i; k + 1 < end || k == i; ++k) add(lanes[0], spans[k]);
        if (end - i > 1) add(lanes[1], spans[end - 1]);
        i = end;
    }
    for (const Growing& lane : lanes)
        if (!lane.empty()) rects.push_back(lane.rect());
    return rects;
}

}  // namespace vorlapad
