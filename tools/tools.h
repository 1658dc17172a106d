// The tools, one class each. The pen paints with the brush chosen in the
// panel (the plain square or a textured brush), so one stroke tool serves both.
#pragma once

#include "tools/tool.h"

namespace vorlapad {

// Strokes: a press, the motions joined to it, the release.
class PenTool : public Tool {
public:
    SDL_Rect press(PaintTarget& target, const Pointer& pointer) override;
};

// The area of one colour under the press (cells in grid mode), in the pen
// colour or, with the right button, the background.
class FillTool : public Tool {
public:
    SDL_Rect press(PaintTarget& target, const Pointer& pointer) override;
    SDL_SystemCursor cursor() const override { return SDL_SYSTEM_CURSOR_HAND; }
};

// Ctrl+click: the colour under the pointer becomes the pen colour; nothing is
// painted and its release records no step. Not during a stroke.
class PickerTool : public Tool {
public:
    SDL_Rect press(PaintTarget& target, const Pointer& pointer) override;
    void release(PaintTarget& target, Button button) override;
    std::optional<Rgb> picked() const override { return picked_; }

private:
    std::optional<Rgb> picked_;
};

// Shift+click: a stroke whose first stretch is a straight line from where the
// last stroke ended, so the line and its continuation are one undo step. With
// no stroke yet, or during one, an ordinary stroke.
class LineTool : public Tool {
public:
    SDL_Rect press(PaintTarget& target, const Pointer& pointer) override;
};

// Rectangles of the picture. A drag selects from the press pixel to the
// release pixel (whole cells in grid mode); a drag inside the selection lifts
// its pixels and moves them, one inside a floating piece moves the piece, and
// a press outside a floating piece puts it down. A click outside drops the
// selection. Nothing here is an undo step until a piece is put down.
class SelectTool : public Tool {
public:
    explicit SelectTool(const Sheet& sheet) : sheet_(sheet) {}
    SDL_Rect press(PaintTarget& target, const Pointer& pointer) override;
    SDL_Rect move(PaintTarget& target, SDL_Point at) override;
    void release(PaintTarget& target, Button button) override;
    void cancel(PaintTarget& target) override;
    // Black round the pixels, white inside them: seen on any colour.
    void draw_overlay(OverlayPainter& painter) const override;
    SDL_Rect overlay_bounds() const override;
    // The four edges, two pixels deep: a selection of the whole picture costs its border, not its area.
    std::vector<SDL_Rect> overlay_rects() const override;

private:
    enum class Drag { None, Select, Move };
    // The floating piece's place while one floats, else the selection.
    SDL_Rect outlined() const;

    const Sheet& sheet_;
    Drag drag_ = Drag::None;
    SDL_Point anchor_{0, 0};  // the press pixel; while moving, the press's offset from the piece's top-left
    bool moved_ = false;
};

}  // namespace vorlapad
