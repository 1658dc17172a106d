// The overlay on screen: what the current tool shows over the picture, drawn
// into the window surface after the picture and before the present, never
// into the picture. Only where the window's overlay changed is touched: what
// it no longer covers is painted again from the picture (or its reduced
// copies), what it newly covers is drawn, and only that is presented.
#pragma once

#include "canvas/view.h"
#include "canvas/view_render.h"
#include "tools/overlay.h"
#include "tools/tool.h"

#include <SDL.h>

#include <span>
#include <vector>

namespace vorlapad {

// A rectangle of window pixels the overlay fills with one pixel value.
struct WindowFill {
    SDL_Rect rect;
    Uint32 value;
    std::size_t order = 0;  // the later of two that overlap shows
    bool checker = false;   // the checkerboard rather than `value`
    bool same_paint(const WindowFill& other) const { return value == other.value && checker == other.checker; }
};

// Draws in window pixels through a view, inside `clip` (the window pixels
// that show the picture). A picture pixel is its whole square above 100 %;
// below, the window pixel that shows it. With `record`, the fills (clipped)
// are gathered there instead of drawn.
class WindowOverlayPainter : public OverlayPainter {
public:
    WindowOverlayPainter(SDL_Surface* window, const View& view, SDL_Rect clip,
                         std::vector<WindowFill>* record = nullptr);
    ~WindowOverlayPainter() override;
    WindowOverlayPainter(const WindowOverlayPainter&) = delete;
    WindowOverlayPainter& operator=(const WindowOverlayPainter&) = delete;

    void line(SDL_Point from, SDL_Point to, Rgb colour) override;
    void outline(SDL_Rect rect, Rgb colour) override;
    void runs(std::span<const Span> runs, Rgb colour) override;
    void bands(std::span<const Band> bands, Rgb colour) override;
    void cleared_bands(std::span<const Band> bands) override;
    SDL_Rect in_sight() const override;

private:
    // The window pixels that show picture pixels `rect`, not clipped.
    SDL_Rect shown(SDL_Rect rect) const;
    void fill(SDL_Rect window_rect, Uint32 value);
    Uint32 map(Rgb colour) const;

    SDL_Surface* window_;
    const View& view_;
    SDL_Rect clip_;
    SDL_Rect old_clip_;
    std::vector<WindowFill>* record_;
    bool checker_ = false;  // fills are the checkerboard
};

class OverlayLayer {
public:
    // Window columns x0 to x1, both included.
    struct Interval {
        int x0, x1;
    };

    // Brings the window from the overlay shown last to `tool`'s overlay now
    // and answers the window rectangles that changed. `repainted`: window
    // rectangles painted from the picture since, over what the overlay
    // showed (a change of the picture, or the whole window for a new view).
    std::vector<SDL_Rect> show(const Tool& tool, SDL_Surface* picture, const Reductions* reductions, const View& view,
                               SDL_Surface* window, std::span<const SDL_Rect> repainted = {});

private:
    // What the window shows of the overlay, as drawn; sorted by top row.
    std::vector<WindowFill> shown_;
    std::vector<WindowFill> next_;  // kept, as the rest, so that an event allocates nothing
    std::vector<SDL_Rect> restore_;
    std::vector<WindowFill> paint_;
    std::vector<std::size_t> old_active_, new_active_;
    std::vector<char> painted_;
    std::vector<Interval> old_cover_, new_cover_;
    std::vector<long long> presented_pixels_;
    Zoom zoom_;
    SDL_Point scroll_{0, 0};
    SDL_Point window_size_{0, 0};
    const SDL_Surface* window_ = nullptr;
};

}  // namespace vorlapad
