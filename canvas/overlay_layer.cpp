#include "canvas/overlay_layer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vorlapad {

namespace {

long long floor_div(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The rectangle helpers again, here where the compiler sees them: a preview's
// pass calls them a few times for each window row of an outline.
SDL_Rect meet(const SDL_Rect& a, const SDL_Rect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (a.w <= 0 || a.h <= 0 || b.w <= 0 || b.h <= 0 || x1 <= x0 || y1 <= y0) return kNoRect;
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

SDL_Rect join(const SDL_Rect& a, const SDL_Rect& b) {
    if (a.w <= 0 || a.h <= 0) return b.w <= 0 || b.h <= 0 ? kNoRect : b;
    if (b.w <= 0 || b.h <= 0) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

WindowOverlayPainter::WindowOverlayPainter(SDL_Surface* window, const View& view, SDL_Rect clip,
                                           std::vector<WindowFill>* record)
    : window_(window),
      view_(view),
      clip_(rect_intersection(clip, SDL_Rect{0, 0, window->w, window->h})),
      record_(record) {
    SDL_GetClipRect(window_, &old_clip_);
    SDL_SetClipRect(window_, &clip_);
}

WindowOverlayPainter::~WindowOverlayPainter() { SDL_SetClipRect(window_, &old_clip_); }

Uint32 WindowOverlayPainter::map(Rgb colour) const { return SDL_MapRGB(window_->format, colour.r, colour.g, colour.b); }

SDL_Rect WindowOverlayPainter::shown(SDL_Rect rect) const {
    const Zoom z = view_.zoom();
    const SDL_Point scroll = view_.scroll();
    if (z.den == 1) {  // at and above 100 %, no division: this runs for each band
        const long long x0 = 1LL * rect.x * z.num - scroll.x, y0 = 1LL * rect.y * z.num - scroll.y;
        const long long w = 1LL * rect.w * z.num, h = 1LL * rect.h * z.num;
        const auto bounded = [](long long v) { return int(std::clamp(v, -(1LL << 30), 1LL << 30)); };
        return SDL_Rect{bounded(x0), bounded(y0), bounded(w), bounded(h)};
    }
    // A window pixel shows the picture pixel under its top-left corner, so
    // below 100 % a run starts and ends at the window pixels of its ends.
    const long long x0 = floor_div(1LL * rect.x * z.num, z.den) - scroll.x;
    const long long y0 = floor_div(1LL * rect.y * z.num, z.den) - scroll.y;
    const long long x1 = floor_div((1LL * rect.x + rect.w - 1) * z.num, z.den) + z.num - 1 - scroll.x;
    const long long y1 = floor_div((1LL * rect.y + rect.h - 1) * z.num, z.den) + z.num - 1 - scroll.y;
    const auto bounded = [](long long v) { return int(std::clamp(v, -(1LL << 30), 1LL << 30)); };
    return SDL_Rect{bounded(x0), bounded(y0), bounded(x1 - x0 + 1), bounded(y1 - y0 + 1)};
}

void WindowOverlayPainter::fill(SDL_Rect window_rect, Uint32 value) {
    const SDL_Rect clipped = meet(window_rect, clip_);
    if (clipped.w <= 0) return;
    if (record_)
        record_->push_back(WindowFill{clipped, value, record_->size(), checker_});
    else if (checker_)
        fill_checker(window_, view_, clipped);
    else
        SDL_FillRect(window_, &clipped, value);
}

void WindowOverlayPainter::cleared_bands(std::span<const Band> bands) {
    checker_ = true;
    this->bands(bands, Rgb{});
    checker_ = false;
}

SDL_Rect WindowOverlayPainter::in_sight() const {
    if (rect_empty(clip_)) return kNoRect;
    // The last window pixel's picture pixels end before the next one's.
    const SDL_Point first = view_.to_picture({clip_.x, clip_.y});
    const SDL_Point last = view_.to_picture({clip_.x + clip_.w, clip_.y + clip_.h});
    return SDL_Rect{first.x, first.y, last.x - first.x + 1, last.y - first.y + 1};
}

// Below 100 % several rows of bands land on one window row: those that
// meet there (an outline's side) are one fill. Two are kept open, for the
// two sides of an outline.
void WindowOverlayPainter::bands(std::span<const Band> bands, Rgb colour) {
    const Uint32 value = map(colour);
    SDL_Rect open[2] = {kNoRect, kNoRect};
    std::size_t next = 0;
    for (const Band& band : bands) {
        const SDL_Rect r = shown(SDL_Rect{band.x0, band.y0, band.x1 - band.x0 + 1, band.y1 - band.y0 + 1});
        bool joined = false;
        for (SDL_Rect& o : open)
            if (o.w > 0 && o.y == r.y && o.h == r.h && r.x <= o.x + o.w && o.x <= r.x + r.w) {
                const int x0 = std::min(o.x, r.x), x1 = std::max(o.x + o.w, r.x + r.w);
                o.x = x0;
                o.w = x1 - x0;
                joined = true;
                break;
            }
        if (joined) continue;
        if (open[next].w > 0) fill(open[next], value);
        open[next] = r;
        next = 1 - next;
    }
    // The older first, so that the fills keep the bands' order of rows.
    for (const SDL_Rect& o : {open[next], open[1 - next]})
        if (o.w > 0) fill(o, value);
}

void WindowOverlayPainter::outline(SDL_Rect rect, Rgb colour) {
    if (rect_empty(rect)) return;
    const SDL_Rect r = shown(rect);
    const Uint32 value = map(colour);
    fill(SDL_Rect{r.x, r.y, r.w, 1}, value);
    fill(SDL_Rect{r.x, r.y + r.h - 1, r.w, 1}, value);
    fill(SDL_Rect{r.x, r.y, 1, r.h}, value);
    fill(SDL_Rect{r.x + r.w - 1, r.y, 1, r.h}, value);
}

// Runs alike on successive rows (a rectangle's sides, an ellipse's flanks)
// are one fill: a tall outline costs a few fills, not one a row.
void WindowOverlayPainter::runs(std::span<const Span> runs, Rgb colour) {
    const Uint32 value = map(colour);
    std::vector<SDL_Rect> open;  // the rectangles that may grow by the next row
    std::vector<SDL_Rect> next;
    const auto flush = [&](const SDL_Rect& rect) { fill(shown(rect), value); };
    for (std::size_t i = 0; i < runs.size();) {
        const int y = runs[i].y;
        next.clear();
        for (; i < runs.size() && runs[i].y == y; ++i) {
            const Span& run = runs[i];
            const auto same = std::find_if(open.begin(), open.end(), [&](const SDL_Rect& r) {
                return r.x == run.x0 && r.w == run.x1 - run.x0 + 1 && r.y + r.h == y;
            });
            if (same != open.end()) {
                next.push_back(SDL_Rect{same->x, same->y, same->w, same->h + 1});
                same->w = 0;  // taken
            } else {
                next.push_back(SDL_Rect{run.x0, y, run.x1 - run.x0 + 1, 1});
            }
        }
        for (const SDL_Rect& rect : open)
            if (rect.w > 0) flush(rect);
        open.swap(next);
    }
    for (const SDL_Rect& rect : open) flush(rect);
}

// Between the centres of the two pixels' squares in the window, one window
// pixel at a time, only the part inside the clip walked.
void WindowOverlayPainter::line(SDL_Point from, SDL_Point to, Rgb colour) {
    const auto centre = [&](SDL_Point p) {
        const SDL_Rect r = shown(SDL_Rect{p.x, p.y, 1, 1});
        return SDL_Point{r.x + r.w / 2, r.y + r.h / 2};
    };
    SDL_Point a = centre(from), b = centre(to);
    const Uint32 value = map(colour);
    if (!SDL_IntersectRectAndLine(&clip_, &a.x, &a.y, &b.x, &b.y)) return;
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        fill(SDL_Rect{a.x, a.y, 1, 1}, value);
        if (a.x == b.x && a.y == b.y) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            a.x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            a.y += sy;
        }
    }
}

namespace {

bool overlaps(int a0, int a1, int b0, int b1) { return a0 <= b1 && b0 <= a1; }

// Rectangles to present, a few rather than one for each piece changed: each
// joins one of the last few while that stays at most twice the pixels it
// holds, and a little more.
void add_presented(std::vector<SDL_Rect>& out, std::vector<long long>& pixels, SDL_Rect rect) {
    const long long area = 1LL * rect.w * rect.h;
    const std::size_t tried = std::min<std::size_t>(out.size(), 2);
    for (std::size_t k = out.size() - tried; k < out.size(); ++k) {
        const SDL_Rect joined = join(out[k], rect);
        if (1LL * joined.w * joined.h <= 2 * (pixels[k] + area) + 1024) {
            out[k] = joined;
            pixels[k] += area;
            return;
        }
    }
    out.push_back(rect);
    pixels.push_back(area);
}

// The window painted again from the picture. An outline's pieces are a few
// pixels each: where a window pixel is a copy of one picture (or reduced)
// pixel, they are copied here rather than through the general renderer.
SDL_Rect restore(SDL_Surface* picture, const Reductions* reductions, const View& view, SDL_Surface* window,
                 SDL_Rect rect) {
    rect = meet(rect, SDL_Rect{0, 0, window->w, window->h});
    if (rect.w <= 0) return kNoRect;
    const int reduction = view.reduction();
    SDL_Surface* source = reduction > 0 && reductions ? reductions->level(reduction) : picture;
    const SDL_Point at{rect.x + view.scroll().x, rect.y + view.scroll().y};
    const bool copies = view.zoom().num == 1 && (reduction == 0 || source != picture) &&
                        source->format->format == window->format->format && source->format->Amask == 0 &&
                        source->format->BytesPerPixel == 4 && !SDL_MUSTLOCK(source) && !SDL_MUSTLOCK(window) &&
                        at.x >= 0 && at.y >= 0 && at.x + rect.w <= source->w && at.y + rect.h <= source->h;
    if (!copies) return render_view(picture, reductions, view, window, rect);
    for (int row = 0; row < rect.h; ++row)
        std::memcpy(static_cast<Uint8*>(window->pixels) + std::size_t(rect.y + row) * window->pitch + rect.x * 4,
                    static_cast<const Uint8*>(source->pixels) + std::size_t(at.y + row) * source->pitch + at.x * 4,
                    std::size_t(rect.w) * 4);
    return rect;
}

void fill_window(SDL_Surface* window, SDL_Rect rect, Uint32 value) {
    if (window->format->BytesPerPixel != 4 || SDL_MUSTLOCK(window)) {
        SDL_FillRect(window, &rect, value);
        return;
    }
    rect = meet(rect, SDL_Rect{0, 0, window->w, window->h});
    for (int row = 0; row < rect.h; ++row)
        std::fill_n(
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(window->pixels) + std::size_t(rect.y + row) * window->pitch) +
                rect.x,
            rect.w, value);
}

// The columns the fills cover, as intervals sorted and joined.
void covered(const std::vector<WindowFill>& fills, const std::vector<std::size_t>& active,
             std::vector<OverlayLayer::Interval>& out) {
    out.clear();
    for (const std::size_t k : active) out.push_back({fills[k].rect.x, fills[k].rect.x + fills[k].rect.w - 1});
    if (out.size() < 2) return;
    if (out.size() == 2) {  // an outline's two sides, on most rows
        if (out[1].x0 < out[0].x0) std::swap(out[0], out[1]);
        if (out[1].x0 <= out[0].x1 + 1) {
            out[0].x1 = std::max(out[0].x1, out[1].x1);
            out.pop_back();
        }
        return;
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.x0 < b.x0; });
    std::size_t n = 0;
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (out[i].x0 <= out[n].x1 + 1)
            out[n].x1 = std::max(out[n].x1, out[i].x1);
        else
            out[++n] = out[i];
    }
    out.resize(n + 1);
}

// Each interval of the columns of `a` outside `b` (both sorted and joined), to `emit`.
template <class Emit>
void outside(const std::vector<OverlayLayer::Interval>& a, const std::vector<OverlayLayer::Interval>& b, Emit&& emit) {
    std::size_t j = 0;
    for (OverlayLayer::Interval rest : a) {
        while (j < b.size() && b[j].x1 < rest.x0) ++j;
        for (std::size_t k = j; k < b.size() && b[k].x0 <= rest.x1 && rest.x0 <= rest.x1; ++k) {
            if (b[k].x0 > rest.x0) emit(rest.x0, b[k].x0 - 1);
            rest.x0 = b[k].x1 + 1;
        }
        if (rest.x0 <= rest.x1) emit(rest.x0, rest.x1);
    }
}

// The fills in paint order, sorted by top row (ties keeping the order).
void sort_by_top(std::vector<WindowFill>& fills) {
    const auto by_top = [](const WindowFill& a, const WindowFill& b) { return a.rect.y < b.rect.y; };
    if (!std::is_sorted(fills.begin(), fills.end(), by_top)) std::stable_sort(fills.begin(), fills.end(), by_top);
}

}  // namespace

std::vector<SDL_Rect> OverlayLayer::show(const Tool& tool, SDL_Surface* picture, const Reductions* reductions,
                                         const View& view, SDL_Surface* window, std::span<const SDL_Rect> repainted) {
    const SDL_Rect whole{0, 0, view.window_size().x, view.window_size().y};
    next_.clear();
    {
        WindowOverlayPainter painter(window, view, whole, &next_);
        tool.draw_overlay(painter);
    }
    sort_by_top(next_);
    std::vector<SDL_Rect> changed;
    if (shown_.empty() && next_.empty()) return changed;

    restore_.clear();
    paint_.clear();
    // Another view or window: what was shown is elsewhere now, so it is all
    // painted again from the picture and the new overlay drawn whole.
    const bool moved = window != window_ || !(view.zoom() == zoom_) || view.scroll().x != scroll_.x ||
                       view.scroll().y != scroll_.y || view.window_size().x != window_size_.x ||
                       view.window_size().y != window_size_.y;
    if (moved) {
        for (const WindowFill& fill : shown_) restore_.push_back(fill.rect);
        paint_ = next_;
    } else {
        // Row by row, in slabs of rows across which no fill starts or ends:
        // a slab whose fills are the same before and after costs nothing.
        std::vector<std::size_t>& old_active = old_active_;
        std::vector<std::size_t>& new_active = new_active_;
        std::vector<char>& painted = painted_;
        old_active.clear();
        new_active.clear();
        std::size_t io = 0, in = 0;
        int y = std::numeric_limits<int>::min();
        const auto by_order = [](std::vector<std::size_t>& active, const std::vector<WindowFill>& fills) {
            std::sort(active.begin(), active.end(),
                      [&](std::size_t a, std::size_t b) { return fills[a].order < fills[b].order; });
        };
        while (io < shown_.size() || in < next_.size() || !old_active.empty() || !new_active.empty()) {
            if (old_active.empty() && new_active.empty())
                y = std::min(io < shown_.size() ? shown_[io].rect.y : std::numeric_limits<int>::max(),
                             in < next_.size() ? next_[in].rect.y : std::numeric_limits<int>::max());
            for (; io < shown_.size() && shown_[io].rect.y == y; ++io) old_active.push_back(io);
            for (; in < next_.size() && next_[in].rect.y == y; ++in) new_active.push_back(in);
            int end = std::numeric_limits<int>::max();
            if (io < shown_.size()) end = std::min(end, shown_[io].rect.y);
            if (in < next_.size()) end = std::min(end, next_[in].rect.y);
            for (const std::size_t k : old_active) end = std::min(end, shown_[k].rect.y + shown_[k].rect.h);
            for (const std::size_t k : new_active) end = std::min(end, next_[k].rect.y + next_[k].rect.h);
            // One colour throughout (a shape's preview): only the difference
            // of the two covers is touched, never what both cover.
            const WindowFill& paint = !old_active.empty() ? shown_[old_active[0]] : next_[new_active[0]];
            const Uint32 value = paint.value;
            const bool checker = paint.checker;
            const bool one_colour = std::all_of(old_active.begin(), old_active.end(),
                                                [&](std::size_t k) { return shown_[k].same_paint(paint); }) &&
                                    std::all_of(new_active.begin(), new_active.end(),
                                                [&](std::size_t k) { return next_[k].same_paint(paint); });
            if (one_colour) {
                if (old_active.size() == 1 && new_active.size() == 1) {
                    // The usual slab of an outline's side: a run before, a run after.
                    const SDL_Rect& a = shown_[old_active[0]].rect;
                    const SDL_Rect& b = next_[new_active[0]].rect;
                    old_cover_.assign(1, Interval{a.x, a.x + a.w - 1});
                    new_cover_.assign(1, Interval{b.x, b.x + b.w - 1});
                } else {
                    covered(shown_, old_active, old_cover_);
                    covered(next_, new_active, new_cover_);
                }
                outside(old_cover_, new_cover_, [&](int x0, int x1) {
                    restore_.push_back(SDL_Rect{x0, y, x1 - x0 + 1, end - y});
                });
                outside(new_cover_, old_cover_, [&](int x0, int x1) {
                    paint_.push_back(WindowFill{SDL_Rect{x0, y, x1 - x0 + 1, end - y}, value, 0, checker});
                });
                std::erase_if(old_active, [&](std::size_t k) { return shown_[k].rect.y + shown_[k].rect.h <= end; });
                std::erase_if(new_active, [&](std::size_t k) { return next_[k].rect.y + next_[k].rect.h <= end; });
                y = end;
                continue;
            }
            by_order(old_active, shown_);
            by_order(new_active, next_);
            // What was shown and is not again goes; what is new, or lies on
            // what went, or on something drawn before it, is drawn.
            const std::size_t first_restored = restore_.size();
            for (const std::size_t k : old_active) {
                const SDL_Rect& r = shown_[k].rect;
                const bool kept = std::any_of(new_active.begin(), new_active.end(), [&](std::size_t n) {
                    return next_[n].rect.x == r.x && next_[n].rect.w == r.w && next_[n].same_paint(shown_[k]);
                });
                if (!kept) restore_.push_back(SDL_Rect{r.x, y, r.w, end - y});
            }
            painted.assign(new_active.size(), 0);
            for (std::size_t i = 0; i < new_active.size(); ++i) {
                const WindowFill& fill = next_[new_active[i]];
                const int x0 = fill.rect.x, x1 = fill.rect.x + fill.rect.w - 1;
                bool draw = std::none_of(old_active.begin(), old_active.end(), [&](std::size_t k) {
                    return shown_[k].rect.x == x0 && shown_[k].rect.w == fill.rect.w && shown_[k].same_paint(fill);
                });
                for (std::size_t r = first_restored; r < restore_.size() && !draw; ++r)
                    draw = overlaps(x0, x1, restore_[r].x, restore_[r].x + restore_[r].w - 1);
                for (std::size_t j = 0; j < i && !draw; ++j) {
                    const SDL_Rect& before = next_[new_active[j]].rect;
                    draw = painted[j] && overlaps(x0, x1, before.x, before.x + before.w - 1);
                }
                painted[i] = draw;
                if (draw)
                    paint_.push_back(WindowFill{SDL_Rect{fill.rect.x, y, fill.rect.w, end - y}, fill.value, fill.order,
                                                fill.checker});
            }
            std::erase_if(old_active, [&](std::size_t k) { return shown_[k].rect.y + shown_[k].rect.h <= end; });
            std::erase_if(new_active, [&](std::size_t k) { return next_[k].rect.y + next_[k].rect.h <= end; });
            y = end;
        }
        // The picture painted again under the overlay took it away there.
        for (const SDL_Rect& area : repainted)
            for (const WindowFill& fill : next_) {
                const SDL_Rect lost = rect_intersection(fill.rect, area);
                if (!rect_empty(lost)) paint_.push_back(WindowFill{lost, fill.value, fill.order, fill.checker});
            }
    }
    // Pieces of different slabs never overlap; the rest keep the tool's order.
    if (moved || !repainted.empty())
        std::stable_sort(paint_.begin(), paint_.end(),
                         [](const WindowFill& a, const WindowFill& b) { return a.order < b.order; });

    std::vector<long long>& pixels = presented_pixels_;
    pixels.clear();
    for (const SDL_Rect& rect : restore_) {
        const SDL_Rect painted = restore(picture, reductions, view, window, rect);
        if (painted.w > 0 && painted.h > 0) add_presented(changed, pixels, painted);
    }
    for (const WindowFill& fill : paint_) {
        if (fill.checker)
            fill_checker(window, view, fill.rect);
        else
            fill_window(window, fill.rect, fill.value);
        add_presented(changed, pixels, fill.rect);
    }
    shown_.swap(next_);
    zoom_ = view.zoom();
    scroll_ = view.scroll();
    window_size_ = view.window_size();
    window_ = window;
    return changed;
}

}  // namespace vorlapad
