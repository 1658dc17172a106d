// Names that screen readers speak for the controls of a UI definition file.
#pragma once

#include <gtk/gtk.h>

namespace vorlapad {

// Gives every control that a mnemonic label reaches the label's text as its
// accessible name, and the buttons inside a file chooser button too: left
// alone they are announced by their contents ("(None)", a colour, the chosen
// item) or not at all.
void name_controls_after_labels(GtkBuilder* builder);

}  // namespace vorlapad
