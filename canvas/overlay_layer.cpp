#include "canvas/overlay_layer.h"

#include <algorithm>
#include <cstdlib>

namespace vorlapad {

namespace {

long long floor_div(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

WindowOverlayPainter::WindowOverlayPainter(SDL_Surface* window, const View& view, SDL_Rect clip)
    : window_(window), view_(view), clip_(rect_intersection(clip, SDL_Rect{0, 0, window->w, window->h})) {
    SDL_GetClipRect(window_, &old_clip_);
    SDL_SetClipRect(window_, &clip_);
}

WindowOverlayPainter::~WindowOverlayPainter() { SDL_SetClipRect(window_, &old_clip_); }

Uint32 WindowOverlayPainter::map(Rgb colour) const { return SDL_MapRGB(window_->format, colour.r, colour.g, colour.b); }

SDL_Rect WindowOverlayPainter::shown(SDL_Rect rect) const {
    const Zoom z = view_.zoom();
    const SDL_Point scroll = view_.scroll();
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
    // The surface's clip rectangle keeps it inside the view.
    if (!rect_empty(rect_intersection(window_rect, clip_))) SDL_FillRect(window_, &window_rect, value);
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

void WindowOverlayPainter::runs(std::span<const Span> runs, Rgb colour) {
    const Uint32 value = map(colour);
    for (const Span& run : runs) fill(shown(SDL_Rect{run.x0, run.y, run.x1 - run.x0 + 1, 1}), value);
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

std::vector<SDL_Rect> OverlayLayer::show(const Tool& tool, SDL_Surface* picture, const Reductions* reductions,
                                         const View& view, SDL_Surface* window) {
    std::vector<SDL_Rect> changed;
    std::vector<SDL_Rect> now = tool.overlay_rects();
    if (shown_.empty() && now.empty()) return changed;
    // What the old overlay covered shows the picture again.
    for (const SDL_Rect& rect : shown_) {
        const SDL_Rect painted = render_view(picture, reductions, view, window, view.to_window(rect));
        if (!rect_empty(painted)) changed.push_back(painted);
    }
    shown_ = std::move(now);
    if (shown_.empty()) return changed;
    // Drawn whole each time: a change of the picture under it may have
    // painted over part of it.
    {
        WindowOverlayPainter painter(window, view, SDL_Rect{0, 0, view.window_size().x, view.window_size().y});
        tool.draw_overlay(painter);
    }
    for (const SDL_Rect& rect : shown_) {
        const SDL_Rect covered = view.to_window(rect);
        if (!rect_empty(covered)) changed.push_back(covered);
    }
    return changed;
}

}  // namespace vorlapad
