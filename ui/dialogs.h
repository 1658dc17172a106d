// Modal dialogs, created for one use and destroyed after they return.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

namespace vorlapad {

struct WidgetDestroy {
    void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};
using DialogPtr = std::unique_ptr<GtkWidget, WidgetDestroy>;

// Runs a dialog until it is answered and returns the response.
int run_dialog(GtkDialog* dialog);

// Tests answer dialogs instead of running them; an empty responder restores
// gtk_dialog_run.
using DialogResponder = std::function<int(GtkDialog*)>;
void set_dialog_responder(DialogResponder responder);

// A modal message dialog over `parent` (may be null).
int message_dialog(GtkWidget* parent, GtkMessageType type, GtkButtonsType buttons, const char* title,
                   const std::string& text);

// A modal question over `parent` with a cancel button (the default, also what
// Escape gives) and one that goes ahead; true only for the latter.
bool ask_to_go_ahead(GtkWidget* parent, const char* title, const std::string& text, const char* go_ahead_label);

}  // namespace vorlapad
