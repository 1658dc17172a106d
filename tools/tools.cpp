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
    if (!drag_ || button == Button::Other || (button == Button::Right) != drag_->eraser) return;
    const auto [a, b] = box(drag_->from, drag_->to, target.modifiers());
    const bool eraser = drag_->eraser;
    cancel(target);
    target.draw_shape(shape_, a, b, eraser);
    target.end_stroke(button);
}

void ShapeTool::cancel(PaintTarget&) {
    drag_.reset();
    pixels_.clear();
    cover_.clear();
}

void ShapeTool::preview(const PaintTarget& target) {
    const auto [a, b] = box(drag_->from, drag_->to, target.modifiers());
    pixels_ = target.shape_pixels(shape_, a, b);
    cover_ = cover_rects(pixels_);
    colour_ = target.colour(drag_->eraser);
}

void ShapeTool::draw_overlay(OverlayPainter& painter) const { painter.runs(pixels_, colour_); }

SDL_Rect ShapeTool::overlay_bounds() const {
    SDL_Rect bounds = kNoRect;
    for (const SDL_Rect& rect : cover_) bounds = rect_union(bounds, rect);
    return bounds;
}

}  // namespace vorlapad
