// One stamp of the pen on a sheet, joined to nothing: a quick mark that
// changes the picture without a tool.
#pragma once

#include "model/sheet.h"

#include <optional>

namespace vorlapad::test {

inline SDL_Rect stamp(Sheet& sheet, SDL_Point at, bool eraser) {
    std::optional<SDL_Point> last;
    return sheet.draw_pen(at, eraser, last);
}

}  // namespace vorlapad::test
