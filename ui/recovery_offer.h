// The question put when a program that is gone left unexported work behind.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace vorlapad {

enum class RecoveryChoice { Recover, Discard, Later };

// A modal question over `parent` (may be null) naming the project, its size
// and how long ago its copy was saved. Closing it is "Later": the copy stays.
RecoveryChoice offer_recovery(GtkWidget* parent, const std::string& name, int width, int height,
                              const std::string& age);

// Its text, for the dialog and the line that goes with it.
std::string recovery_offer_text(const std::string& name, int width, int height, const std::string& age);

}  // namespace vorlapad
