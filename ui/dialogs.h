// Modal dialogs, created for one use and destroyed after they return.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

namespace vorlapad {

// A dialog for one use, destroyed when this goes. It may be destroyed earlier
// with its parent window (the drawing window closed while a question over the
// options window is open); a reference keeps the object valid until then, so
// it is neither used after its end nor destroyed twice.
class OwnedDialog {
public:
    explicit OwnedDialog(GtkWidget* dialog);
    ~OwnedDialog();
    OwnedDialog(const OwnedDialog&) = delete;
    OwnedDialog& operator=(const OwnedDialog&) = delete;

    GtkWidget* get() const { return dialog_; }
    // Destroyed already, by us or with its parent.
    bool destroyed() const { return destroyed_; }
    void reset();

private:
    GtkWidget* dialog_;
    bool destroyed_ = false;
};

// While one exists, dialogs belong to `window` (the drawing window, a window
// of another toolkit) instead of their GTK parent: the window manager keeps
// them above it and gives them the focus it had. Elsewhere than on X11, or
// with no window, they stay with their GTK parent.
class DialogsOver {
public:
    explicit DialogsOver(GdkWindow* window);
    ~DialogsOver();
    DialogsOver(const DialogsOver&) = delete;
    DialogsOver& operator=(const DialogsOver&) = delete;

private:
    GdkWindow* previous_;
};

// Runs a dialog until it is answered and returns the response; the dialog is
// presented with the keyboard focus, above the window the person was using.
// GTK_RESPONSE_NONE when the dialog ended with its parent.
int run_dialog(GtkDialog* dialog);

// Tests answer dialogs instead of running them; an empty responder restores
// gtk_dialog_run.
using DialogResponder = std::function<int(GtkDialog*)>;
void set_dialog_responder(DialogResponder responder);

// A modal message dialog over `parent` (may be null).
int message_dialog(GtkWidget* parent, GtkMessageType type, GtkButtonsType buttons, const char* title,
                   const std::string& text);

// A modal question over `parent`: a cancel button (the default, also what
// Escape gives), then `choices` as (label, response). Answers the chosen
// response, GTK_RESPONSE_CANCEL for any other end, GTK_RESPONSE_NONE when the
// question ended with its parent.
int ask(GtkWidget* parent, const char* title, const std::string& text,
        std::initializer_list<std::pair<const char*, int>> choices);

// A modal question over `parent` with a cancel button (the default, also what
// Escape gives) and one that goes ahead; true only for the latter.
bool ask_to_go_ahead(GtkWidget* parent, const char* title, const std::string& text, const char* go_ahead_label);

}  // namespace vorlapad
