/*
 * Words the question about unexported work and puts it in a modal dialog, turning the pressed
 * button into a RecoveryChoice.
 */
#include "ui/recovery_offer.h"

#include "model/sheet.h"
#include "ui/dialogs.h"

namespace vorlapad {

std::string recovery_offer_text(const std::string& name, int width, int height, const std::string& age) {
    return "The project \u201c" + name + "\u201d (" + size_text(width, height) + " pixels) has changes that were " +
           "never exported, saved " + age + " ago by a Vorlapad that did not end normally.";
}

RecoveryChoice offer_recovery(GtkWidget* parent, const std::string& name, int width, int height,
                              const std::string& age) {
    GtkWindow* over = parent && GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr;
    // The text goes through "%s" because the project's name may hold a percent sign, which must
    // not be read as a format.
    OwnedDialog dialog(gtk_message_dialog_new(
        over, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
        GTK_BUTTONS_NONE, "%s", recovery_offer_text(name, width, height, age).c_str()));
    gtk_window_set_title(GTK_WINDOW(dialog.get()), "Recover Work");
    // Positive numbers, since GTK's own responses, such as the one for closing the window, are
    // negative.
    enum { kRecover = 1, kDiscard = 2, kLater = 3 };
    gtk_dialog_add_button(GTK_DIALOG(dialog.get()), "Later", kLater);
    gtk_dialog_add_button(GTK_DIALOG(dialog.get()), "Discard", kDiscard);
    gtk_dialog_add_button(GTK_DIALOG(dialog.get()), "Recover", kRecover);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), kRecover);
    switch (run_dialog(GTK_DIALOG(dialog.get()))) {
        case kRecover:
            return RecoveryChoice::Recover;
        case kDiscard:
            return RecoveryChoice::Discard;
        // Takes in "Later" and also closing the dialog, so that work is discarded only on an
        // explicit press of "Discard".
        default:
            return RecoveryChoice::Later;
    }
}

}  // namespace vorlapad
