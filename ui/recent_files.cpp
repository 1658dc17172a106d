/*
 * Turns a file's path into a URI and adds it to GTK's default list of recent files.
 */
#include "ui/recent_files.h"

#include "platform/threads.h"

#include <gtk/gtk.h>

namespace vorlapad {

void remember_recent_file(const std::string& path) {
    VORLAPAD_ASSERT_GTK_THREAD();
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return;
    gtk_recent_manager_add_item(gtk_recent_manager_get_default(), uri);
    g_free(uri);
}

}  // namespace vorlapad
