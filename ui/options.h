// The options window of a running project: pen, brush, grid, clear, export,
// new project and close. Every handler runs on the GTK thread and reaches the
// canvas only through the published canvas (canvas/published_canvas.h).
#pragma once

#include "ui/gobject_ptr.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace vorlapad {

class PublishedCanvas;

struct OptionsHooks {
    // Where the current project's canvas is published; its methods do
    // nothing until the canvas is built.
    PublishedCanvas* canvas = nullptr;
    // End the program (after this window was destroyed); the switch is posted,
    // so this window's handler returns first.
    std::function<void()> end_program;
    // Show a new setup form instead of this project (after this window was destroyed), posted likewise.
    std::function<void()> new_project;
    // Empty when there is none: the brush list then offers the plain pen alone.
    std::string brushDirectory;
    // The file the project was opened from, empty for a blank one: export proposes it.
    std::string picture;
    // The UI definition file, relative to the resource folder unless absolute.
    std::string ui_file = "gtk/options.xml";
};

class Options {
public:
    Options(bool fullscreen, OptionsHooks hooks);
    ~Options();
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    // Null when missing from the file or destroyed.
    GtkWidget* window() const { return main_window; }
    // Destroys the window if it still exists.
    void destroy();

    // The controls the canvas sets for its mode (GTK thread).
    void set_mode_controls(bool grid_mode, int pen_size);

    int show_confirm_dialog();

    // Handlers, GTK thread.
    gboolean on_delete_event();
    void on_pen_colour_changed();
    void on_pen_size_changed();
    void on_brush_changed();
    void on_togglegrid_clicked();
    void on_clear_clicked();
    void on_close_clicked();
    void on_export_clicked();
    void on_new_clicked();
    // Queued by the canvas thread: the drawing window's close request and Ctrl+S.
    void on_canvas_close_requested();
    void on_export_requested();

    GtkBuilder* ui() const { return builder.get(); }

private:
    void on_window_destroy();
    void fill_brush_list();
    void connect_handlers();
    // Asks before unexported changes are thrown away; true when they may go.
    bool discard_confirmed();
    void close_project();
    void export_to(const std::string& path);

    OptionsHooks hooks_;
    GObjectPtr<GtkBuilder> builder;
    GObjectPtr<GtkListStore> brushes_;
    GtkWidget* main_window = nullptr;
    GtkWidget* penColour = nullptr;
    GtkWidget* penSize = nullptr;
    GtkWidget* brushSelect = nullptr;
    GtkWidget* togglegrid = nullptr;
    GtkWidget* clear = nullptr;
    GtkWidget* close = nullptr;
    GtkWidget* export_ = nullptr;
    GtkWidget* new_ = nullptr;
    // Where this project was last exported to; Ctrl+S writes there again.
    std::optional<std::string> exported_path_;
    // A question or the export dialog is open; a queued request must not open another.
    bool dialog_open_ = false;
};

}  // namespace vorlapad
