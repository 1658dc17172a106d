/*
 * Turns presses, motions and releases into strokes, fills, picked colours, lines, shapes and
 * selections. By default a motion continues the target's stroke and a release ends it, so the
 * stroke tools need only a press. Shapes and selections keep a drag of their own between calls:
 * the shape tool paints nothing until the release and shows a preview in the overlay, while the
 * select tool works on the sheet's selection and floating piece directly.
 */
#include "tools/tools.h"

#include <algorithm>
#include <cstdlib>

namespace vorlapad {

SDL_Rect Tool::move(PaintTarget& target, SDL_Point at) { return target.continue_stroke(at); }

void Tool::release(PaintTarget& target, Button button) { target.end_stroke(button); }

void Tool::cancel(PaintTarget&) {}

void Tool::draw_overlay(OverlayPainter&) const {}

std::vector<SDL_Rect> Tool::overlay_rects() const {
    const SDL_Rect bounds = overlay_bounds();
    if (rect_empty(bounds)) return {};
    return {bounds};
}

SDL_Rect PenTool::press(PaintTarget& target, const Pointer& pointer) {
    return target.begin_stroke(pointer.at, pointer.button == Button::Right);
}

SDL_Rect FillTool::press(PaintTarget& target, const Pointer& pointer) {
    return target.fill(pointer.at, pointer.button == Button::Right);
}

SDL_Rect PickerTool::press(PaintTarget& target, const Pointer& pointer) {
    // Cleared before the stroke check, so a press that picks nothing does not report the colour of
    // an earlier one.
    picked_.reset();
    if (target.drawing()) return kNoRect;
    picked_ = target.colour_at(pointer.at);
    if (picked_) target.take_colour(*picked_);
    return kNoRect;
}

void PickerTool::release(PaintTarget& target, Button button) {
    // A press that took a colour changed nothing to record.
    if (picked_ && !target.drawing()) return;
    Tool::release(target, button);
}

SDL_Rect LineTool::press(PaintTarget& target, const Pointer& pointer) {
    const bool eraser = pointer.button == Button::Right;
    const std::optional<SDL_Point> from = target.stroke_end();
    if (!from || target.drawing()) return target.begin_stroke(pointer.at, eraser);
    return target.begin_line(*from, pointer.at, eraser);
}

// Shift gives both sides the longer length and keeps each direction; a side of zero counts as
// positive. Ctrl mirrors the far corner through the press. A drag from (10,10) to (14,7) has dx 4
// and dy -3; Shift makes dy -4 and the far corner (14,6), and Ctrl as well moves the first corner
// to (6,14). The corners come back unsorted.
std::pair<SDL_Point, SDL_Point> ShapeTool::box(SDL_Point from, SDL_Point to, Uint16 mod) {
    int dx = to.x - from.x, dy = to.y - from.y;
    if (mod & KMOD_SHIFT) {
        const int side = std::max(std::abs(dx), std::abs(dy));
        dx = dx < 0 ? -side : side;
        dy = dy < 0 ? -side : side;
    }
    const SDL_Point far{from.x + dx, from.y + dy};
    if (mod & KMOD_CTRL) return {SDL_Point{from.x - dx, from.y - dy}, far};
    return {from, far};
}

SDL_Rect ShapeTool::press(PaintTarget& target, const Pointer& pointer) {
    // A second button during a drag changes nothing.
    if (drag_) return kNoRect;
    const SDL_Point at = target.unit_of(pointer.at);
    drag_ = Drag{at, at, pointer.button == Button::Right};
    preview(target);
    return kNoRect;
}

SDL_Rect ShapeTool::move(PaintTarget& target, SDL_Point at) {
    if (!drag_) return kNoRect;
    drag_->to = target.unit_of(at);
    preview(target);
    return kNoRect;
}

void ShapeTool::release(PaintTarget& target, Button button) {
    // Only the button that began the drag ends it; others leave the preview standing.
    if (!drag_ || button == Button::Other || (button == Button::Right) != drag_->eraser) return;
    // The box is worked out again from the modifiers at the release, so a key let go since the
    // last motion counts; the end point stays the last motion's.
    const auto [a, b] = box(drag_->from, drag_->to, target.modifiers());
    // Read before cancel, which empties drag_ and with it the overlay.
    const bool eraser = drag_->eraser;
    cancel(target);
    target.draw_shape(shape_, a, b, eraser);
    target.end_stroke(button);
}

void ShapeTool::cancel(PaintTarget&) { drag_.reset(); }

// Needs a drag in progress. Keeps the colour and box for later, since draw_overlay gets no target
// to ask.
void ShapeTool::preview(const PaintTarget& target) {
    box_ = box(drag_->from, drag_->to, target.modifiers());
    filled_ = sheet_.shapes_filled();
    colour_ = target.colour(drag_->eraser);
    cleared_ = drag_->eraser && sheet_.settings().transparent;
}

void ShapeTool::draw_overlay(OverlayPainter& painter) const {
    if (!drag_) return;
    sheet_.shape_bands(shape_, box_.first, box_.second, filled_, painter.in_sight(), bands_);
    if (cleared_)
        painter.cleared_bands(bands_);
    else
        painter.bands(bands_, colour_);
}

std::vector<SDL_Rect> ShapeTool::overlay_rects() const {
    if (!drag_) return {};
    return cover_rects(sheet_.shape_pixels(shape_, box_.first, box_.second, filled_));
}

SDL_Rect ShapeTool::overlay_bounds() const {
    SDL_Rect bounds = kNoRect;
    for (const SDL_Rect& rect : overlay_rects()) bounds = rect_union(bounds, rect);
    return bounds;
}

namespace {

bool inside(SDL_Rect rect, SDL_Point at) {
    // The right and bottom edges lie outside, so a rectangle of no width or height holds no point.
    return at.x >= rect.x && at.y >= rect.y && at.x - rect.x < rect.w && at.y - rect.y < rect.h;
}

}  // namespace

SDL_Rect SelectTool::press(PaintTarget& target, const Pointer& pointer) {
    // Any press ends the drag before it; after one with another button than the left, motions do
    // nothing.
    drag_ = Drag::None;
    if (pointer.button != Button::Left) return kNoRect;
    Sheet& sheet = target.sheet();
    SDL_Rect changed = kNoRect;
    if (sheet.floating()) {
        const SDL_Rect piece = sheet.piece_rect();
        if (inside(piece, pointer.at)) {
            drag_ = Drag::Move;
            // The grip within the piece: a press at (25,33) on a piece at (20,30) keeps (5,3), and
            // a motion to (40,40) then asks for its corner at (35,37).
            anchor_ = SDL_Point{pointer.at.x - piece.x, pointer.at.y - piece.y};
            return kNoRect;
        }
        // No return here: the same press goes on to start a new selection.
        changed = sheet.put_down();
    } else if (inside(sheet.selection(), pointer.at)) {
        const SDL_Rect selected = sheet.selection();
        changed = sheet.lift();
        drag_ = Drag::Move;
        anchor_ = SDL_Point{pointer.at.x - selected.x, pointer.at.y - selected.y};
        return changed;
    }
    drag_ = Drag::Select;
    anchor_ = pointer.at;
    moved_ = false;
    return changed;
}

SDL_Rect SelectTool::move(PaintTarget& target, SDL_Point at) {
    switch (drag_) {
        case Drag::Move:
            return target.sheet().move_piece(SDL_Point{at.x - anchor_.x, at.y - anchor_.y});
        case Drag::Select:
            // A pointer that stays on the press pixel is a click, not a one-pixel selection.
            if (!moved_ && at.x == anchor_.x && at.y == anchor_.y) return kNoRect;
            moved_ = true;
            target.sheet().select_between(anchor_, at);
            return kNoRect;
        case Drag::None:
            break;
    }
    return kNoRect;
}

void SelectTool::release(PaintTarget& target, Button button) {
    if (button != Button::Left) return;
    if (drag_ == Drag::Select && !moved_) target.sheet().deselect();
    drag_ = Drag::None;
}

void SelectTool::cancel(PaintTarget&) { drag_ = Drag::None; }

SDL_Rect SelectTool::outlined() const { return sheet_.floating() ? sheet_.piece_rect() : sheet_.selection(); }

void SelectTool::draw_overlay(OverlayPainter& painter) const {
    const SDL_Rect rect = outlined();
    if (rect_empty(rect)) return;
    painter.outline(rect, Rgb{0, 0, 0});
    if (rect.w > 2 && rect.h > 2)
        painter.outline(SDL_Rect{rect.x + 1, rect.y + 1, rect.w - 2, rect.h - 2}, Rgb{255, 255, 255});
}

SDL_Rect SelectTool::overlay_bounds() const { return outlined(); }

std::vector<SDL_Rect> SelectTool::overlay_rects() const {
    const SDL_Rect r = outlined();
    if (rect_empty(r)) return {};
    // Too thin for four separate edges. A 10 by 8 rectangle gives top and bottom strips of 10 by 2
    // and sides of 2 by 4 between them, so no pixel is covered twice.
    if (r.w <= 4 || r.h <= 4) return {r};
    return {SDL_Rect{r.x, r.y, r.w, 2}, SDL_Rect{r.x, r.y + r.h - 2, r.w, 2}, SDL_Rect{r.x, r.y + 2, 2, r.h - 4},
            SDL_Rect{r.x + r.w - 2, r.y + 2, 2, r.h - 4}};
}

}  // namespace vorlapad
