/*
 * Turns a zoom step and a scroll offset into pixel positions, and puts the status line into words.
 * After construction, new scroll offsets pass through clamped(), which reads step_, window_ and
 * margin_, so a method that alters one of these stores it before it clamps. to_picture and
 * to_window apply the same step and scroll in opposite directions, in 64-bit integers rounded by
 * floor and ceiling, because plain division would round negative positions towards zero.
 */
#include "canvas/view.h"

#include <algorithm>
#include <cmath>

namespace vorlapad {

namespace {

// Floor and ceiling of a / b for b > 0 and any a.
long long floor_div(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
long long ceil_div(long long a, long long b) { return -floor_div(-a, b); }

// Centred, the odd pixel of the space left going right or below.
int centred(int zoomed, int window) { return -((window - zoomed) / 2); }

// Within the picture's edges, or `margin` past them; a picture smaller than
// the window stays centred until the margin reaches past it.
int clamp_axis(int scroll, int zoomed, int window, int margin) {
    if (zoomed <= window) {
        // Both bounds take in the centre, so they can't cross, which std::clamp requires. For 60
        // zoomed pixels in a window of 100 the centre is -20: margin 0 pins the scroll there,
        // margin 30 allows -30 to -10.
        const int centre = centred(zoomed, window);
        return std::clamp(scroll, std::min(centre, -margin), std::max(centre, zoomed - window + margin));
    }
    return std::clamp(scroll, -margin, zoomed - window + margin);
}

}  // namespace

std::string zoom_text(Zoom zoom) {
    // Every step below 100 % is 100 / 2^k: at most two decimals.
    const int hundredths = zoom.num * 10000 / zoom.den;
    std::string text = std::to_string(hundredths / 100);
    if (const int rest = hundredths % 100) {
        text += '.';
        text += char('0' + rest / 10);
        // 1/8 gives 1250 hundredths and prints 12.5, the trailing zero dropped; 1/16 gives 625 and
        // prints 6.25.
        if (rest % 10) text += char('0' + rest % 10);
    }
    return text + " %";
}

std::string status_text(const ViewStatus& status) {
    std::string text = std::to_string(status.picture.x) + " × " + std::to_string(status.picture.y) + " pixels · " +
                       zoom_text(status.zoom);
    // Always two lines, so that the panel keeps its height as the pointer comes and goes.
    text += '\n';
    if (!status.on_picture) return text;
    text += std::to_string(status.pointer.x) + ", " + std::to_string(status.pointer.y);
    if (status.cell_size > 0)
        text += " · cell " + std::to_string(status.pointer.x / status.cell_size + 1) + ", " +
                std::to_string(status.pointer.y / status.cell_size + 1);
    return text;
}

View::View(int picture_width, int picture_height, int window_width, int window_height)
    : picture_{std::max(picture_width, 1), std::max(picture_height, 1)},
      window_{std::max(window_width, 1), std::max(window_height, 1)} {
    scroll_ = home();
}

SDL_Point View::zoomed_size(int picture_width, int picture_height, int step) {
    const Zoom z = kSteps[std::size_t(std::clamp(step, 0, int(kSteps.size()) - 1))];
    // Rounded up, so a partly covered last pixel counts: 4001 picture pixels at 1/4 take 1001. The
    // reduced copies round their sizes the same way.
    return SDL_Point{int(ceil_div(1LL * picture_width * z.num, z.den)),
                     int(ceil_div(1LL * picture_height * z.num, z.den))};
}

int View::fit_step(int picture_width, int picture_height, int width, int height) {
    // Sizes grow with the step, so the first fit from the top is the largest. A 10 × 10 picture in
    // 800 × 600 gets step 12 (320 pixels), as step 13 needs 640 rows. Step 0 is returned untested.
    for (int step = int(kSteps.size()) - 1; step > 0; --step) {
        const SDL_Point size = zoomed_size(picture_width, picture_height, step);
        if (size.x <= width && size.y <= height) return step;
    }
    return 0;
}

int View::reduction() const {
    int k = 0;
    for (int den = zoom().den; den > 1; den /= 2) ++k;
    return k;
}

SDL_Point View::to_picture(SDL_Point window) const {
    const Zoom z = zoom();
    // Floor keeps positions left of the picture negative: at 4:1 a zoomed position of -3 gives -1,
    // where truncation would give column 0.
    return SDL_Point{int(floor_div((1LL * window.x + scroll_.x) * z.den, z.num)),
                     int(floor_div((1LL * window.y + scroll_.y) * z.den, z.num))};
}

SDL_Rect View::to_window(SDL_Rect picture) const {
    // Without this, rounding outwards would give an empty rectangle a pixel: x 5, width 0 at 1/4
    // spans 1 to 2.
    if (picture.w <= 0 || picture.h <= 0) return SDL_Rect{0, 0, 0, 0};
    const Zoom z = zoom();
    const long long x0 = std::max(floor_div(1LL * picture.x * z.num, z.den) - scroll_.x, 0LL);
    const long long y0 = std::max(floor_div(1LL * picture.y * z.num, z.den) - scroll_.y, 0LL);
    const long long x1 =
        std::min(ceil_div((1LL * picture.x + picture.w) * z.num, z.den) - scroll_.x, (long long)window_.x);
    const long long y1 =
        std::min(ceil_div((1LL * picture.y + picture.h) * z.num, z.den) - scroll_.y, (long long)window_.y);
    if (x1 <= x0 || y1 <= y0) return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

SDL_Point View::clamped(SDL_Point scroll) const {
    const SDL_Point size = zoomed_size();
    return SDL_Point{clamp_axis(scroll.x, size.x, window_.x, margin_.x),
                     clamp_axis(scroll.y, size.y, window_.y, margin_.y)};
}

SDL_Point View::home() const {
    const SDL_Point size = zoomed_size();
    return SDL_Point{size.x <= window_.x ? centred(size.x, window_.x) : 0,
                     size.y <= window_.y ? centred(size.y, window_.y) : 0};
}

// The answer tells whether the scroll moved, not whether the margin did: a wider margin only
// loosens the bounds and returns false, while a narrower one may pull the scroll back.
bool View::set_margin(SDL_Point margin) {
    margin = SDL_Point{std::max(margin.x, 0), std::max(margin.y, 0)};
    if (margin.x == margin_.x && margin.y == margin_.y) return false;
    margin_ = margin;
    return scroll_to(scroll_);
}

bool View::zoom_to(int step, SDL_Point anchor) {
    step = std::clamp(step, 0, int(kSteps.size()) - 1);
    if (step == step_) return false;
    const Zoom from = zoom();
    const Zoom to = kSteps[std::size_t(step)];
    // The point under the anchor pixel's centre, in picture pixels, lands under
    // that centre again.
    const auto keep = [&](int a, int scroll) {
        // From 1:1 to 2:1 with anchor 100 and scroll 0, the centre is picture point 100.5, which
        // zooms to 201, so the scroll becomes 101 and window pixel 100 still shows picture pixel
        // 100.
        const double picture = (a + scroll + 0.5) * from.den / from.num;
        return int(std::floor(picture * to.num / to.den - a));
    };
    step_ = step;
    scroll_ = clamped(SDL_Point{keep(anchor.x, scroll_.x), keep(anchor.y, scroll_.y)});
    return true;
}

// Steps past either end are clamped in zoom_to, so zooming in at the last step returns false and
// leaves the scroll alone.
bool View::zoom_by(int steps, SDL_Point anchor) { return zoom_to(step_ + steps, anchor); }

bool View::scroll_to(SDL_Point scroll) {
    const SDL_Point next = clamped(scroll);
    // Compared after clamping, so pushing against an edge counts as no change.
    if (next.x == scroll_.x && next.y == scroll_.y) return false;
    scroll_ = next;
    return true;
}

bool View::scroll_by(int dx, int dy) { return scroll_to(SDL_Point{scroll_.x + dx, scroll_.y + dy}); }

bool View::fit() {
    const int step = fit_step(picture_.x, picture_.y, window_.x, window_.y);
    const bool changed = step != step_;
    step_ = step;
    // scroll_to stands first because || would skip it once `changed` is true, leaving the old
    // scroll with the new step. home() lies within the bounds for any margin, so clamping doesn't
    // shift it.
    return scroll_to(home()) || changed;
}

bool View::resize_window(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == window_.x && height == window_.y) return false;
    window_ = SDL_Point{width, height};
    // The offset belongs to the window's top-left pixel, so keeping it holds the picture still
    // there; only the new bounds can move it.
    scroll_ = clamped(scroll_);
    return true;
}

}  // namespace vorlapad
