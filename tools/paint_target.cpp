/*
 * Turns pointer positions into edits of the sheet, by pen in freehand mode and by cell in grid
 * mode. A press opens a stroke, motions extend it from the last position while it is in progress,
 * and a release records the step.
 */
#include "tools/paint_target.h"

namespace vorlapad {

SDL_Rect PaintTarget::mark(SDL_Point at) {
    stroke_end_ = at;
    if (!sheet_.grid_mode()) return sheet_.draw_pen(at, erasing_, last_);
    const std::optional<SDL_Point> from = last_;
    last_ = at;
    if (!from) return sheet_.draw_pixel(at, erasing_);
    return sheet_.draw_cell_line(sheet_.cell_of(*from), sheet_.cell_of(at), erasing_);
}

SDL_Rect PaintTarget::begin_stroke(SDL_Point at, bool eraser) {
    drawing_ = true;
    if (eraser) erasing_ = true;
    // Joined to itself: the first mark is the pen's square (or cell) alone.
    last_ = at;
    sheet_.new_stroke();
    // The press's own button decides its first mark; motions follow erasing_.
    const bool was = erasing_;
    // With the right button held, a left press paints its first mark, but later motions still
    // erase because the old value is put back.
    erasing_ = eraser;
    const SDL_Rect changed = mark(at);
    erasing_ = was;
    return changed;
}

SDL_Rect PaintTarget::continue_stroke(SDL_Point at) {
    if (!drawing_) return kNoRect;
    return mark(at);
}

SDL_Rect PaintTarget::begin_line(SDL_Point from, SDL_Point to, bool eraser) {
    drawing_ = true;
    if (eraser) erasing_ = true;
    sheet_.new_stroke();
    stroke_end_ = to;
    // Motions after the line continue from its far end.
    last_ = to;
    if (!sheet_.grid_mode()) return sheet_.stamp_line(from, to, eraser);
    return sheet_.draw_cell_line(sheet_.cell_of(from), sheet_.cell_of(to), eraser);
}

SDL_Rect PaintTarget::draw_shape(Shape shape, SDL_Point a, SDL_Point b, bool eraser) {
    sheet_.new_stroke();
    return sheet_.draw_shape(shape, a, b, sheet_.shapes_filled(), eraser);
}

void PaintTarget::end_stroke(Button button) {
    // Another button's release leaves the stroke running, though the step is still recorded below.
    if (button != Button::Other) {
        drawing_ = false;
        last_.reset();
        if (button == Button::Right) erasing_ = false;
    }
    sheet_.record_step();
}

}  // namespace vorlapad
