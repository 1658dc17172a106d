// Loading UI definition files and looking their objects up by id.
#pragma once

#include "platform/result.h"
#include "ui/accessible_names.h"
#include "ui/gobject_ptr.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace vorlapad {

// The GType a looked-up object must have to be used as a T.
template <typename T>
GType kind_of();
template <>
inline GType kind_of<GtkWidget>() {
    return GTK_TYPE_WIDGET;
}
template <>
inline GType kind_of<GtkWindow>() {
    return GTK_TYPE_WINDOW;
}
template <>
inline GType kind_of<GtkEntry>() {
    return GTK_TYPE_ENTRY;
}
template <>
inline GType kind_of<GtkButton>() {
    return GTK_TYPE_BUTTON;
}
template <>
inline GType kind_of<GtkToggleButton>() {
    return GTK_TYPE_TOGGLE_BUTTON;
}
template <>
inline GType kind_of<GtkSpinButton>() {
    return GTK_TYPE_SPIN_BUTTON;
}
template <>
inline GType kind_of<GtkComboBox>() {
    return GTK_TYPE_COMBO_BOX;
}
template <>
inline GType kind_of<GtkColorChooser>() {
    return GTK_TYPE_COLOR_CHOOSER;
}
template <>
inline GType kind_of<GtkFileChooserButton>() {
    return GTK_TYPE_FILE_CHOOSER_BUTTON;
}
template <>
inline GType kind_of<GtkBox>() {
    return GTK_TYPE_BOX;
}
template <>
inline GType kind_of<GtkGrid>() {
    return GTK_TYPE_GRID;
}
template <>
inline GType kind_of<GtkLabel>() {
    return GTK_TYPE_LABEL;
}

// Loads a UI definition file; on failure, the loader's own message.
inline Result<GObjectPtr<GtkBuilder>> load_ui_file(const std::string& path) {
    GObjectPtr<GtkBuilder> builder(gtk_builder_new());
    GError* error = nullptr;
    if (!gtk_builder_add_from_file(builder.get(), path.c_str(), &error)) {
        std::string message = error ? error->message : "could not load " + path;
        g_clear_error(&error);
        return Error{message};
    }
    name_controls_after_labels(builder.get());
    return builder;
}

// Looks objects up by id. get<T>(id) gives null for an id that is missing or
// names an object of another kind, and remembers the id, so that one message
// can follow a whole series of look-ups.
class Lookup {
public:
    explicit Lookup(GtkBuilder* builder) : builder_(builder) {}

    template <typename T>
    GtkWidget* get(const char* id) {
        GObject* object = builder_ ? gtk_builder_get_object(builder_, id) : nullptr;
        if (!object || !G_TYPE_CHECK_INSTANCE_TYPE(object, kind_of<T>())) {
            missing_.emplace_back(id);
            return nullptr;
        }
        return GTK_WIDGET(object);
    }

    bool all_found() const { return missing_.empty(); }
    // "a, b, c"
    std::string missing_list() const {
        std::string list;
        for (const std::string& id : missing_) list += (list.empty() ? "" : ", ") + id;
        return list;
    }

private:
    GtkBuilder* builder_;
    std::vector<std::string> missing_;
};

}  // namespace vorlapad
