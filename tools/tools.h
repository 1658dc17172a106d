// The tools, one class each. The pen paints with the brush chosen in the
// panel (the plain square or a textured brush), so one stroke tool serves both.
#pragma once

#include "tools/tool.h"

#include <optional>
#include <utility>
#include <vector>

namespace vorlapad {

// Strokes: a press, the motions joined to it, the release.
class PenTool : public Tool {
public:
    SDL_Rect press(PaintTarget& target, const Pointer& pointer) override;
    bool draws_lines() const override { return true; }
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

// A rectangle or an ellipse dragged from one corner to the opposite one (in
// cells in grid mode): shown in the overlay while the button is held and
// painted at the release, one step. Shift keeps a square or a circle (the
// larger side wins), Ctrl draws from the press outwards; the right button
// draws in the background.
class ShapeTool : public Tool {
public:
    ShapeTool(const Sheet& sheet, Shape shape) : sheet_(sheet), shape_(shape) {}
    SDL_Rect press(PaintTarget& target, const Pointer& pointer) override;
    SDL_Rect move(PaintTarget& target, SDL_Point at) override;
    void release(PaintTarget& target, Button button) override;
    void cancel(PaintTarget& target) override;
    // Only the part in sight is worked out: a pointer event costs the
    // outline the window shows, not the whole of a picture-sized one.
    void draw_overlay(OverlayPainter& painter) const override;
    SDL_Rect overlay_bounds() const override;
    std::vector<SDL_Rect> overlay_rects() const override;
    bool takes_modifiers() const override { return true; }

    // The box's corners (units) for a drag from `from` to `to` as `mod` shapes it.
    static std::pair<SDL_Point, SDL_Point> box(SDL_Point from, SDL_Point to, Uint16 mod);

private:
    void preview(const PaintTarget& target);

    const Sheet& sheet_;
    Shape shape_;
    struct Drag {
        SDL_Point from, to;  // units
        bool eraser;
    };
    std::optional<Drag> drag_;
    // The preview's box (units) and colour, as the modifiers shaped it last.
    std::pair<SDL_Point, SDL_Point> box_;
    bool filled_ = false;
    Rgb colour_;
    bool cleared_ = false;             // the eraser in a transparent picture
    mutable std::vector<Band> bands_;  // kept between events: no allocation for each
};

class RectangleTool : public ShapeTool {
public:
    explicit RectangleTool(const Sheet& sheet) : ShapeTool(sheet, Shape::Rectangle) {}
};

class EllipseTool : public ShapeTool {
public:
    explicit EllipseTool(const Sheet& sheet) : ShapeTool(sheet, Shape::Ellipse) {}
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
