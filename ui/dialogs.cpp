/*
 * Shows modal GTK dialogs and returns the person's answer. Message and question dialogs are built
 * here, held by an owner that copes with their being destroyed while they run, and passed to one
 * function that either hands them to an installed responder or presents them with the focus and
 * runs them. The responder and the window that dialogs belong over are state shared by all of
 * these calls.
 */
#include "ui/dialogs.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace vorlapad {

namespace {
DialogResponder& responder() {
    static DialogResponder instance;
    return instance;
}

// GTK thread only, like every dialog.
GdkWindow* dialogs_over = nullptr;

// A dialog opened for a key pressed in another toolkit's window carries no
// GTK event time, and a window manager that prevents focus stealing would
// map it without the focus. The person asked for it just now: the server's
// current time says so. Its owner is set after realizing, which is when GTK
// writes its own.
void present_with_focus(GtkWidget* dialog) {
    gtk_widget_realize(dialog);
    // Stays so off X11, where no server time is asked for.
    guint32 now = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
    GdkWindow* window = gtk_widget_get_window(dialog);
    if (window && GDK_IS_X11_WINDOW(window)) {
        if (dialogs_over && GDK_IS_X11_WINDOW(dialogs_over)) gdk_window_set_transient_for(window, dialogs_over);
        now = gdk_x11_get_server_time(window);
    }
#endif
    gtk_window_present_with_time(GTK_WINDOW(dialog), now);
}

GtkWidget* new_message_dialog(GtkWidget* parent, GtkMessageType type, GtkButtonsType buttons, const char* title,
                              const std::string& text) {
    GtkWindow* over = parent && GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr;
    // The text goes in through "%s", so a percent sign in it is not read as a format.
    GtkWidget* dialog =
        gtk_message_dialog_new(over, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               type, buttons, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title);
    return dialog;
}
}  // namespace

OwnedDialog::OwnedDialog(GtkWidget* dialog) : dialog_(dialog) {
    // This reference keeps the pointer valid after GTK destroys the dialog, for instance with its
    // parent; destroyed_ then tells the two states apart.
    g_object_ref(dialog_);
    g_signal_connect(dialog_, "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }), &destroyed_);
}

OwnedDialog::~OwnedDialog() { reset(); }

void OwnedDialog::reset() {
    if (!dialog_) return;
    // Disconnected first: another holder of the dialog could keep it alive after this object, and
    // the handler would write to a flag that is gone.
    g_signal_handlers_disconnect_by_data(dialog_, &destroyed_);
    if (!destroyed_) gtk_widget_destroy(dialog_);
    destroyed_ = true;
    g_object_unref(dialog_);
    dialog_ = nullptr;
}

DialogsOver::DialogsOver(GdkWindow* window) : previous_(dialogs_over) {
    // A null window leaves the one in force; the destructor puts the previous one back, so these
    // objects must end in the reverse order of their making.
    if (window) dialogs_over = window;
}

DialogsOver::~DialogsOver() { dialogs_over = previous_; }

void set_dialog_responder(DialogResponder answer) { responder() = std::move(answer); }

int run_dialog(GtkDialog* dialog) {
    // With a responder set, its answer stands and the dialog is not presented here.
    if (responder()) return responder()(dialog);
    present_with_focus(GTK_WIDGET(dialog));
    return gtk_dialog_run(dialog);
}

int message_dialog(GtkWidget* parent, GtkMessageType type, GtkButtonsType buttons, const char* title,
                   const std::string& text) {
    OwnedDialog dialog(new_message_dialog(parent, type, buttons, title, text));
    const int response = run_dialog(GTK_DIALOG(dialog.get()));
    return dialog.destroyed() ? GTK_RESPONSE_NONE : response;
}

int ask(GtkWidget* parent, const char* title, const std::string& text,
        std::initializer_list<std::pair<const char*, int>> choices) {
    OwnedDialog dialog(new_message_dialog(parent, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, title, text));
    gtk_dialog_add_button(GTK_DIALOG(dialog.get()), "_Cancel", GTK_RESPONSE_CANCEL);
    for (const auto& [label, response] : choices) gtk_dialog_add_button(GTK_DIALOG(dialog.get()), label, response);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_CANCEL);
    const int response = run_dialog(GTK_DIALOG(dialog.get()));
    if (dialog.destroyed()) return GTK_RESPONSE_NONE;
    // Only a listed choice passes; closing the window, which GTK answers with
    // GTK_RESPONSE_DELETE_EVENT, counts as Cancel.
    for (const auto& choice : choices)
        if (response == choice.second) return response;
    return GTK_RESPONSE_CANCEL;
}

bool ask_to_go_ahead(GtkWidget* parent, const char* title, const std::string& text, const char* go_ahead_label) {
    return ask(parent, title, text, {{go_ahead_label, GTK_RESPONSE_ACCEPT}}) == GTK_RESPONSE_ACCEPT;
}

}  // namespace vorlapad
