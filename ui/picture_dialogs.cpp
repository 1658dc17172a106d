/*
 * Builds and runs the two modal dialogs that ask for a new picture size, and turns the answers
 * into a PictureChange. Both set up a Form, add number fields bounded by largest_side, run it, and
 * read the widgets only after OK. The scale dialog also links its two fields through Proportions,
 * whose signal handlers hold a pointer to a local and so must be disconnected before the function
 * returns.
 */
#include "ui/picture_dialogs.h"

#include "raster/raster.h"
#include "ui/dialogs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace vorlapad {

// In grid mode the limit is counted in whole cells, rounded down, so that cells times cell size
// stays within kMaxPictureSide. A cell size below 1 counts as 1, which avoids dividing by zero,
// and the result is at least 1 so that the fields' range from 1 is never empty.
int largest_side(const PictureSize& size) {
    return size.grid_mode ? std::max(1, kMaxPictureSide / std::max(size.cell_size, 1)) : kMaxPictureSide;
}

// From 640 x 480, a width of 320 gives 320 * 480 / 640 = 240. From 1000 x 10, a width of 1 gives
// 0.01, which rounds to 0 and is raised to 1. Without a usable old side there is no ratio, and the
// other side stays as it was, within the limits. The product is taken in double and clamped as
// long long, so large sides do not overflow int.
int proportional_side(int changed, int old_changed, int old_other, int largest) {
    if (old_changed < 1) return std::clamp(old_other, 1, largest);
    const long long other = std::llround(double(changed) * old_other / old_changed);
    return int(std::clamp<long long>(other, 1, largest));
}

namespace {

// A dialog with OK (the default) and Cancel, and a grid for its fields.
struct Form {
    // Owns the dialog and knows whether it was destroyed meanwhile, as can happen along with the
    // parent; the fields go with it.
    OwnedDialog dialog;
    GtkGrid* grid;
    // The next free grid row; row and whole_row both advance it, so fields appear in the order
    // they are added.
    int rows = 0;

    // A parent that is null or not a window is accepted: the dialog then has no window to stay
    // over.
    Form(GtkWidget* parent, const char* title, const char* ok)
        : dialog(gtk_dialog_new_with_buttons(title, parent && GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr,
                                             GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             "_Cancel", GTK_RESPONSE_CANCEL, ok, GTK_RESPONSE_OK, nullptr)),
          grid(GTK_GRID(gtk_grid_new())) {
        gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_OK);
        gtk_grid_set_row_spacing(grid, 6);
        gtk_grid_set_column_spacing(grid, 12);
        gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
        gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog.get()))), GTK_WIDGET(grid));
    }

    void row(const char* label, GtkWidget* field) {
        GtkWidget* text = gtk_label_new_with_mnemonic(label);
        gtk_label_set_xalign(GTK_LABEL(text), 0);
        // Ties the label's underlined letter to the field, so that Alt with that letter moves the
        // focus there.
        gtk_label_set_mnemonic_widget(GTK_LABEL(text), field);
        gtk_grid_attach(grid, text, 0, rows, 1, 1);
        gtk_grid_attach(grid, field, 1, rows, 1, 1);
        ++rows;
    }
    void whole_row(GtkWidget* widget) { gtk_grid_attach(grid, widget, 0, rows++, 2, 1); }

    // The range starts at 1, so neither side can be asked for as 0. The id becomes the widget's
    // name, and Enter in the field answers with the default button, OK.
    GtkWidget* number(const char* label, const char* id, int value, int largest) {
        GtkWidget* spin = gtk_spin_button_new_with_range(1, largest, 1);
        gtk_widget_set_name(spin, id);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
        gtk_entry_set_activates_default(GTK_ENTRY(spin), TRUE);
        row(label, spin);
        return spin;
    }

    // False also when the dialog was destroyed while it ran; callers may touch the fields only
    // after true.
    bool run() {
        gtk_widget_show_all(dialog.get());
        return run_dialog(GTK_DIALOG(dialog.get())) == GTK_RESPONSE_OK && !dialog.destroyed();
    }
};

// Text typed into a spin button is not its value until it is committed, so it is committed first.
// This can emit "value-changed" and so set off the handlers of ask_scale.
int value_of(GtkWidget* spin) {
    gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
    return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
}

const char* width_label(const PictureSize& size) { return size.grid_mode ? "_Width (cells)" : "_Width (pixels)"; }
const char* height_label(const PictureSize& size) { return size.grid_mode ? "_Height (cells)" : "_Height (pixels)"; }

}  // namespace

std::optional<PictureChange> ask_canvas_size(GtkWidget* parent, const PictureSize& size) {
    Form form(parent, "Canvas Size", "_Change");
    const int largest = largest_side(size);
    GtkWidget* width = form.number(width_label(size), "canvasWidth", size.width, largest);
    GtkWidget* height = form.number(height_label(size), "canvasHeight", size.height, largest);

    // Nine buttons in the places they name; the old picture goes where the pressed one is.
    struct Place {
        Anchor anchor;
        const char* arrow;
        const char* name;
    };
    static constexpr std::array<Place, 9> kPlaces{{{Anchor::TopLeft, "↖", "Top left"},
                                                   {Anchor::Top, "↑", "Top"},
                                                   {Anchor::TopRight, "↗", "Top right"},
                                                   {Anchor::Left, "←", "Left"},
                                                   {Anchor::Centre, "•", "Centre"},
                                                   {Anchor::Right, "→", "Right"},
                                                   {Anchor::BottomLeft, "↙", "Bottom left"},
                                                   {Anchor::Bottom, "↓", "Bottom"},
                                                   {Anchor::BottomRight, "↘", "Bottom right"}}};
    GtkWidget* places = gtk_grid_new();
    gtk_grid_set_row_homogeneous(GTK_GRID(places), TRUE);
    gtk_grid_set_column_homogeneous(GTK_GRID(places), TRUE);
    std::array<GtkWidget*, 9> buttons{};
    // Each new button joins the group of those before it, so that one place is pressed at a time.
    // The group is fetched again after each button because its list changes.
    GSList* group = nullptr;
    for (std::size_t i = 0; i < kPlaces.size(); ++i) {
        buttons[i] = gtk_radio_button_new_with_label(group, kPlaces[i].arrow);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(buttons[i]));
        // Drawn as a plain button that stays pressed, without the round radio mark.
        gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(buttons[i]), FALSE);
        gtk_widget_set_tooltip_text(buttons[i], kPlaces[i].name);
        gtk_widget_set_name(buttons[i], (std::string("anchor") + kPlaces[i].name).c_str());
        // Without this a screen reader would have just the arrow to read out.
        AtkObject* accessible = gtk_widget_get_accessible(buttons[i]);
        if (accessible) atk_object_set_name(accessible, kPlaces[i].name);
        // Row by row, three to a row: index 5 goes to column 2, row 1, the place of "Right". The
        // order of kPlaces must keep to this.
        gtk_grid_attach(GTK_GRID(places), buttons[i], int(i % 3), int(i / 3), 1, 1);
    }
    // Index 4 is Centre; otherwise the group's first button, "Top left", would be the one pressed.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(buttons[4]), TRUE);
    form.row("Old picture's _place", places);
    form.whole_row(gtk_label_new(size.grid_mode ? "New cells take the background colour."
                                                : "The new area takes the background colour (transparent in a "
                                                  "transparent picture)."));
    if (!form.run()) return std::nullopt;
    PictureChange change;
    change.kind = PictureChange::Kind::CanvasSize;
    change.width = value_of(width);
    change.height = value_of(height);
    // The buttons and kPlaces share their indexes, so the pressed button's index finds its anchor.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(buttons[i]))) change.anchor = kPlaces[i].anchor;
    return change;
}

namespace {

// "Keep proportions": the other field follows, from the size the dialog started with.
struct Proportions {
    GtkWidget* width;
    GtkWidget* height;
    GtkWidget* keep;
    // The starting size, not the latest one: each change is worked out from it, so rounding does
    // not add up over many changes.
    PictureSize size;
    // Set while the other field is being changed, whose own "value-changed" would otherwise come
    // back and overwrite the typed number. From 100 x 30, a width of 102 gives a height of 31
    // (30.6 rounded), and following back from 31 would turn the width into 103.
    bool updating = false;

    // Works out the side that was not changed from the one that was; does nothing with the box
    // unticked or during its own update.
    void follow(bool width_changed) {
        if (updating || !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(keep))) return;
        updating = true;
        const int largest = largest_side(size);
        if (width_changed)
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(height),
                                      proportional_side(value_of(width), size.width, size.height, largest));
        else
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(width),
                                      proportional_side(value_of(height), size.height, size.width, largest));
        updating = false;
    }
};

}  // namespace

std::optional<PictureChange> ask_scale(GtkWidget* parent, const PictureSize& size) {
    Form form(parent, "Scale Picture", "_Scale");
    const int largest = largest_side(size);
    // Braces evaluate their items from left to right, so the width's row is added before the
    // height's.
    Proportions proportions{form.number(width_label(size), "scaleWidth", size.width, largest),
                            form.number(height_label(size), "scaleHeight", size.height, largest),
                            gtk_check_button_new_with_mnemonic("_Keep proportions"), size};
    gtk_widget_set_name(proportions.keep, "keepProportions");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(proportions.keep), TRUE);
    form.whole_row(proportions.keep);
    // Connected after the starting values are set, so that filling in the fields does not set off
    // the following.
    g_signal_connect(proportions.width, "value-changed",
                     G_CALLBACK(+[](GtkSpinButton*, gpointer data) { static_cast<Proportions*>(data)->follow(true); }),
                     &proportions);
    g_signal_connect(proportions.height, "value-changed",
                     G_CALLBACK(+[](GtkSpinButton*, gpointer data) { static_cast<Proportions*>(data)->follow(false); }),
                     &proportions);

    GtkWidget* nearest = gtk_radio_button_new_with_mnemonic(nullptr, "_Nearest pixel");
    GtkWidget* smooth = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(nearest), "S_mooth");
    gtk_widget_set_name(nearest, "scaleNearest");
    gtk_widget_set_name(smooth, "scaleSmooth");
    gtk_widget_set_tooltip_text(nearest, "Each pixel takes the one under it: pixel art stays crisp");
    gtk_widget_set_tooltip_text(smooth, "Averages when shrinking, blends when enlarging: for photos and paintings");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(size.grid_mode ? nearest : smooth), TRUE);
    form.whole_row(nearest);
    form.whole_row(smooth);
    const bool answered = form.run();
    // After a cancel the dialog may be gone with its fields, so they are left alone then. This
    // must come before the disconnecting below, since it is the handlers that make the other side
    // follow.
    if (answered) {
        // A number typed and not yet taken is taken now, the other side following it.
        value_of(proportions.width);
        value_of(proportions.height);
    }
    // The handlers point at `proportions`, which goes with this frame.
    if (!form.dialog.destroyed()) {
        // Destroyed widgets have dropped their handlers already and must not be touched. Otherwise
        // it is needed because `proportions` ends before `form` does.
        g_signal_handlers_disconnect_by_data(proportions.width, &proportions);
        g_signal_handlers_disconnect_by_data(proportions.height, &proportions);
    }
    if (!answered) return std::nullopt;
    PictureChange change;
    change.kind = PictureChange::Kind::Scale;
    change.width = value_of(proportions.width);
    change.height = value_of(proportions.height);
    // The two buttons share a group, so if "Nearest pixel" is not pressed, "Smooth" is.
    change.scaling = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(nearest)) ? Scaling::Nearest : Scaling::Smooth;
    return change;
}

}  // namespace vorlapad
