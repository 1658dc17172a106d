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

}  // namespace vorlapad
