/*
 * Works out window positions from rectangles and sizes, and asks GDK for the monitor area they are
 * placed in.
 */
#include "ui/placement.h"

#include <algorithm>

namespace vorlapad {

// With borders of 4, a picture 800 wide and a panel 300 wide take 808 + 308 = 1116. In a work area
// 1920 wide starting at 0, the drawing window goes to (1920 - 1116) / 2 = 402, the panel to 402 +
// 808 = 1210, and the drawing may grow to 1920 - 308 = 1612. The sums are long long so that huge
// sizes fail the fit test rather than overflow.
std::optional<SideBySide> side_by_side(GdkRectangle work_area, int picture_width, int picture_height, int panel_width,
                                       int panel_height, FrameAllowance frame) {
    if (picture_width <= 0 || picture_height <= 0 || panel_width <= 0 || panel_height <= 0) return std::nullopt;
    const long long drawing_outer = 2LL * frame.sides + picture_width;
    const long long panel_outer = 2LL * frame.sides + panel_width;
    const long long width = drawing_outer + panel_outer;
    const long long height = frame.top + frame.bottom + static_cast<long long>(std::max(picture_height, panel_height));
    if (width > work_area.width || height > work_area.height) return std::nullopt;
    const int left = work_area.x + static_cast<int>((work_area.width - width) / 2);
    const int top = work_area.y + static_cast<int>((work_area.height - height) / 2);
    return SideBySide{{left, top},
                      {left + static_cast<int>(drawing_outer), top},
                      {work_area.x, work_area.y, work_area.width - static_cast<int>(panel_outer), work_area.height}};
}

std::optional<Point> panel_beside(GdkRectangle work_area, GdkRectangle drawing_frame, GdkRectangle panel_frame) {
    if (!gdk_rectangle_intersect(&drawing_frame, &panel_frame, nullptr)) return std::nullopt;
    const int right = work_area.x + work_area.width - panel_frame.width;
    // The left edge has the last word: a panel wider than the work area starts at its left.
    return Point{std::max(work_area.x, std::min(drawing_frame.x + drawing_frame.width, right)), panel_frame.y};
}

std::optional<WorkArea> primary_work_area() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    WorkArea work;
    gdk_monitor_get_workarea(monitor, &work.area);
    work.scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    return work;
}

}  // namespace vorlapad
