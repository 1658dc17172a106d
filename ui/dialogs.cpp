#include "ui/dialogs.h"

namespace vorlapad {

namespace {
DialogResponder& responder() {
    static DialogResponder instance;
    return instance;
}
}  // namespace

void set_dialog_responder(DialogResponder answer) { responder() = std::move(answer); }

int run_dialog(GtkDialog* dialog) {
    if (responder()) return responder()(dialog);
    return gtk_dialog_run(dialog);
}

int message_dialog(GtkWidget* parent, GtkMessageType type, GtkButtonsType buttons, const char* title,
                   const std::string& text) {
    GtkWindow* over = parent && GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr;
    DialogPtr dialog(
        gtk_message_dialog_new(over, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               type, buttons, "%s", text.c_str()));
    gtk_window_set_title(GTK_WINDOW(dialog.get()), title);
    return run_dialog(GTK_DIALOG(dialog.get()));
}

bool ask_to_go_ahead(GtkWidget* parent, const char* title, const std::string& text, const char* go_ahead_label) {
    GtkWindow* over = parent && GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr;
    DialogPtr dialog(
        gtk_message_dialog_new(over, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", text.c_str()));
    gtk_window_set_title(GTK_WINDOW(dialog.get()), title);
    gtk_dialog_add_buttons(GTK_DIALOG(dialog.get()), "_Cancel", GTK_RESPONSE_CANCEL, go_ahead_label,
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_CANCEL);
    return run_dialog(GTK_DIALOG(dialog.get())) == GTK_RESPONSE_ACCEPT;
}

}  // namespace vorlapad
