#include "ui/options.h"

#include "brushes/catalogue.h"
#include "brushes/display_text.h"
#include "brushes/properties.h"
#include "canvas/published_canvas.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "platform/threads.h"
#include "ui/builder.h"
#include "ui/clipboard.h"
#include "ui/dialogs.h"
#include "ui/export.h"
#include "ui/export_watch.h"
#include "ui/panel_keys.h"
#include "ui/recent_files.h"
#include "ui/signals.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cmath>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

namespace vorlapad {

namespace {

enum BrushColumn { kKeyColumn = 0, kDescriptionColumn = 1 };

// The export dialog starts in ~/Pictures, or the home folder when there is none.
std::string pictures_folder() {
    const std::string home = home_folder();
    const std::string pictures = home + "/Pictures";
    return g_file_test(pictures.c_str(), G_FILE_TEST_IS_DIR) ? pictures : home;
}

// The export dialog's file type and JPEG quality.
struct FileTypeChoice {
    GtkWidget* type = nullptr;     // "png", "jpeg" or "bmp" by id
    GtkWidget* quality = nullptr;  // sensitive for JPEG alone
};

struct FileType {
    const char *format, *label, *filter, *mime;
};
constexpr FileType kFileTypes[] = {{"png", "PNG", "PNG files", "image/png"},
                                   {"jpeg", "JPEG", "JPEG files", "image/jpeg"},
                                   {"bmp", "BMP", "BMP files", "image/bmp"}};
constexpr const char* kFormatKey = "vorlapad-format";

// The choice, the chooser's filter and the name's extension follow one
// another: a "PNG files" filter never shows beside a name ending in ".jpg".
FileTypeChoice add_file_type_choice(GtkFileChooser* chooser, GtkWidget* box, int quality) {
    FileTypeChoice choice;
    choice.type = gtk_combo_box_text_new();
    for (const FileType& type : kFileTypes) {
        gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(choice.type), type.format, type.label);
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, type.filter);
        gtk_file_filter_add_mime_type(filter, type.mime);
        g_object_set_data(G_OBJECT(filter), kFormatKey, const_cast<char*>(type.format));
        gtk_file_chooser_add_filter(chooser, filter);
    }
    choice.quality = gtk_spin_button_new_with_range(1, 100, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(choice.quality), quality);
    GtkWidget* type_label = gtk_label_new_with_mnemonic("File _type");
    GtkWidget* quality_label = gtk_label_new_with_mnemonic("JPEG _quality");
    gtk_label_set_mnemonic_widget(GTK_LABEL(type_label), choice.type);
    gtk_label_set_mnemonic_widget(GTK_LABEL(quality_label), choice.quality);
    for (GtkWidget* widget : {type_label, choice.type, quality_label, choice.quality})
        gtk_box_pack_start(GTK_BOX(box), widget, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(choice.type), "vorlapad-quality", choice.quality);
    g_signal_connect(choice.type, "changed", G_CALLBACK(+[](GtkComboBox* type, gpointer data) {
                         guarded([&] {
                             GtkFileChooser* chooser = GTK_FILE_CHOOSER(data);
                             const char* format = gtk_combo_box_get_active_id(type);
                             if (!format) return;
                             const std::string_view wanted = format;
                             gtk_widget_set_sensitive(GTK_WIDGET(g_object_get_data(G_OBJECT(type), "vorlapad-quality")),
                                                      wanted == "jpeg");
                             GSList* filters = gtk_file_chooser_list_filters(chooser);
                             for (GSList* f = filters; f; f = f->next) {
                                 const auto* of =
                                     static_cast<const char*>(g_object_get_data(G_OBJECT(f->data), kFormatKey));
                                 if (of && wanted == of && gtk_file_chooser_get_filter(chooser) != f->data)
                                     gtk_file_chooser_set_filter(chooser, GTK_FILE_FILTER(f->data));
                             }
                             g_slist_free(filters);
                             GText name(gtk_file_chooser_get_current_name(chooser));
                             if (!name) return;
                             const std::string renamed = name_for_format(name.get(), format);
                             if (renamed != name.get()) gtk_file_chooser_set_current_name(chooser, renamed.c_str());
                         });
                     }),
                     chooser);
    // Gone with the combo box, which the dialog destroys first.
    g_signal_connect_object(
        chooser, "notify::filter", G_CALLBACK(+[](GObject* chooser, GParamSpec*, gpointer type) {
            guarded([&] {
                GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
                const auto* format =
                    filter ? static_cast<const char*>(g_object_get_data(G_OBJECT(filter), kFormatKey)) : nullptr;
                if (format) gtk_combo_box_set_active_id(GTK_COMBO_BOX(type), format);
            });
        }),
        choice.type, GConnectFlags(0));
    return choice;
}

void show_file_type(const FileTypeChoice& choice, const char* format) {
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(choice.type), format);
}

// The brush list, read on a worker thread. Descriptions are kept only as long
// as they are ever shown: a list store takes milliseconds to copy each long one.
brushes::Catalogue read_brush_list(const std::string& folder, std::stop_token stop) {
    brushes::Catalogue catalogue = brushes::scan_catalogue(folder, stop);
    for (brushes::CatalogueEntry& entry : catalogue.entries) {
        if (entry.description.size() > brushes::kLineTextLength) {
            entry.description = brushes::shorten_text(entry.description, brushes::kLineTextLength);
        }
    }
    return catalogue;
}

// The "Picture" section's buttons and their handlers.
struct PictureButton {
    const char* id;
    void (Options::*handler)();
};
const PictureButton kPictureButtons[] = {
    {"rotateLeft", &Options::on_rotateLeft_clicked},
    {"rotateRight", &Options::on_rotateRight_clicked},
    {"rotateHalf", &Options::on_rotateHalf_clicked},
    {"flipHorizontal", &Options::on_flipHorizontal_clicked},
    {"flipVertical", &Options::on_flipVertical_clicked},
    {"canvasSize", &Options::on_canvasSize_clicked},
    {"scale", &Options::on_scale_clicked},
};

}  // namespace

Options::Options(OptionsHooks hooks) : hooks_(std::move(hooks)) {
    auto loaded = load_ui_file(get_resource_path(hooks_.ui_file));
    if (!loaded) {
        say_error("Error: " + loaded.error());
        return;
    }
    builder = std::move(loaded).value();
    Lookup ui(builder.get());

    main_window = ui.get<GtkWindow>("optionsWindow");
    if (!main_window) {
        say("Could not find optionsWindow in the Glade file.");
        return;
    }
    g_signal_connect(main_window, "destroy", G_CALLBACK((forward<Options, &Options::on_window_destroy>)), this);

    penColour = ui.get<GtkColorChooser>("penColour");
    penSize = ui.get<GtkSpinButton>("penSize");
    brushSelect = ui.get<GtkComboBox>("brushSelect");
    togglegrid = ui.get<GtkButton>("hideGrid");
    clear = ui.get<GtkButton>("clear");
    close = ui.get<GtkButton>("close");
    export_ = ui.get<GtkButton>("export");
    new_ = ui.get<GtkButton>("new");
    open_ = ui.get<GtkButton>("open");
    undo_ = ui.get<GtkButton>("undo");
    redo_ = ui.get<GtkButton>("redo");
    crop_ = ui.get<GtkButton>("crop");
    GtkWidget* tools = ui.get<GtkBox>("tools");
    shapesFilled = ui.get<GtkToggleButton>("shapesFilled");
    recentColours = ui.get<GtkGrid>("recentColours");
    viewStatus = ui.get<GtkLabel>("viewStatus");
    for (const PictureButton& button : kPictureButtons) pictureButtons.push_back(ui.get<GtkButton>(button.id));
    if (!ui.all_found()) {
        say("One or more widgets not found in options.xml. Options window will not work.");
        say("Missing or of the wrong kind: " + ui.missing_list());
        return;
    }

    add_tool_buttons(tools);
    if (hooks_.recent_colours) recent_ = hooks_.recent_colours;
    set_view_status("");
    fill_brush_list();
    show_recent_colours();
    connect_handlers();
    add_shortcuts();
    set_history(false, false);
}

Options::~Options() {
    // An export under way is finished, so the file is whole; its result is
    // not shown, the panel being gone.
    *self_ = nullptr;
    lister_.request_stop();
    if (lister_.joinable()) lister_.join();
    if (exporter_.joinable()) exporter_.join();
    if (main_window) {
        g_signal_handlers_disconnect_by_data(main_window, this);
        gtk_widget_destroy(main_window);
    }
}

void Options::fill_brush_list() {
    // The plain pen is there at once; the brushes follow when their folder is read.
    brushes_.reset(gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING));
    gtk_list_store_insert_with_values(brushes_.get(), nullptr, -1, kKeyColumn, brushes::kDefaultKey, kDescriptionColumn,
                                      brushes::kDefaultDescription, -1);

    GtkComboBox* combo = GTK_COMBO_BOX(brushSelect);
    gtk_combo_box_set_model(combo, GTK_TREE_MODEL(brushes_.get()));
    GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
    gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(combo), renderer, TRUE);
    // Keys come from strangers' files: the list shows them shortened, the model keeps them whole.
    gtk_cell_layout_set_cell_data_func(
        GTK_CELL_LAYOUT(combo), renderer,
        [](GtkCellLayout*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* row, gpointer) {
            gchar* key = nullptr;
            gtk_tree_model_get(model, row, kKeyColumn, &key, -1);
            GText owned(key);
            g_object_set(cell, "text", owned ? brushes::shorten_text(owned.get()).c_str() : "", nullptr);
        },
        nullptr, nullptr);
    // Before the handlers exist, so choosing the first row reports nothing.
    gtk_combo_box_set_active(combo, 0);

    if (hooks_.brushDirectory.empty()) return;
    if (!hooks_.post) {
        brushes_listed(read_brush_list(hooks_.brushDirectory, {}));
        return;
    }
    // Each properties.json is read whole, up to 1 MiB: hundreds of brushes
    // would hold the panel for seconds.
    auto post = hooks_.post;
    std::weak_ptr<Options*> self = self_;
    lister_ = std::jthread([folder = hooks_.brushDirectory, post, self](std::stop_token stop) noexcept {
        run_behind_the_person();
        try {
            auto catalogue = std::make_shared<brushes::Catalogue>(read_brush_list(folder, stop));
            if (stop.stop_requested()) return;
            post([self, catalogue] {
                auto options = self.lock();
                if (options && *options) (*options)->brushes_listed(std::move(*catalogue));
            });
        } catch (...) {
            // Without memory for the list the plain pen stays alone.
        }
    });
}

void Options::brushes_listed(brushes::Catalogue catalogue) {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (lister_.joinable()) lister_.join();  // it has posted this, its last work
    for (const std::string& message : catalogue.messages) say(message);
    if (!main_window) return;
    // The rows go into a new model, handed over at once: the shown combo sees
    // one change instead of one per row.
    GObjectPtr<GtkListStore> rows(gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING));
    for (const brushes::CatalogueEntry& entry : catalogue.entries) {
        gtk_list_store_insert_with_values(rows.get(), nullptr, -1, kKeyColumn, entry.key.c_str(), kDescriptionColumn,
                                          entry.description.c_str(), -1);
    }
    // Only "Default" could be chosen meanwhile, and it stays first: the
    // choice stays, and the exchange reports nothing.
    GtkComboBox* combo = GTK_COMBO_BOX(brushSelect);
    const int active = gtk_combo_box_get_active(combo);
    g_signal_handlers_block_matched(brushSelect, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    gtk_combo_box_set_model(combo, GTK_TREE_MODEL(rows.get()));
    gtk_combo_box_set_active(combo, active);
    g_signal_handlers_unblock_matched(brushSelect, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    brushes_ = std::move(rows);
}

void Options::connect_handlers() {
    g_signal_connect(main_window, "delete-event", G_CALLBACK((forward_event<Options, &Options::on_delete_event>)),
                     this);
    g_signal_connect(penColour, "notify::rgba", G_CALLBACK((forward_notify<Options, &Options::on_pen_colour_changed>)),
                     this);
    g_signal_connect(penSize, "value-changed", G_CALLBACK((forward<Options, &Options::on_pen_size_changed>)), this);
    g_signal_connect(shapesFilled, "toggled", G_CALLBACK((forward<Options, &Options::on_shapes_filled_toggled>)), this);
    g_signal_connect(brushSelect, "changed", G_CALLBACK((forward<Options, &Options::on_brush_changed>)), this);
    g_signal_connect(togglegrid, "clicked", G_CALLBACK((forward<Options, &Options::on_togglegrid_clicked>)), this);
    g_signal_connect(clear, "clicked", G_CALLBACK((forward<Options, &Options::on_clear_clicked>)), this);
    g_signal_connect(close, "clicked", G_CALLBACK((forward<Options, &Options::on_close_clicked>)), this);
    g_signal_connect(export_, "clicked", G_CALLBACK((forward<Options, &Options::on_export_clicked>)), this);
    g_signal_connect(new_, "clicked", G_CALLBACK((forward<Options, &Options::on_new_clicked>)), this);
    g_signal_connect(open_, "clicked", G_CALLBACK((forward<Options, &Options::on_open_clicked>)), this);
    g_signal_connect(undo_, "clicked", G_CALLBACK((forward<Options, &Options::on_undo_clicked>)), this);
    g_signal_connect(crop_, "clicked", G_CALLBACK((forward<Options, &Options::on_crop_clicked>)), this);
    g_signal_connect(redo_, "clicked", G_CALLBACK((forward<Options, &Options::on_redo_clicked>)), this);
    for (std::size_t i = 0; i < pictureButtons.size(); ++i) {
        // The menu goes as a change is chosen, before any dialog of that change comes.
        if (GtkWidget* menu = gtk_widget_get_ancestor(pictureButtons[i], GTK_TYPE_POPOVER)) {
            // Not under the window when it was shown: its buttons are shown here.
            gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(menu)));
            g_signal_connect_swapped(pictureButtons[i], "clicked", G_CALLBACK(gtk_popover_popdown), menu);
        }
        struct Target {
            Options* options;
            void (Options::*handler)();
        };
        g_signal_connect_data(
            pictureButtons[i], "clicked", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                auto* target = static_cast<Target*>(data);
                guarded([&] { (target->options->*target->handler)(); });
            }),
            new Target{this, kPictureButtons[i].handler},
            [](gpointer data, GClosure*) { delete static_cast<Target*>(data); }, GConnectFlags(0));
    }
    for (GtkWidget* button : toolButtons)
        g_signal_connect(button, "toggled", G_CALLBACK(+[](GtkWidget* toggled, gpointer data) {
                             guarded([&] { static_cast<Options*>(data)->on_tool_toggled(toggled); });
                         }),
                         this);
}

// The drawing window's keys work here too, so that after using the panel the
// person need not click into the picture (which would paint) to undo.
void Options::add_shortcuts() {
    using Handler = void (Options::*)();
    struct Shortcut {
        guint key;
        GdkModifierType modifiers;
        Handler handler;
    };
    const Shortcut shortcuts[] = {
        {GDK_KEY_z, GDK_CONTROL_MASK, &Options::on_undo_clicked},
        {GDK_KEY_y, GDK_CONTROL_MASK, &Options::on_redo_clicked},
        {GDK_KEY_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), &Options::on_redo_clicked},
        {GDK_KEY_s, GDK_CONTROL_MASK, &Options::on_export_requested},
        {GDK_KEY_o, GDK_CONTROL_MASK, &Options::on_open_clicked},
        {GDK_KEY_l, GDK_CONTROL_MASK, &Options::on_rotateLeft_clicked},
        {GDK_KEY_r, GDK_CONTROL_MASK, &Options::on_rotateRight_clicked},
        {GDK_KEY_r, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), &Options::on_rotateHalf_clicked},
        {GDK_KEY_h, GDK_CONTROL_MASK, &Options::on_flipHorizontal_clicked},
        {GDK_KEY_h, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), &Options::on_flipVertical_clicked},
        {GDK_KEY_x, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), &Options::on_crop_clicked},
        {GDK_KEY_v, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), &Options::on_paste_new_clicked},
    };
    shortcuts_.reset(gtk_accel_group_new());
    for (const Shortcut& shortcut : shortcuts) {
        struct Target {
            Options* options;
            Handler handler;
        };
        GClosure* closure = g_cclosure_new(
            G_CALLBACK(+[](GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) -> gboolean {
                auto* target = static_cast<Target*>(data);
                guarded([&] { (target->options->*target->handler)(); });
                return TRUE;
            }),
            new Target{this, shortcut.handler}, [](gpointer data, GClosure*) { delete static_cast<Target*>(data); });
        gtk_accel_group_connect(shortcuts_.get(), shortcut.key, shortcut.modifiers, GtkAccelFlags(0), closure);
    }
    gtk_window_add_accel_group(GTK_WINDOW(main_window), shortcuts_.get());
    // Before the focused control sees them: the view's keys and the tools' letters.
    g_signal_connect(main_window, "key-press-event",
                     G_CALLBACK(+[](GtkWidget* window, GdkEventKey* event, gpointer data) -> gboolean {
                         gboolean handled = FALSE;
                         guarded([&] {
                             GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
                             const bool typing = focus && GTK_IS_EDITABLE(focus);
                             const auto key = drawing_key(event->keyval, GdkModifierType(event->state), typing,
                                                          static_cast<Options*>(data)->hooks_.tools);
                             if (!key) return;
                             static_cast<Options*>(data)->hooks_.canvas->send_key(key->key, key->mod);
                             handled = TRUE;
                         });
                         return handled;
                     }),
                     this);
}

void Options::float_above_drawing() {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (!main_window) return;
    floating_ = true;
    gtk_window_set_type_hint(GTK_WINDOW(main_window), GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_keep_above(GTK_WINDOW(main_window), TRUE);
}

void Options::keep_above_drawing() {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (!main_window) return;
    gtk_window_set_keep_above(GTK_WINDOW(main_window), TRUE);
    gtk_window_present(GTK_WINDOW(main_window));
}

void Options::drawing_window_opened(std::uint64_t native_id) {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (!main_window || native_id == 0) return;
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gtk_widget_get_display(main_window);
    if (!GDK_IS_X11_DISPLAY(display)) return;
    drawing_window_.reset(gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(native_id)));
    if (!drawing_window_) return;
    // A window the manager keeps above its owner, even over a full-screen one.
    // Side by side too: a drawing window maximised later would otherwise cover
    // the panel and every tool with it.
    gtk_widget_realize(main_window);
    gdk_window_set_transient_for(gtk_widget_get_window(main_window), drawing_window_.get());
    if (floating_) gtk_window_present(GTK_WINDOW(main_window));
#endif
}

void Options::hand_over_choices() {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (!main_window || !hooks_.canvas) return;
    GdkRGBA rgba{};
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(penColour), &rgba);
    const Rgb colour{channel_from_real(rgba.red), channel_from_real(rgba.green), channel_from_real(rgba.blue)};
    const int size = static_cast<int>(std::lround(gtk_spin_button_get_value(GTK_SPIN_BUTTON(penSize))));
    const bool filled = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(shapesFilled));
    std::string key;
    GtkTreeIter row;
    if (gtk_combo_box_get_active_iter(GTK_COMBO_BOX(brushSelect), &row)) {
        gchar* key_text = nullptr;
        gtk_tree_model_get(gtk_combo_box_get_model(GTK_COMBO_BOX(brushSelect)), &row, kKeyColumn, &key_text, -1);
        GText owned(key_text);
        if (owned) key = owned.get();
    }
    hooks_.canvas->set_choices(
        [colour, size, key, filled](Sheet& sheet) {
            sheet.set_pen_colour(colour);
            sheet.set_shapes_filled(filled);
            // Grid mode keeps its own pen: one cell, no texture.
            if (!sheet.grid_mode()) {
                sheet.set_pen_size(size);
                if (!key.empty()) sheet.set_pentexture(key);
            }
        },
        chosen_tool());
}

void Options::set_history(bool can_undo, bool can_redo) {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (!main_window) return;
    gtk_widget_set_sensitive(undo_, can_undo);
    gtk_widget_set_sensitive(redo_, can_redo);
}

// Always two lines high, from the panel's first showing on: a line that came
// and went with the pointer would make the whole panel jump and lay it out again.
void Options::set_view_status(const std::string& text) {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (!main_window) return;
    const std::string two_lines = text.find('\n') == std::string::npos ? text + "\n" : text;
    // Every text set lays the panel out again, even the same one.
    if (two_lines == gtk_label_get_text(GTK_LABEL(viewStatus))) return;
    gtk_label_set_text(GTK_LABEL(viewStatus), two_lines.c_str());
}

// The lines confirming a command are the canvas thread's: they say what it made.
void Options::on_crop_clicked() {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (hooks_.canvas) hooks_.canvas->send_key(SDLK_x, KMOD_CTRL | KMOD_SHIFT);
}

void Options::on_undo_clicked() {
    if (!hooks_.canvas) return;
    hooks_.canvas->send([](Sheet& sheet) {
        if (sheet.undo()) say("Undo operation successful");
    });
}

void Options::on_redo_clicked() {
    if (!hooks_.canvas) return;
    hooks_.canvas->send([](Sheet& sheet) {
        if (sheet.redo()) say("Redo operation successful");
    });
}

void Options::destroy() {
    if (main_window) gtk_widget_destroy(main_window);
}

void Options::on_window_destroy() { main_window = nullptr; }

void Options::set_mode_controls(bool grid_mode, int /*canvas_pen_size*/) {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (!main_window) return;
    if (grid_mode) {
        if (penSize) {
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(penSize), 1);
            gtk_widget_set_sensitive(penSize, FALSE);
        }
        if (togglegrid) gtk_widget_set_sensitive(togglegrid, TRUE);
        if (brushSelect) gtk_widget_set_sensitive(brushSelect, FALSE);
    } else {
        if (togglegrid) gtk_widget_set_sensitive(togglegrid, FALSE);
        // The panel's size stands, even one chosen while the canvas was built:
        // hand_over_choices() gave it to the canvas.
    }
}

int Options::show_confirm_dialog() {
    return message_dialog(main_window, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "Exit Confirmation",
                          "Closing the options menu will also close the canvas. Do you really want to exit?");
}

gboolean Options::on_delete_event() {
    if (exporting()) {
        after_export_ = &Options::ask_on_delete;
        return TRUE;
    }
    // Unexported changes: the one question is whether they may go; exported
    // first, it closes as the Close button does, with no second question.
    ask_changed([](Options& options, bool changed) {
        if (!changed)
            options.confirm_exit();
        else if (options.discard_confirmed(&Options::on_close_clicked))
            options.close_project();
    });
    // Either way the window is not left to the default handler: it goes or it stays.
    return TRUE;
}

void Options::confirm_exit() {
    // Ctrl+S and a drawing-window close wait until this question is answered.
    dialog_open_ = true;
    const int response = show_confirm_dialog();
    dialog_open_ = false;
    // The window may have gone while the question was open, its project ended
    // from the drawing window: then nothing was cancelled.
    if (!main_window) return;
    if (response == GTK_RESPONSE_YES) {
        // This question already says the picture goes; the discard question would ask twice.
        close_project();
    } else {
        say("Close canceled");
    }
}

void Options::on_pen_colour_changed() {
    if (!hooks_.canvas) return;
    GdkRGBA rgba{};
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(penColour), &rgba);
    const Rgb colour{channel_from_real(rgba.red), channel_from_real(rgba.green), channel_from_real(rgba.blue)};
    if (hooks_.canvas->send([colour](Sheet& sheet) { sheet.set_pen_colour(colour); }))
        remember_colour(colour);
    else
        hand_over_choices();
}

void Options::on_pen_size_changed() {
    if (!hooks_.canvas) return;
    const int size = static_cast<int>(std::lround(gtk_spin_button_get_value(GTK_SPIN_BUTTON(penSize))));
    if (!hooks_.canvas->send([size](Sheet& sheet) { sheet.set_pen_size(size); })) hand_over_choices();
}

void Options::on_shapes_filled_toggled() {
    if (!hooks_.canvas) return;
    const bool filled = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(shapesFilled));
    if (!hooks_.canvas->send([filled](Sheet& sheet) { sheet.set_shapes_filled(filled); })) hand_over_choices();
}

void Options::on_brush_changed() {
    if (!hooks_.canvas) return;
    GtkComboBox* combo = GTK_COMBO_BOX(brushSelect);
    if (gtk_combo_box_get_active(combo) < 0) return;
    GtkTreeIter row;
    if (!gtk_combo_box_get_active_iter(combo, &row)) return;
    gchar* key_text = nullptr;
    gchar* description_text = nullptr;
    gtk_tree_model_get(gtk_combo_box_get_model(combo), &row, kKeyColumn, &key_text, kDescriptionColumn,
                       &description_text, -1);
    GText key(key_text), description(description_text);
    const std::string key_line = key ? key.get() : "";
    const std::string description_line = description ? description.get() : "";

    const std::string line = "Brush selected: " + brushes::shorten_text(key_line, brushes::kLineTextLength) + " - " +
                             brushes::shorten_text(description_line, brushes::kLineTextLength);
    if (!hooks_.canvas->send([key_line, line](Sheet& sheet) {
            sheet.set_pentexture(key_line);
            say(line);
        }))
        return hand_over_choices();
    gtk_widget_set_tooltip_text(brushSelect, brushes::shorten_text(description_line).c_str());
}

void Options::on_togglegrid_clicked() {
    if (!hooks_.canvas) return;
    hooks_.canvas->send(
        [](Sheet& sheet) { say(std::string("Grid visibility toggled: ") + (sheet.toggle_grid() ? "True" : "False")); });
}

void Options::change_picture(PictureChange change) {
    if (hooks_.canvas) hooks_.canvas->change_picture(change);
}

void Options::on_rotateLeft_clicked() { change_picture({PictureChange::Kind::Turn, Turn::Left90}); }
void Options::on_rotateRight_clicked() { change_picture({PictureChange::Kind::Turn, Turn::Right90}); }
void Options::on_rotateHalf_clicked() { change_picture({PictureChange::Kind::Turn, Turn::Half}); }
void Options::on_flipHorizontal_clicked() { change_picture({PictureChange::Kind::Turn, Turn::FlipHorizontal}); }
void Options::on_flipVertical_clicked() { change_picture({PictureChange::Kind::Turn, Turn::FlipVertical}); }
void Options::on_canvasSize_clicked() { ask_picture_change(&ask_canvas_size); }
void Options::on_scale_clicked() { ask_picture_change(&ask_scale); }

void Options::ask_picture_change(std::optional<PictureChange> (*dialog)(GtkWidget*, const PictureSize&)) {
    if (!hooks_.canvas || dialog_open_) return;
    std::weak_ptr<Options*> self = self_;
    hooks_.canvas->ask(
        [](const Sheet& sheet) {
            const bool grid = sheet.grid_mode();
            return PictureSize{grid ? sheet.cells().width : sheet.settings().width,
                               grid ? sheet.cells().height : sheet.settings().height, grid, sheet.settings().cell_size};
        },
        [self, dialog](PictureSize size) {
            const std::shared_ptr<Options*> alive = self.lock();
            if (!alive || !*alive) return;
            Options& options = **alive;
            if (options.dialog_open_ || !options.main_window) return;
            options.dialog_open_ = true;
            const std::optional<PictureChange> change = dialog(options.main_window, size);
            // Gone with the window while asked: the project ended.
            const std::shared_ptr<Options*> still = self.lock();
            if (!still || !*still) return;
            options.dialog_open_ = false;
            if (change) options.change_picture(*change);
        });
}

void Options::on_clear_clicked() {
    if (!hooks_.canvas) return;
    hooks_.canvas->send([](Sheet& sheet) {
        sheet.clear();
        say("Canvas cleared");
    });
}

// The canvas thread answers whether the picture changed; `next` follows on the
// GTK thread while the panel is there. Without a canvas nothing can be lost.
void Options::ask_changed(std::function<void(Options&, bool)> next) {
    std::weak_ptr<Options*> self = self_;
    auto shared = std::make_shared<std::function<void(Options&, bool)>>(std::move(next));
    const bool asked =
        hooks_.canvas && hooks_.canvas->ask([](const Sheet& sheet) { return sheet.has_unexported_changes(); },
                                            [self, shared](bool changed) {
                                                auto options = self.lock();
                                                if (options && *options && (*options)->main_window)
                                                    (*shared)(**options, changed);
                                            });
    if (!asked) (*shared)(*this, false);
}

// Runs `then` once unexported changes may go; `request` is made again after
// an export chosen in the question.
void Options::when_changes_may_go(void (Options::*then)(), void (Options::*request)(), bool over_drawing_window) {
    ask_changed([then, request, over_drawing_window](Options& options, bool changed) {
        options.changes_answered(changed, then, request, over_drawing_window);
    });
}

void Options::changes_answered(bool changed, void (Options::*then)(), void (Options::*request)(),
                               bool over_drawing_window) {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (!main_window) return;
    std::optional<DialogsOver> over;
    if (over_drawing_window) over.emplace(drawing_window_.get());
    if (changed && !discard_confirmed(request)) return;
    (this->*then)();
}

// Asked only when the picture has unexported changes. "Export…" leaves the
// request to the export: it is made again once the file is written, and
// dropped when the export fails or is cancelled.
bool Options::discard_confirmed(void (Options::*request)()) {
    if (dialog_open_) return false;
    const std::optional<CanvasSettings> settings = hooks_.canvas ? hooks_.canvas->settings() : std::nullopt;
    const std::string name = settings ? settings->name : std::string();
    dialog_open_ = true;
    const int answer =
        ask(main_window, "Discard Changes",
            "The project \u201c" + name + "\u201d has changes that have not been exported. Discard them?",
            {{"_Export\u2026", GTK_RESPONSE_APPLY}, {"_Discard", GTK_RESPONSE_ACCEPT}});
    dialog_open_ = false;
    // Gone with the options window while asked: the project ended, nothing was cancelled.
    if (!main_window) return false;
    if (answer == GTK_RESPONSE_ACCEPT) return true;
    if (answer == GTK_RESPONSE_APPLY) {
        // "Export…" asks where, as the panel's button of that name does.
        on_export_clicked();
        if (exporting()) once_exported_ = request;
        return false;
    }
    say("Discard canceled");
    return false;
}

void Options::on_close_clicked() {
    if (after_export(&Options::on_close_clicked)) return;
    when_changes_may_go(&Options::close_project, &Options::on_close_clicked, false);
}

void Options::close_project() {
    destroy();
    say("Close button pressed - exiting");
    if (hooks_.end_program) hooks_.end_program();
}

// With nothing to lose the drawing window closes as always, taking an open dialog
// with this window; with unexported changes it asks first, and while another
// dialog is open the request is dropped (the drawing window can be closed again).
void Options::on_canvas_close_requested() {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (after_export(&Options::on_canvas_close_requested)) return;
    if (!main_window) return;
    when_changes_may_go(&Options::end_from_drawing_window, &Options::on_canvas_close_requested, true);
}

void Options::end_from_drawing_window() {
    destroy();
    if (hooks_.end_program) hooks_.end_program();
}

void Options::on_new_clicked() {
    if (after_export(&Options::on_new_clicked)) return;
    when_changes_may_go(&Options::start_new_project, &Options::on_new_clicked, false);
}

void Options::start_new_project() {
    destroy();
    say("Starting new project...");
    if (hooks_.new_project) hooks_.new_project();
}

// Asked first, then which picture: a person who cancels the chooser keeps the
// project, and one who chose "Export…" exports before choosing.
void Options::on_open_clicked() { open_requested(false); }

void Options::open_requested(bool over_drawing_window) {
    if (after_export(&Options::on_open_clicked)) return;
    if (!main_window || dialog_open_) return;
    when_changes_may_go(&Options::choose_picture_to_open, &Options::on_open_clicked, over_drawing_window);
}

void Options::choose_picture_to_open() {
    if (!main_window || dialog_open_) return;
    OwnedDialog dialog(gtk_file_chooser_dialog_new("Open Picture", GTK_WINDOW(main_window),
                                                   GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
                                                   "_Open", GTK_RESPONSE_ACCEPT, nullptr));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_window_set_modal(GTK_WINDOW(dialog.get()), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog.get()), TRUE);
    GtkFileFilter* pictures = gtk_file_filter_new();
    gtk_file_filter_set_name(pictures, "Pictures (PNG, JPEG, BMP, GIF)");
    for (const char* type : {"image/png", "image/jpeg", "image/bmp", "image/gif"})
        gtk_file_filter_add_mime_type(pictures, type);
    gtk_file_chooser_add_filter(chooser, pictures);
    if (!hooks_.picture.empty()) {
        GText folder(g_path_get_dirname(hooks_.picture.c_str()));
        gtk_file_chooser_set_current_folder(chooser, folder.get());
    }
    dialog_open_ = true;
    const int response = run_dialog(GTK_DIALOG(dialog.get()));
    dialog_open_ = false;
    if (dialog.destroyed()) return;
    GText chosen(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(chooser) : nullptr);
    dialog.reset();
    if (!chosen) {
        say("Open canceled");
        return;
    }
    std::string path = chosen.get();
    destroy();
    if (hooks_.open_picture) hooks_.open_picture(std::move(path), nullptr);
}

void Options::on_canvas_open_requested() { open_requested(true); }

void Options::on_paste_new_clicked() {
    if (after_export(&Options::on_paste_new_clicked)) return;
    if (!main_window || dialog_open_) return;
    when_changes_may_go(&Options::paste_as_new_project, &Options::on_paste_new_clicked, false);
}

void Options::on_canvas_paste_new_requested() {
    if (after_export(&Options::on_paste_new_clicked)) return;
    if (!main_window || dialog_open_) return;
    when_changes_may_go(&Options::paste_as_new_project, &Options::on_paste_new_clicked, true);
}

// The project opens the picture from a file, as any opened picture: the
// clipboard's bytes, already checked, are written to a folder of their own.
void Options::paste_as_new_project() {
    request_picture_bytes([self = self_](Result<ClipboardBytes> got) {
        if (!got) {
            say("Error: The clipboard's picture cannot be pasted: " + got.error());
            return;
        }
        if (!*self) return;
        Options& options = **self;
        Result<std::shared_ptr<const ClipboardFile>> written = write_clipboard_file(*got);
        if (!written) {
            say("Error: The clipboard's picture cannot be pasted: " + written.error());
            return;
        }
        say("Pasting as a new project: " + size_text(got->header.width, got->header.height) + " pixels");
        options.destroy();
        const std::string path = written.value()->path();
        if (options.hooks_.open_picture) options.hooks_.open_picture(path, std::move(written).value());
    });
}

void Options::on_canvas_copied(std::shared_ptr<const Picture> picture) {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (!picture) return;
    if (auto offered = offer_picture(*picture); !offered) {
        say("Error: The selection cannot be put on the clipboard: " + offered.error());
        return;
    }
    say("Copied to the clipboard: " + size_text(picture->width, picture->height) + " pixels");
}

void Options::on_paste_requested() {
    VORLAPAD_ASSERT_GTK_THREAD();
    request_picture([self = self_](Result<SurfacePtr> picture) {
        if (!picture) {
            say("Error: The clipboard's picture cannot be pasted: " + picture.error());
            return;
        }
        // The project may have ended while the other program answered.
        if (!*self || !(*self)->hooks_.canvas) return;
        (*self)->hooks_.canvas->paste(std::make_shared<SurfacePtr>(std::move(picture).value()));
    });
}

void Options::on_canvas_export_requested() {
    VORLAPAD_ASSERT_GTK_THREAD();
    const DialogsOver over(drawing_window_.get());
    on_export_requested();
}

void Options::on_export_requested() {
    VORLAPAD_ASSERT_GTK_THREAD();
    // A second export waits for the first: the file would be written twice over.
    if (!main_window || dialog_open_ || exporting()) return;
    if (exported_ && is_still_exported(*exported_))
        export_to(exported_->path);
    else
        on_export_clicked();
}

void Options::on_export_clicked() {
    const std::optional<CanvasSettings> settings = hooks_.canvas ? hooks_.canvas->settings() : std::nullopt;
    if (!settings && hooks_.canvas) {
        // The picture is still being taken in: the dialog comes once it is there.
        hooks_.canvas->when_published([self = std::weak_ptr<Options*>(self_)] {
            if (auto options = self.lock(); options && *options) (*options)->on_export_clicked();
        });
        return;
    }
    if (!settings || dialog_open_ || exporting()) return;
    const std::string* name = &settings->name;

    OwnedDialog dialog(gtk_file_chooser_dialog_new("Save File", main_window ? GTK_WINDOW(main_window) : nullptr,
                                                   GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL,
                                                   "_Save", GTK_RESPONSE_OK, nullptr));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_window_set_modal(GTK_WINDOW(dialog.get()), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog.get()), TRUE);
    GtkWidget* extra = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    FileTypeChoice type_choice = add_file_type_choice(chooser, extra, jpeg_quality_);
    GtkWidget* one_pixel = nullptr;
    if (settings->grid_mode) {
        one_pixel = gtk_check_button_new_with_mnemonic("_One pixel per cell");
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(one_pixel), one_pixel_per_cell_);
        gtk_box_pack_start(GTK_BOX(extra), one_pixel, FALSE, FALSE, 0);
    }
    gtk_widget_show_all(extra);
    gtk_file_chooser_set_extra_widget(chooser, extra);
    // Replacing any existing file must be confirmed, whatever name is proposed.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // The opened picture's name, as bytes: the chooser's name field holds only text.
    std::string proposed;
    if (hooks_.picture.empty()) {
        gtk_file_chooser_set_current_name(chooser, (*name + ".png").c_str());
        gtk_file_chooser_set_current_folder(chooser, pictures_folder().c_str());
        show_file_type(type_choice, "png");
    } else {
        // Back where the picture came from.
        GText folder(g_path_get_dirname(hooks_.picture.c_str()));
        proposed = export_name_for(hooks_.picture);
        GText shown(g_filename_display_name(proposed.c_str()));
        gtk_file_chooser_set_current_folder(chooser, folder.get());
        gtk_file_chooser_set_current_name(chooser, shown.get());
        show_file_type(type_choice, image_format_for(proposed));
        proposed = std::string(folder.get()) + G_DIR_SEPARATOR_S + proposed;
    }

    dialog_open_ = true;
    const int response = run_dialog(GTK_DIALOG(dialog.get()));
    dialog_open_ = false;
    if (dialog.destroyed()) return;  // ended with the options window
    if (response == GTK_RESPONSE_CANCEL) {
        say("File export aborted");
        return;
    }
    if (response != GTK_RESPONSE_OK) return;
    GText chosen(gtk_file_chooser_get_filename(chooser));
    if (one_pixel) one_pixel_per_cell_ = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(one_pixel));
    jpeg_quality_ = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(type_choice.quality));
    dialog.reset();
    if (!chosen) return;
    std::string path = chosen.get();
    if (!proposed.empty() && path != proposed && path == shown_as_chosen(proposed)) {
        // A name that is not text (not UTF-8) showed with replacement characters:
        // kept as proposed, it is still the picture's own name, which the
        // chooser's question did not cover.
        path = proposed;
        if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS) && !replace_confirmed(path)) {
            say("File export aborted");
            return;
        }
    }
    export_to(path);
}

// The file the chooser returns for `path` shown in its name field unchanged.
std::string Options::shown_as_chosen(const std::string& path) {
    GText folder(g_path_get_dirname(path.c_str()));
    GText shown(g_filename_display_basename(path.c_str()));
    GText bytes(g_filename_from_utf8(shown.get(), -1, nullptr, nullptr, nullptr));
    return bytes ? std::string(folder.get()) + G_DIR_SEPARATOR_S + bytes.get() : std::string();
}

bool Options::replace_confirmed(const std::string& path) {
    GText shown(g_filename_display_basename(path.c_str()));
    dialog_open_ = true;
    const bool replace = ask_to_go_ahead(
        main_window, "Replace File",
        "A file named \u201c" + std::string(shown.get()) + "\u201d already exists. Do you want to replace it?",
        "_Replace");
    dialog_open_ = false;
    return replace && main_window;
}

void Options::show_refusal(const std::string& reason) {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (!main_window || dialog_open_) return;
    dialog_open_ = true;
    message_dialog(main_window, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "Error", reason);
    dialog_open_ = false;
}

void Options::export_to(const std::string& path) {
    if (exporting()) return;
    // The canvas thread copies the picture between two events and posts the
    // copy; encoding and writing go to a worker, so the panel answers
    // meanwhile. Only the rows are copied there; the worker makes them RGB.
    // A project that ended leaves neither copy.
    std::weak_ptr<Options*> self = self_;
    auto copied = [self, path](std::optional<Result<Picture>> cells, std::optional<PixelCopy> pixels) {
        auto options = self.lock();
        if (options && *options) (*options)->start_export(path, std::move(cells), std::move(pixels));
    };
    copying_ = true;
    export_asked(path);
    show_exporting(true);
    const bool asked =
        hooks_.canvas &&
        (one_pixel_per_cell_
             ? hooks_.canvas->ask(
                   [](const Sheet& sheet) { return std::optional<Result<Picture>>(sheet.copy_cells()); },
                   [copied](std::optional<Result<Picture>> cells) { copied(std::move(cells), std::nullopt); })
             : hooks_.canvas->ask([](const Sheet& sheet) { return sheet.copy_pixels(); },
                                  [copied](PixelCopy pixels) { copied(std::nullopt, std::move(pixels)); }));
    if (!asked) start_export(path, std::nullopt, std::nullopt);
}

void Options::start_export(const std::string& path, std::optional<Result<Picture>> cells,
                           std::optional<PixelCopy> pixels) {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (!copying_) return;
    copying_ = false;
    const std::uint64_t generation = cells && *cells ? (*cells)->generation : pixels ? pixels->generation : 0;
    auto post = hooks_.post;
    std::weak_ptr<Options*> self = self_;
    ExportProject project;
    if (const std::optional<CanvasSettings> settings = hooks_.canvas ? hooks_.canvas->settings() : std::nullopt) {
        project.background = settings->background;
        project.chunk = chunk_of(*settings, bool(cells));
    }
    exporter_ = std::thread([cells = std::move(cells), pixels = std::move(pixels), generation, path,
                             quality = jpeg_quality_, post, self, project]() mutable noexcept {
        run_behind_the_person();
        export_writing();
        auto written = std::make_shared<Result<ExportedFile>>(Error{"unexpected failure"});
        try {
            if (pixels) {
                // Made RGB where it lies: the export holds one copy of the picture.
                *written = export_copy(std::move(*pixels), path, quality, project);
            } else {
                Result<Picture> picture = cells ? std::move(*cells) : Result<Picture>(Error{"the project has ended"});
                *written = picture ? export_picture(picture.value(), path, quality, project)
                                   : Result<ExportedFile>(Error{export_failure(path, picture.error())});
            }
        } catch (const std::exception& error) {
            *written = Error{std::string("Could not export the picture: ") + error.what()};
        } catch (...) {}
        try {
            // Said by the panel, or by the program's last act if the display is lost first.
            if (*written) {
                GText shown(g_filename_display_name(path.c_str()));
                export_ended(std::string("File exported as: ") + shown.get() +
                             export_details(path, quality, (*written)->composed, project.background));
            } else {
                export_ended("Error: " + written->error());
            }
        } catch (...) {
            export_ended("Error: " + export_failure(path, "out of memory"));
        }
        try {
            post([self, path, generation, written] {
                auto options = self.lock();
                if (options && *options) (*options)->export_finished(path, generation, std::move(*written));
            });
        } catch (...) {
            // Without memory to post the result the panel keeps waiting; nothing else can be done here.
        }
    });
}

void Options::export_finished(const std::string& path, std::uint64_t generation, Result<ExportedFile> written) {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (exporter_.joinable()) exporter_.join();  // it has posted this, its last work
    show_exporting(false);
    const bool succeeded = bool(written);
    if (std::optional<std::string> line = take_export_line()) say(*line);
    if (!written) {
        message_dialog(main_window, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "Error", written.error());
    } else {
        exported_ = std::move(written.value());
        // What was copied is exported; a stroke made since still counts as a change.
        hooks_.canvas->send([generation](Sheet& sheet) { sheet.set_exported(generation); });
        GText basename(g_filename_display_basename(path.c_str()));
        hooks_.canvas->name_document(basename.get());
        if (hooks_.exported) hooks_.exported(path);
        remember_recent_file(path);
    }
    // Asked to export first: what was asked goes on only now the file is written.
    auto once_exported = std::exchange(once_exported_, nullptr);
    if (auto request = std::exchange(after_export_, nullptr); request && main_window) (this->*request)();
    if (once_exported && succeeded && main_window && !exporting()) (this->*once_exported)();
}

// The export button says so and spins; a second export, New and Close wait.
void Options::show_exporting(bool exporting) {
    if (!main_window) return;
    for (GtkWidget* control : {export_, new_, open_, close}) gtk_widget_set_sensitive(control, !exporting);
    if (exporting) {
        // Kept once: a second call would keep "Exporting…" and lose the mnemonic.
        if (exportLabel_) return;
        GtkWidget* spinner = gtk_spinner_new();
        gtk_spinner_start(GTK_SPINNER(spinner));
        exportLabel_.reset(g_strdup(gtk_button_get_label(GTK_BUTTON(export_))));
        gtk_button_set_label(GTK_BUTTON(export_), "Exporting\u2026");
        gtk_button_set_image(GTK_BUTTON(export_), spinner);
        gtk_button_set_always_show_image(GTK_BUTTON(export_), TRUE);
    } else {
        if (!exportLabel_) return;
        gtk_button_set_image(GTK_BUTTON(export_), nullptr);
        gtk_button_set_label(GTK_BUTTON(export_), exportLabel_.get());
        exportLabel_.reset();
    }
}

bool Options::after_export(void (Options::*request)()) {
    if (!exporting()) return false;
    after_export_ = request;
    return true;
}

void Options::ask_on_delete() { on_delete_event(); }

}  // namespace vorlapad

// ---- Tools: picked and recent colours, the tool choice ----

namespace vorlapad {

namespace {

GdkRGBA rgba_of(Rgb colour) { return GdkRGBA{colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, 1.0}; }

guint packed(Rgb colour) { return guint(colour.r) << 16 | guint(colour.g) << 8 | colour.b; }
Rgb unpacked(guint value) { return Rgb{std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value)}; }

constexpr const char* kSwatchColour = "vorlapad-colour";
constexpr int kSwatchesPerRow = 6;

// Small buttons, so that two rows of six fit the panel's width.
void style_as_swatch(GtkWidget* button) {
    // One for the process, shared by every swatch.
    static GtkCssProvider* css = [] {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, "button.swatch { padding: 2px; min-width: 0; min-height: 0; }", -1,
                                        nullptr);
        return provider;
    }();
    GtkStyleContext* style = gtk_widget_get_style_context(button);
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_style_context_add_class(style, "swatch");
}

gboolean draw_swatch(GtkWidget* area, cairo_t* cr, gpointer) {
    const Rgb colour = unpacked(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(area), kSwatchColour)));
    const GdkRGBA rgba = rgba_of(colour);
    gdk_cairo_set_source_rgba(cr, &rgba);
    cairo_paint(cr);
    return TRUE;
}

void swatch_clicked(GtkWidget* button, gpointer owner) {
    guarded([&] {
        const Rgb colour = unpacked(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(button), kSwatchColour)));
        static_cast<Options*>(owner)->on_swatch_clicked(colour);
    });
}

}  // namespace

void Options::on_pen_colour_used(Rgb colour, bool picked) {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (!main_window) return;
    // A button that shows the colour already sends no notification, so the
    // row is updated here as well.
    if (picked) {
        const GdkRGBA rgba = rgba_of(colour);
        gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(penColour), &rgba);
    }
    remember_colour(colour);
}

void Options::on_swatch_clicked(Rgb colour) {
    if (!main_window) return;
    const GdkRGBA rgba = rgba_of(colour);
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(penColour), &rgba);
}

void Options::remember_colour(Rgb colour) {
    if (recent_->use(colour)) show_recent_colours();
}

void Options::show_recent_colours() {
    if (!recentColours) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(recentColours));
    for (GList* child = children; child; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
    g_list_free(children);
    int index = 0;
    for (const Rgb& colour : recent_->colours()) {
        const std::string text = colour_text(colour);
        GtkWidget* button = gtk_button_new();
        GtkWidget* area = gtk_drawing_area_new();
        gtk_widget_set_size_request(area, 20, 14);
        g_object_set_data(G_OBJECT(area), kSwatchColour, GUINT_TO_POINTER(packed(colour)));
        g_object_set_data(G_OBJECT(button), kSwatchColour, GUINT_TO_POINTER(packed(colour)));
        g_signal_connect(area, "draw", G_CALLBACK(draw_swatch), nullptr);
        gtk_container_add(GTK_CONTAINER(button), area);
        style_as_swatch(button);
        gtk_widget_set_tooltip_text(button, text.c_str());
        atk_object_set_name(gtk_widget_get_accessible(button), ("Recent colour " + text).c_str());
        g_signal_connect(button, "clicked", G_CALLBACK(swatch_clicked), this);
        gtk_grid_attach(GTK_GRID(recentColours), button, index % kSwatchesPerRow, index / kSwatchesPerRow, 1, 1);
        ++index;
    }
    gtk_widget_show_all(recentColours);
}

namespace {

// The label with its access letter underlined; an underscore of its own stays one.
std::string mnemonic_label(const ToolEntry& tool) {
    const std::string_view label = tool.label;
    const std::size_t access = tool.access ? label.find(tool.access) : std::string_view::npos;
    std::string text;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (i == access || label[i] == '_') text += '_';
        text += label[i];
    }
    return text;
}

}  // namespace

void Options::add_tool_buttons(GtkWidget* box) {
    GtkWidget* first = nullptr;
    for (const ToolEntry& tool : hooks_.tools) {
        GtkWidget* button = gtk_radio_button_new_with_mnemonic_from_widget(first ? GTK_RADIO_BUTTON(first) : nullptr,
                                                                           mnemonic_label(tool).c_str());
        gtk_widget_set_tooltip_text(button, tool_tip(tool).c_str());
        gtk_box_pack_start(GTK_BOX(box), button, FALSE, TRUE, 0);
        toolButtons.push_back(button);
        if (!first) first = button;
    }
    gtk_widget_show_all(box);
}

GtkWidget* Options::tool_button(ToolId tool) const {
    return tool.row() < toolButtons.size() ? toolButtons[tool.row()] : nullptr;
}

ToolId Options::chosen_tool() const {
    for (std::size_t i = 0; i < toolButtons.size(); ++i)
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toolButtons[i]))) return ToolId(i);
    return ToolId();
}

void Options::on_tool_chosen(ToolId tool) {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (!main_window) return;
    GtkWidget* button = tool_button(tool);
    if (!button) return;
    // What the canvas already has: not sent again.
    g_signal_handlers_block_matched(button, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
    g_signal_handlers_unblock_matched(button, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
}

void Options::on_tool_toggled(GtkWidget* button) {
    VORLAPAD_ASSERT_GTK_THREAD();
    // The button that went off says nothing; the one that came on names the tool.
    if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) || !hooks_.canvas) return;
    if (!hooks_.canvas->choose_tool(chosen_tool())) hand_over_choices();
}

}  // namespace vorlapad
