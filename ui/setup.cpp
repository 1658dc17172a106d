/*
 * Runs the form in which a project is set up. The constructor loads it, looks up its widgets and
 * connects their signals; a step that fails sets exit_status_ and leaves the later ones undone. A
 * picture chosen or pasted goes through choose_picture, which fills the form from the file's
 * header, and submitting gathers the fields into a ProjectParams for the start_project hook.
 * picture_, temporary_ and the stored sizes describe the same picture, so show_picture drops the
 * old file's details when the path changes.
 */
#include "ui/setup.h"

#include "brushes/installer.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "raster/image_file.h"
#include "raster/raster.h"
#include "ui/builder.h"
#include "ui/clipboard.h"
#include "ui/dialogs.h"
#include "ui/signals.h"
#include "ui/validation.h"

#include <filesystem>
#include <memory>

namespace vorlapad {

namespace {

RealColour colour_of(GtkWidget* chooser) {
    GdkRGBA rgba{};
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(chooser), &rgba);
    return {rgba.red, rgba.green, rgba.blue, rgba.alpha};
}

std::string text_of(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

bool is_active(GtkWidget* toggle) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)); }

}  // namespace

// The steps are in order of need: the window must exist before an error can be shown over it, and
// the widgets must be found before signals are connected to them. Callers tell from exit_status_
// whether a step ended the setup early.
Setup::Setup(SetupHooks hooks) : hooks_(std::move(hooks)) {
    auto loaded = load_ui_file(get_resource_path(hooks_.ui_file));
    if (!loaded) {
        say_error("Error: " + loaded.error());
        exit_status_ = 1;
        return;
    }
    builder = std::move(loaded).value();
    Lookup ui(builder.get());

    main_window = ui.get<GtkWindow>("setupWindow");
    if (!main_window) {
        say("Could not find setupWindow in the XML file.");
        exit_status_ = 1;
        return;
    }
    // Connected before the first step that may destroy the window, so that main_window is cleared
    // then too.
    g_signal_connect(main_window, "destroy", G_CALLBACK((forward<Setup, &Setup::on_window_destroy>)), this);

    platform_ = hooks_.platform.value_or(platform_name());
    if (!platform_supported(platform_)) {
        const std::string text = unsupported_platform_text(platform_);
        say("Error: " + text);
        show_error(text);
        // This runs on_window_destroy at once, which clears main_window and calls the closed hook.
        // The exit status is 0: the person has been told.
        gtk_widget_destroy(main_window);
        exit_status_ = 0;
        return;
    }
    // The hook gets this object while the window is already there. When it fails, the window stays
    // until the destructor.
    if (hooks_.folders) {
        auto folders = hooks_.folders(*this);
        if (!folders) {
            exit_status_ = 1;
            return;
        }
        folders_ = std::move(*folders);
    }

    name_entry = ui.get<GtkEntry>("projectName");
    width_entry = ui.get<GtkEntry>("windowWidth");
    height_entry = ui.get<GtkEntry>("windowHeight");
    bgColour = ui.get<GtkColorChooser>("backgroundColour");
    fullscreen = ui.get<GtkToggleButton>("fullscreen");
    transparent = ui.get<GtkToggleButton>("transparentBackground");
    submit_button = ui.get<GtkButton>("createCanvas");
    close_button = ui.get<GtkButton>("close");
    grid_button = ui.get<GtkToggleButton>("gridMode");
    gridColour = ui.get<GtkColorChooser>("gridColour");
    pixel_size = ui.get<GtkEntry>("pixelSize");
    cell_count = ui.get<GtkLabel>("cellCount");
    brushInstaller = ui.get<GtkFileChooserButton>("brushInstaller");
    openConfig = ui.get<GtkButton>("openConfig");
    picture_file = ui.get<GtkFileChooserButton>("pictureFile");
    clear_picture = ui.get<GtkButton>("clearPicture");
    paste_picture = ui.get<GtkButton>("pastePicture");
    // Checked once after all the lookups, so that the message can list every missing widget
    // together.
    if (!ui.all_found()) {
        say("One or more widgets not found in setup.xml. Closing.");
        say("Missing or of the wrong kind: " + ui.missing_list());
        exit_status_ = 1;
        return;
    }

    add_file_filter();
    add_picture_filters();

    g_signal_connect(submit_button, "clicked", G_CALLBACK((forward<Setup, &Setup::on_submit_clicked>)), this);
    g_signal_connect(close_button, "clicked", G_CALLBACK((forward<Setup, &Setup::on_close_clicked>)), this);
    g_signal_connect(openConfig, "clicked", G_CALLBACK((forward<Setup, &Setup::on_open_config_clicked>)), this);
    g_signal_connect(brushInstaller, "file-set", G_CALLBACK((forward<Setup, &Setup::on_brush_set>)), this);
    g_signal_connect(picture_file, "file-set", G_CALLBACK((forward<Setup, &Setup::on_picture_set>)), this);
    g_signal_connect(clear_picture, "clicked", G_CALLBACK((forward<Setup, &Setup::on_clear_picture_clicked>)), this);
    g_signal_connect(paste_picture, "clicked", G_CALLBACK((forward<Setup, &Setup::on_paste_picture_clicked>)), this);
    // Ctrl+Shift+V pastes a picture as the button does; plain Ctrl+V is left to the text fields.
    shortcuts_.reset(gtk_accel_group_new());
    gtk_accel_group_connect(
        shortcuts_.get(), GDK_KEY_v, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), GtkAccelFlags(0),
        g_cclosure_new(G_CALLBACK(+[](GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) -> gboolean {
                           guarded([&] { static_cast<Setup*>(data)->on_paste_picture_clicked(); });
                           // Tells GTK that the key was handled, so it goes no further.
                           return TRUE;
                       }),
                       this, nullptr));
    gtk_window_add_accel_group(GTK_WINDOW(main_window), shortcuts_.get());
    g_signal_connect(fullscreen, "toggled", G_CALLBACK((forward<Setup, &Setup::on_fullscreen_toggled>)), this);
    g_signal_connect(grid_button, "toggled", G_CALLBACK((forward<Setup, &Setup::on_cells_changed>)), this);
    g_signal_connect(pixel_size, "changed", G_CALLBACK((forward<Setup, &Setup::on_cells_changed>)), this);
    // The pixel size has two handlers, run in the order they were connected: on_cells_changed may
    // first refill Width and Height, then the count is shown for the new numbers.
    for (GtkWidget* number : {width_entry, height_entry, pixel_size})
        g_signal_connect(number, "changed", G_CALLBACK((forward<Setup, &Setup::show_cell_count>)), this);
    // Signals tell of changes only, so the state the form was loaded with is applied by hand once.
    on_fullscreen_toggled();
    show_cell_count();
}

// Full screen takes the monitor's size, so the typed size would be ignored.
void Setup::on_fullscreen_toggled() {
    const bool typed_size = !is_active(fullscreen);
    gtk_widget_set_sensitive(width_entry, typed_size);
    gtk_widget_set_sensitive(height_entry, typed_size);
}

// Emptying the shared slot tells a paste still waiting for the clipboard that this object is gone.
// A window that was closed earlier has left main_window null and is not destroyed twice.
Setup::~Setup() {
    *self_ = nullptr;
    if (main_window) {
        // The handlers go first, so destroying the window here does not call on_window_destroy,
        // nor through it the closed hook.
        g_signal_handlers_disconnect_by_data(main_window, this);
        gtk_widget_destroy(main_window);
    }
}

// The pointer is cleared before the hook is called, so that nothing run from there finds a
// destroyed window in it.
void Setup::on_window_destroy() {
    main_window = nullptr;
    if (hooks_.closed) hooks_.closed();
}

void Setup::show_error(const std::string& text) {
    message_dialog(main_window, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "Error", text);
}

// Puts the values of an earlier submission back into the form. The picture's file is not read
// again here: its path, its hold and its size are taken over from `params`.
void Setup::fill(const ProjectParams& params) {
    if (!name_entry) return;
    gtk_entry_set_text(GTK_ENTRY(name_entry), params.name.c_str());
    gtk_entry_set_text(GTK_ENTRY(width_entry), params.width.c_str());
    gtk_entry_set_text(GTK_ENTRY(height_entry), params.height.c_str());
    gtk_entry_set_text(GTK_ENTRY(pixel_size), params.pixel_size.c_str());
    const GdkRGBA background{params.background.red, params.background.green, params.background.blue,
                             params.background.alpha};
    const GdkRGBA grid{params.grid.red, params.grid.green, params.grid.blue, params.grid.alpha};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(bgColour), &background);
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(gridColour), &grid);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fullscreen), params.fullscreen);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(transparent), params.transparent);
    // The input as it was; the picture's size is known again once it is chosen again.
    picture_width_ = picture_height_ = 0;
    picture_project_.reset();
    // This toggle can call on_cells_changed; with the picture's size at 0 by now, that leaves the
    // Width and Height just set alone.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(grid_button), params.grid_mode);
    show_picture(params.picture);
    // This and the sizes are set after show_picture, which clears them when the path differs from
    // the one before.
    temporary_ = params.temporary;
    read_width_ = params.picture_width;
    read_height_ = params.picture_height;
}

// Makes `path` the chosen picture and brings the chooser and the clear button into line with it;
// empty means none. A different path lets go of the clipboard file and the size read for the old
// one, while the same path keeps them, so it can be called with picture_ itself just to reset the
// chooser.
void Setup::show_picture(const std::string& path) {
    if (path != picture_) {
        read_width_ = read_height_ = 0;
        temporary_.reset();
    }
    picture_ = path;
    if (path.empty()) {
        gtk_file_chooser_unselect_all(GTK_FILE_CHOOSER(picture_file));
    } else {
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(picture_file), path.c_str());
    }
    gtk_widget_set_sensitive(clear_picture, !path.empty());
}

// Reads only the file's header, and does so before changing anything, so a picture that cannot be
// read leaves the earlier choice in place. On success the settings go into the form first and the
// size last, because the size depends on grid mode and cell size. `temporary` keeps a pasted
// picture's file and is absent for a file from disk.
bool Setup::choose_picture(const std::string& path, std::shared_ptr<const ClipboardFile> temporary) {
    if (!picture_file) return false;
    auto header = read_image_header(path);
    if (!header) {
        const std::string text = "Cannot open the picture " + path + ": " + header.error();
        say("Error: " + text);
        show_picture(picture_);  // the chooser shows what is really chosen
        show_error(text);
        return false;
    }
    show_picture(path);
    // After show_picture, which would have dropped it. Choosing the same path again without one
    // keeps the hold there was.
    if (temporary) temporary_ = std::move(temporary);
    // The size is kept twice: picture_width_ and picture_height_ serve to fill in the form,
    // read_width_ and read_height_ go to the project start. fill sets the first pair to 0 and
    // restores the second.
    picture_width_ = read_width_ = header->width;
    picture_height_ = read_height_ = header->height;
    picture_project_ = header->project;
    // A sprite comes back as it was; whether a pixel really is transparent
    // shows only once decoded (the project start checks), and the file's own
    // project says best.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(transparent), header->alpha);
    if (!header->project_refused.empty()) say("Project settings in " + path + " ignored: " + header->project_refused);
    if (header->project) {
        const ProjectChunk& project = *header->project;
        const std::string cell = std::to_string(project.cell_size);
        // A project without a grid leaves the typed pixel size as it is.
        if (project.grid_mode) gtk_entry_set_text(GTK_ENTRY(pixel_size), cell.c_str());
        // From 0 to 255 per channel to GTK's 0.0 to 1.0: 51 becomes 0.2. The grid's colour is
        // taken as opaque.
        const GdkRGBA grid{project.grid_colour.r / 255.0, project.grid_colour.g / 255.0, project.grid_colour.b / 255.0,
                           1.0};
        gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(gridColour), &grid);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(grid_button), project.grid_mode);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(transparent), project.transparent);
    }
    // The setters above may have refilled the size part way through on_cells_changed. This call
    // sees all the settings, and it replaces a typed size too.
    fill_size_from_picture();
    // A file name may be in any encoding, while GTK's fields need UTF-8, so it is converted for
    // display; "cat.png" gives "cat". If no project name can be made of it, the name field keeps
    // its text.
    GText stem(g_filename_display_name(std::filesystem::path(path).stem().c_str()));
    const std::string name = project_name_from(stem.get());
    if (!name.empty()) gtk_entry_set_text(GTK_ENTRY(name_entry), name.c_str());
    say("Picture chosen: " + path + " (" + header->format + ", " + std::to_string(header->width) + " x " +
        std::to_string(header->height) + ")");
    return true;
}

// Does nothing without a picture or before its size is known. A pixel size that is not a number,
// or is too large for one, counts as 0 for filled_size.
void Setup::fill_size_from_picture() {
    if (picture_.empty() || picture_width_ < 1 || picture_height_ < 1) return;
    const std::string cell_text = text_of(pixel_size);
    const int cell = valid_decimal_digits(cell_text) ? decimal_value(cell_text).value_or(0) : 0;
    // A grid picture exported as drawn (grid lines and all) is the project's own size.
    const bool drawn = picture_project_ && picture_project_->grid_mode && !picture_project_->one_pixel_per_cell;
    const auto [width, height] = filled_size(picture_width_, picture_height_, is_active(grid_button) && !drawn, cell);
    // Kept so that on_cells_changed can tell a size filled in here from one the person typed.
    filled_width_ = std::to_string(width);
    filled_height_ = std::to_string(height);
    gtk_entry_set_text(GTK_ENTRY(width_entry), filled_width_.c_str());
    gtk_entry_set_text(GTK_ENTRY(height_entry), filled_height_.c_str());
}

// Width and Height are pixels: the cells they make are shown as they are typed.
void Setup::show_cell_count() {
    gtk_label_set_text(GTK_LABEL(cell_count),
                       cell_count_text(text_of(width_entry), text_of(height_entry), text_of(pixel_size)).c_str());
}

void Setup::on_cells_changed() {
    // Both fields must still hold what was filled in. If 64 and 48 were filled in and the width
    // was changed to 65, a new pixel size leaves both alone.
    if (text_of(width_entry) == filled_width_ && text_of(height_entry) == filled_height_) fill_size_from_picture();
}

// Collects the form as it stands, swaps in the monitor's size for full screen, then checks the
// name and the two sizes. Valid input goes to the start_project hook and anything else brings up a
// message, with the form left as it was. A paste ends here as well, once its picture is chosen.
void Setup::on_submit_clicked() {
    if (!name_entry) return;
    ProjectParams params;
    params.name = text_of(name_entry);
    params.width = text_of(width_entry);
    params.height = text_of(height_entry);
    params.background = colour_of(bgColour);
    params.fullscreen = is_active(fullscreen);
    params.transparent = is_active(transparent);

    // With no primary monitor the typed size stays and has to pass the check below.
    if (params.fullscreen) {
        // Every primary monitor overrides, so the last one listed wins.
        GdkDisplay* display = gdk_display_get_default();
        const int monitors = display ? gdk_display_get_n_monitors(display) : 0;
        for (int i = 0; i < monitors; ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            if (!monitor || !gdk_monitor_is_primary(monitor)) continue;
            GdkRectangle geometry{};
            gdk_monitor_get_geometry(monitor, &geometry);
            // Geometry is in application pixels; the picture is in device pixels.
            const int scale = gdk_monitor_get_scale_factor(monitor);
            // A monitor of 1280 x 720 at scale 2 gives 2560 x 1440.
            params.width = std::to_string(geometry.width * scale);
            params.height = std::to_string(geometry.height * scale);
        }
    }

    params.grid_mode = is_active(grid_button);
    params.pixel_size = text_of(pixel_size);
    params.grid = colour_of(gridColour);
    // Taken from picture_, not from the chooser, which may show a file that was refused.
    params.picture = picture_;
    // The copy shares the clipboard file, so that it lasts as long as the project start needs it,
    // even if the form lets go.
    params.temporary = temporary_;
    params.picture_width = read_width_;
    params.picture_height = read_height_;

    // Checked after the monitor's size has gone in, so that a bad number in the disabled fields
    // does not stop a full-screen project.
    if (valid_project_name(params.name) && valid_decimal_digits(params.width) && valid_decimal_digits(params.height)) {
        if (hooks_.start_project) hooks_.start_project(params);
        return;
    }
    say("Error: Invalid input provided for project creation");
    invalid_input();
}

void Setup::on_close_clicked() {
    // The rest of closing happens in on_window_destroy, as when the window manager closes the
    // window.
    if (main_window) gtk_widget_destroy(main_window);
}

// Both ways of failing, no folder and a command that did not run, set `problem` and share the
// message at the end; success returns before it.
void Setup::on_open_config_clicked() {
    std::string problem;
    if (!folders_.config_dir) {
        problem = "there is none, because APPDATA is not set";
    } else if (auto ran = run_and_wait(open_config_command(platform_, *folders_.config_dir)); !ran) {
        problem = ran.error();
    } else {
        return;
    }
    const std::string text = "Could not open the configuration folder: " + problem;
    say("Error: " + text);
    show_error(text);
}

void Setup::on_brush_set() {
    if (!brushInstaller) return;
    GText chosen(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(brushInstaller)));
    // No file name comes back when nothing is chosen or the choice is not a local file.
    if (!chosen) return;
    const std::string path = chosen.get();
    say("Installing brush: " + path);
    if (!folders_.brushDirectory) {
        const std::string text =
            "Brushes cannot be installed: there is no configuration folder, because APPDATA is not set.";
        say(text);
        installdialog(text);
        return;
    }
    brushes::InstallOutcome outcome = brushes::install_package(path, *folders_.brushDirectory);
    if (!outcome.line.empty()) say(outcome.line);
    // The outcome's own dialog comes first; a failure without one is still shown, and any other
    // outcome is just printed if it has a line.
    if (outcome.dialog) {
        installdialog(*outcome.dialog);
    } else if (outcome.status == brushes::InstallStatus::Failed) {
        // Out of space or permission: the person must act, so it is shown too.
        show_error("The brush could not be installed. " + outcome.line);
    }
}

void Setup::on_picture_set() {
    if (!picture_file) return;
    GText chosen(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(picture_file)));
    // show_picture sets the chooser in turn, but GTK emits "file-set" only for the person's own
    // choice, so this does not run again.
    if (chosen) choose_picture(chosen.get());
}

// The clipboard may answer after the form is closed or this object destroyed, so the callback
// holds a copy of self_ and not `this`. A picture that arrives is written to a file and chosen
// like any other, and the form is submitted at once.
void Setup::on_paste_picture_clicked() {
    request_picture_bytes([self = self_](Result<ClipboardBytes> got) {
        if (!got) {
            // Printed without a dialog: at this point it is not yet known whether there is a
            // window to show one over.
            say("Error: The clipboard's picture cannot be pasted: " + got.error());
            return;
        }
        Setup* setup = *self;
        // The object can outlive its window, so both are checked.
        if (!setup || !setup->main_window) return;
        Result<std::shared_ptr<const ClipboardFile>> written = write_clipboard_file(*got);
        if (!written) {
            const std::string text = "The clipboard's picture cannot be pasted: " + written.error();
            say("Error: " + text);
            setup->show_error(text);
            return;
        }
        say("Pasting as a new project: " + size_text(got->header.width, got->header.height) + " pixels");
        // Copied before the next line moves the file's owner into choose_picture.
        const std::string path = written.value()->path();
        // A picture that cannot be read has been reported by choose_picture and starts nothing.
        if (setup->choose_picture(path, std::move(written).value())) setup->on_submit_clicked();
    });
}

void Setup::on_clear_picture_clicked() {
    if (!picture_file || picture_.empty()) return;
    // The empty path also lets go of a clipboard file and the size read. Width, Height and the
    // other settings stay as the picture left them.
    show_picture({});
    say("Picture cleared: the project starts blank");
}

int Setup::invalid_input() {
    return message_dialog(main_window, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "Error",
                          "Invalid input provided.\n"
                          "Make sure the project name only contains alphanumeric characters, and the width and "
                          "height are numbers.");
}

int Setup::installdialog(const std::string& message) {
    return message_dialog(main_window, GTK_MESSAGE_INFO, GTK_BUTTONS_CLOSE, "Installing brush...", message);
}

void Setup::add_file_filter() {
    if (!brushInstaller) return;
    // A new filter's floating reference is taken over by the chooser, so it is not released here.
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "Vorlapad brush files");
    gtk_file_filter_add_pattern(filter, "*.vorlabrush");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(brushInstaller), filter);
}

void Setup::add_picture_filters() {
    if (!picture_file) return;
    GtkFileFilter* pictures = gtk_file_filter_new();
    gtk_file_filter_set_name(pictures, "Pictures (PNG, JPEG, BMP, GIF)");
    for (const char* type : {"image/png", "image/jpeg", "image/bmp", "image/gif"})
        gtk_file_filter_add_mime_type(pictures, type);
    // Patterns too, for systems that guess no types; they match case-sensitively.
    for (const char* pattern :
         {"*.png", "*.jpg", "*.jpeg", "*.bmp", "*.gif", "*.PNG", "*.JPG", "*.JPEG", "*.BMP", "*.GIF"})
        gtk_file_filter_add_pattern(pictures, pattern);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(picture_file), pictures);
    // The way round the first filter, for pictures whose type or ending it does not match;
    // choose_picture still reads the header of whatever is chosen.
    GtkFileFilter* everything = gtk_file_filter_new();
    gtk_file_filter_set_name(everything, "All files");
    gtk_file_filter_add_pattern(everything, "*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(picture_file), everything);
    // Adding a filter does not select it, so the pictures are made the starting choice.
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(picture_file), pictures);
}

}  // namespace vorlapad
