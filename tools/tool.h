// A tool: what a press, the motions and the release of a pointer button do to
// the picture, in picture coordinates. Tools edit the picture only through a
// PaintTarget; what they show that is not (yet) in the picture they draw
// in the overlay.
#pragma once

#include "tools/overlay.h"
#include "tools/paint_target.h"

#include <SDL.h>

#include <optional>
#include <vector>

namespace vorlapad {

// A pointer button's press or a motion, where it is on the picture.
struct Pointer {
    SDL_Point at{0, 0};
    Button button = Button::Left;
    Uint16 mod = KMOD_NONE;  // KMOD_SHIFT, KMOD_CTRL ... as the event had them
};

class Tool {
public:
    virtual ~Tool() = default;

    // Each answers the rectangle of the picture it changed (empty when none).
    virtual SDL_Rect press(PaintTarget& target, const Pointer& pointer) = 0;
    virtual SDL_Rect move(PaintTarget& target, SDL_Point at);
    // Closes the edit's undo step; the stroke ends on any button but the middle one.
    virtual void release(PaintTarget& target, Button button);
    // The edit in progress is given up (the window lost the pointer): what
    // is only in the overlay goes.
    virtual void cancel(PaintTarget& target);
    // What the tool shows over the picture without changing it.
    virtual void draw_overlay(OverlayPainter& painter) const;
    // The picture rectangle the overlay covers now; empty when it shows nothing.
    virtual SDL_Rect overlay_bounds() const { return kNoRect; }
    // Rectangles that together hold all the overlay draws, so that a large
    // outline costs its own pixels, not the box it encloses; by default the bounds.
    virtual std::vector<SDL_Rect> overlay_rects() const;
    // Shift and Ctrl shape this tool's own drag, so they choose neither the
    // straight line nor the picker.
    virtual bool takes_modifiers() const { return false; }
    // A stroke tool: Shift+click joins the last point to the press with a line.
    virtual bool draws_lines() const { return false; }
    virtual SDL_SystemCursor cursor() const { return SDL_SYSTEM_CURSOR_CROSSHAIR; }
    // A colour the press took as the pen colour (the picker).
    virtual std::optional<Rgb> picked() const { return std::nullopt; }
};

}  // namespace vorlapad
