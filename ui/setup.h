// The setup form: collects a project's parameters, installs brush packages
// and opens the configuration folder.
#pragma once

#include "platform/platform.h"
#include "raster/project_chunk.h"
#include "ui/gobject_ptr.h"
#include "ui/project_params.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vorlapad {

class Setup;

struct SetupHooks {
    // Called from inside on_submit_clicked with a valid form.
    std::function<void(const ProjectParams&)> start_project;
    // The window went without starting a project (its Close button, the window manager).
    std::function<void()> closed;
    // The UI definition file, relative to the resource folder unless absolute.
    std::string ui_file = "gtk/setup.xml";
    // The operating system's name; the system's own when absent.
    std::optional<std::string> platform;
    // Called with the form once its window is found, before its controls:
    // the configuration folders it uses, or none when the program must end.
    // Without it the form has no folders.
    std::function<std::optional<ConfigPaths>(Setup&)> folders;
};

class Setup {
public:
    explicit Setup(SetupHooks hooks);
    ~Setup();
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;

    // The top-level window, or null when it is missing, was refused or is destroyed.
    GtkWidget* window() const { return main_window; }
    // Set when construction decided that the program must end (e.g. refused
    // platform, missing widgets, no configuration folders).
    std::optional<int> exit_status() const { return exit_status_; }

    // A modal error dialog over the setup window (titled "Error", one Close button).
    void show_error(const std::string& text);
    // Puts earlier input back into the form, so that it can be corrected.
    void fill(const ProjectParams& params);
    // Reads the picture's header and fills the name and size fields from it,
    // ticks "Transparent background" when the file can hold alpha, and takes
    // the project settings an exported PNG carries (its transparency over the
    // header's; a chunk that is not sound is ignored with a line); a refused
    // file is reported and leaves the form as it was. `temporary` holds the
    // file while the form shows it and the project start it is handed to reads it.
    bool choose_picture(const std::string& path, std::shared_ptr<const ClipboardFile> temporary = {});
    // The chosen picture; empty for a blank project.
    const std::string& picture() const { return picture_; }

    // The accepted operating system's name.
    const std::string& platform() const { return platform_; }
    // The configuration folder and the brush folder in it, each absent when there is none.
    const ConfigPaths& folders() const { return folders_; }

    // Handlers, GTK thread.
    void on_submit_clicked();
    void on_close_clicked();
    void on_open_config_clicked();
    void on_brush_set();
    void on_picture_set();
    void on_clear_picture_clicked();
    // "Paste as new project" and Ctrl+Shift+V: the clipboard's picture, once
    // it comes, is chosen as an opened file would be and the form submitted.
    void on_paste_picture_clicked();
    void on_fullscreen_toggled();
    // Grid mode or cell size changed: a size the form filled in from the picture follows.
    void on_cells_changed();
    void show_cell_count();
    int invalid_input();
    int installdialog(const std::string& message);
    void add_file_filter();
    void add_picture_filters();

    // Widgets, for tests.
    GtkBuilder* ui() const { return builder.get(); }

private:
    void on_window_destroy();
    // Shows `path` (or none) as the chosen picture.
    void show_picture(const std::string& path);
    // Width and Height from the chosen picture: in grid mode each pixel a
    // cell, where the picture's size times the cell size fits; else its size.
    void fill_size_from_picture();

    SetupHooks hooks_;
    GObjectPtr<GtkBuilder> builder;
    GtkWidget* main_window = nullptr;
    GtkWidget* name_entry = nullptr;
    GtkWidget* width_entry = nullptr;
    GtkWidget* height_entry = nullptr;
    GtkWidget* bgColour = nullptr;
    GtkWidget* fullscreen = nullptr;
    GtkWidget* transparent = nullptr;
    GtkWidget* submit_button = nullptr;
    GtkWidget* close_button = nullptr;
    GtkWidget* grid_button = nullptr;
    GtkWidget* gridColour = nullptr;
    GtkWidget* pixel_size = nullptr;
    GtkWidget* cell_count = nullptr;
    GtkWidget* brushInstaller = nullptr;
    GtkWidget* openConfig = nullptr;
    GtkWidget* picture_file = nullptr;
    GtkWidget* clear_picture = nullptr;
    GtkWidget* paste_picture = nullptr;
    GObjectPtr<GtkAccelGroup> shortcuts_;
    // What a clipboard answer checks: this form still exists.
    std::shared_ptr<Setup*> self_ = std::make_shared<Setup*>(this);
    std::string picture_;
    std::shared_ptr<const ClipboardFile> temporary_;  // picture_, when it is the clipboard's
    int picture_width_ = 0, picture_height_ = 0;      // of the chosen picture, 0 when unknown
    // The chosen picture's project settings, when it carried sound ones.
    std::optional<ProjectChunk> picture_project_;
    // The size read when the picture was chosen, kept when the form is filled
    // again, so that the project can tell whether the file changed since.
    int read_width_ = 0, read_height_ = 0;
    // What the form last filled in; a size typed since is left alone.
    std::string filled_width_, filled_height_;
    std::string platform_;
    ConfigPaths folders_;
    std::optional<int> exit_status_;
};

}  // namespace vorlapad
