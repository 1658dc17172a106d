/*
 * Walks all objects of a builder once and copies each usable label's text to the widget its
 * mnemonic leads to; for a file chooser button the same text goes on to the controls inside it.
 */
#include "ui/accessible_names.h"

namespace vorlapad {

namespace {

void name_widget(GtkWidget* widget, const char* name) { atk_object_set_name(gtk_widget_get_accessible(widget), name); }

// The chooser's own box never takes the focus; its internal button does.
void name_inner_controls(GtkWidget* child, gpointer name) {
    if (GTK_IS_BUTTON(child) || GTK_IS_COMBO_BOX(child)) name_widget(child, static_cast<const char*>(name));
}

}  // namespace

void name_controls_after_labels(GtkBuilder* builder) {
    GSList* objects = gtk_builder_get_objects(builder);
    for (GSList* item = objects; item; item = item->next) {
        if (!GTK_IS_LABEL(item->data)) continue;
        GtkLabel* label = GTK_LABEL(item->data);
        GtkWidget* target = gtk_label_get_mnemonic_widget(label);
        const char* text = gtk_label_get_text(label);  // without the mnemonic's underline
        if (!target || !text || !*text) continue;
        name_widget(target, text);
        if (GTK_IS_FILE_CHOOSER_BUTTON(target)) {
            // forall also visits internal children, which gtk_container_foreach would pass over.
            gtk_container_forall(GTK_CONTAINER(target), name_inner_controls, const_cast<char*>(text));
        }
    }
    // Frees the list only; the objects in it belong to the builder.
    g_slist_free(objects);
}

}  // namespace vorlapad
