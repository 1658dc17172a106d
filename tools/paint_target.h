// The picture as a tool sees it: strokes, lines, fills and colours in picture
// coordinates, whether the sheet is freehand or cells. A tool is written once
// against this; the target turns a point into the pen's stamp or the cell
// under it. It also keeps the stroke in progress (the pointer's state), which
// the sheet does not.
#pragma once

#include "model/sheet.h"
#include "raster/shapes.h"

#include <SDL.h>

#include <optional>
#include <vector>

namespace vorlapad {

enum class Button { Left, Right, Other };

class PaintTarget {
public:
    explicit PaintTarget(Sheet& sheet) : sheet_(sheet) {}

    Sheet& sheet() { return sheet_; }
    const Sheet& sheet() const { return sheet_; }

    // A stroke: its first mark, the marks that continue it (joined from the
    // last, cell by cell in grid mode), and its end. The right button erases;
    // only the right button's own release ends erasing.
    SDL_Rect begin_stroke(SDL_Point at, bool eraser);
    SDL_Rect continue_stroke(SDL_Point at);
    // A stroke whose first stretch is a straight line from `from`.
    SDL_Rect begin_line(SDL_Point from, SDL_Point to, bool eraser);
    // Any button's release closes the open step, so an undo may show no change.
    void end_stroke(Button button);

    SDL_Rect fill(SDL_Point at, bool eraser) { return sheet_.fill(at, eraser); }
    // Shapes are dragged in units: pixels, or cells in grid mode.
    SDL_Point unit_of(SDL_Point at) const { return sheet_.grid_mode() ? sheet_.cell_of(at) : at; }
    // The picture pixels the plain pen paints for a shape whose box has
    // corners `a` and `b` (units), filled as the panel says: its preview.
    std::vector<Span> shape_pixels(Shape shape, SDL_Point a, SDL_Point b) const {
        return sheet_.shape_pixels(shape, a, b, sheet_.shapes_filled());
    }
    // The shape painted, as a stroke of its own; end_stroke() records it.
    SDL_Rect draw_shape(Shape shape, SDL_Point a, SDL_Point b, bool eraser);
    // A shape's colour: the pen's, or the background's for the eraser.
    Rgb colour(bool eraser) const { return eraser ? sheet_.settings().background : sheet_.pen_colour(); }

    // The modifier keys (KMOD_SHIFT, KMOD_CTRL) as the pointer's latest event had them.
    Uint16 modifiers() const { return modifiers_; }
    void set_modifiers(Uint16 mod) { modifiers_ = mod; }
    std::optional<Rgb> colour_at(SDL_Point at) const { return sheet_.colour_at(at); }
    void take_colour(Rgb colour) { sheet_.set_pen_colour(colour); }

    bool drawing() const { return drawing_; }
    bool erasing() const { return erasing_; }
    std::optional<SDL_Point> last_position() const { return last_; }
    // Where the last stroke ended, kept past its release: Shift+click starts there.
    std::optional<SDL_Point> stroke_end() const { return stroke_end_; }

private:
    SDL_Rect mark(SDL_Point at);

    Sheet& sheet_;
    bool drawing_ = false;
    bool erasing_ = false;
    bool stroke_eraser_ = false;
    std::optional<SDL_Point> last_;
    std::optional<SDL_Point> stroke_end_;
    Uint16 modifiers_ = KMOD_NONE;
};

}  // namespace vorlapad
