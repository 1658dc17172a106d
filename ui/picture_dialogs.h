// The "Canvas size…" and "Scale…" dialogs: modal, for one use, over the
// options window. They only ask; the change is the canvas's (see
// PublishedCanvas::change_picture).
#pragma once

#include "model/sheet.h"

#include <gtk/gtk.h>

#include <optional>

namespace vorlapad {

// What the dialogs start from: the picture's size in pixels, or in cells in grid mode.
struct PictureSize {
    int width = 1, height = 1;
    bool grid_mode = false;
    int cell_size = 1;
};

// The largest number the width or height fields take: a side of the largest
// picture, in cells in grid mode. The canvas checks the whole size.
int largest_side(const PictureSize& size);

// The other side when one changes with "Keep proportions": rounded, at least
// 1 and at most largest_side.
int proportional_side(int changed, int old_changed, int old_other, int largest);

// The change asked for, or nothing when cancelled. Anchor: the old picture's
// place (centre by default); the new area is the background, or transparent
// in a transparent picture.
std::optional<PictureChange> ask_canvas_size(GtkWidget* parent, const PictureSize& size);
// "Keep proportions" starts on; "Nearest pixel" is the default in grid mode, "Smooth" otherwise.
std::optional<PictureChange> ask_scale(GtkWidget* parent, const PictureSize& size);

}  // namespace vorlapad
