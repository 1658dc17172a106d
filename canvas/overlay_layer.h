// The overlay on screen: what the current tool shows over the picture, drawn
// into the window surface after the picture and before the present, never
// into the picture. Where it was is painted again from the picture (or its
// reduced copies), so only the old and new overlay rectangles are presented.
#pragma once

#include "canvas/view.h"
#include "canvas/view_render.h"
#include "tools/overlay.h"
#include "tools/tool.h"

#include <SDL.h>

#include <vector>

namespace vorlapad {

// Draws in window pixels through a view, inside `clip` (the window pixels
// that show the picture). A picture pixel is its whole square above 100 %;
// below, the window pixel that shows it.
class WindowOverlayPainter : public OverlayPainter {
public:
    WindowOverlayPainter(SDL_Surface* window, const View& view, SDL_Rect clip);
    ~WindowOverlayPainter() override;
    WindowOverlayPainter(const WindowOverlayPainter&) = delete;
    WindowOverlayPainter& operator=(const WindowOverlayPainter&) = delete;

    void line(SDL_Point from, SDL_Point to, Rgb colour) override;
    void outline(SDL_Rect rect, Rgb colour) override;
    void runs(std::span<const Span> runs, Rgb colour) override;

private:
    // The window pixels that show picture pixels `rect`, not clipped.
    SDL_Rect shown(SDL_Rect rect) const;
    void fill(SDL_Rect window_rect, Uint32 value);
    Uint32 map(Rgb colour) const;

    SDL_Surface* window_;
    const View& view_;
    SDL_Rect clip_;
    SDL_Rect old_clip_;
};

class OverlayLayer {
public:
    // Paints from the picture where the overlay was, then draws `tool`'s
    // overlay; answers the window rectangles that changed.
    std::vector<SDL_Rect> show(const Tool& tool, SDL_Surface* picture, const Reductions* reductions, const View& view,
                               SDL_Surface* window);
    // The picture rectangles the overlay shown covers.
    const std::vector<SDL_Rect>& shown() const { return shown_; }

private:
    std::vector<SDL_Rect> shown_;
};

}  // namespace vorlapad
