#include "tools/tools.h"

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

}  // namespace vorlapad
