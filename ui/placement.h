// Where the drawing window and the options panel go when a project starts.
#pragma once

#include "canvas/window_room.h"

#include <gtk/gtk.h>

#include <optional>

namespace vorlapad {

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Top-left corners of the two windows' frames (title bar and borders included),
// and the part of the work area the drawing window's frame may grow into: all
// of it but a column for the panel at the right.
struct SideBySide {
    Point drawing;
    Point panel;
    GdkRectangle drawing_room{};
    friend bool operator==(const SideBySide& a, const SideBySide& b) {
        return a.drawing == b.drawing && a.panel == b.panel && a.drawing_room.x == b.drawing_room.x &&
               a.drawing_room.y == b.drawing_room.y && a.drawing_room.width == b.drawing_room.width &&
               a.drawing_room.height == b.drawing_room.height;
    }
};

// Room round each window for the window manager's frame (see kFrameAllowance).
struct FrameAllowance {
    int sides = kFrameAllowance.left;  // left and right border, each
    int top = kFrameAllowance.top;     // title bar and top border
    int bottom = kFrameAllowance.bottom;
};

// The picture with the panel just right of it, the pair centred in the work
// area; absent when the two would not fit side by side (the panel then floats
// above the drawing window). Sizes in the work area's pixels.
std::optional<SideBySide> side_by_side(GdkRectangle work_area, int picture_width, int picture_height, int panel_width,
                                       int panel_height, FrameAllowance frame = {});

// Where the panel's frame goes when the drawing window's frame has grown over
// it: just right of the drawing window, not past the work area's right edge;
// absent when the two do not overlap (a panel the person put elsewhere stays).
std::optional<Point> panel_beside(GdkRectangle work_area, GdkRectangle drawing_frame, GdkRectangle panel_frame);

// The work area (the monitor less panels and docks) of the primary monitor,
// else the first, and its scale factor.
struct WorkArea {
    GdkRectangle area{};
    int scale = 1;
};
std::optional<WorkArea> primary_work_area();

}  // namespace vorlapad
