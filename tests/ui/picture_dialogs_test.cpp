// The "Canvas size…" and "Scale…" dialogs, answered as a person would: their
// defaults, "Keep proportions", cells in grid mode, and Cancel.
#include "ui/picture_dialogs.h"

#include "ui_test_support.h"

#include <string>

namespace vorlapad {
namespace {

using test::AnsweredDialogs;

// Searches depth first and returns the first widget with this name, the starting widget included,
// or null. GTK gives a widget without a name its type name, so a search for a type name would
// match too.
GtkWidget* find_named(GtkWidget* widget, const std::string& name) {
    if (name == gtk_widget_get_name(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    // The list is the caller's to free but the widgets in it stay the container's, so `found`
    // outlives g_list_free. The loop stops at the first match without leaving early, so the list
    // is freed on each path.
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* child = children; child && !found; child = child->next)
        found = find_named(GTK_WIDGET(child->data), name);
    g_list_free(children);
    return found;
}

// A missing name is reported but null still goes back to the caller, because a fatal ASSERT cannot
// be used in a function that returns a value.
GtkWidget* field(GtkDialog* dialog, const char* name) {
    GtkWidget* found = find_named(GTK_WIDGET(dialog), name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Only the text changes here. A spin button keeps its old value until the text is taken by an
// update, so this leaves the dialog in the state of a number typed but not yet confirmed.
void type_number(GtkDialog* dialog, const char* name, int value) {
    gtk_entry_set_text(GTK_ENTRY(field(dialog, name)), std::to_string(value).c_str());
}

int number(GtkDialog* dialog, const char* name) {
    return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(field(dialog, name)));
}

bool active(GtkDialog* dialog, const char* name) {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(field(dialog, name)));
}

TEST(PictureDialogs, ScaleKeepsProportionsAndDefaultsToSmoothOrNearestByMode) {
    struct Case {
        const char* name;
        PictureSize size;
        Scaling expected_default;
    };
    const Case cases[] = {
        {"freehand", {400, 300, false, 1}, Scaling::Smooth},
        {"grid", {40, 30, true, 8}, Scaling::Nearest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnsweredDialogs dialogs;
        // Runs while ask_scale is waiting on its dialog, and the value returned is the dialog's
        // response. The captured `c` lives until the end of this round of the loop.
        dialogs.answer = [&](GtkDialog* dialog) {
            EXPECT_TRUE(active(dialog, "keepProportions"));
            EXPECT_EQ(number(dialog, "scaleWidth"), c.size.width);
            // Typed, then OK: the height follows as the number is taken.
            type_number(dialog, "scaleWidth", c.size.width / 2);
            return GTK_RESPONSE_OK;
        };
        const std::optional<PictureChange> change = ask_scale(nullptr, c.size);
        ASSERT_TRUE(change);
        EXPECT_EQ(change->kind, PictureChange::Kind::Scale);
        // 400 x 300 with 200 typed must give 200 x 150, and 40 x 30 cells with 20 typed must give
        // 20 x 15.
        EXPECT_EQ(change->width, c.size.width / 2);
        EXPECT_EQ(change->height, c.size.height / 2);
        EXPECT_EQ(change->scaling, c.expected_default);
    }
}

TEST(PictureDialogs, ScaleWithoutProportionsTakesBothSidesAndTheOtherFilter) {
    AnsweredDialogs dialogs;
    dialogs.answer = [&](GtkDialog* dialog) {
        // This has to come first: with proportions kept, a width of 50 would pull the height to 38
        // (37.5 rounded), and the two sides could not be set apart.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(field(dialog, "keepProportions")), FALSE);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(field(dialog, "scaleWidth")), 50);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(field(dialog, "scaleHeight")), 70);
        // The picture is freehand, where Smooth is the default, so Nearest in the result can only
        // come from this choice.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(field(dialog, "scaleNearest")), TRUE);
        return GTK_RESPONSE_OK;
    };
    const auto change = ask_scale(nullptr, PictureSize{400, 300, false, 1});
    ASSERT_TRUE(change);
    EXPECT_EQ(change->width, 50);
    EXPECT_EQ(change->height, 70);
    EXPECT_EQ(change->scaling, Scaling::Nearest);
}

TEST(PictureDialogs, CanvasSizeTakesTheAnchorAndCellsAndCancelAsksNothing) {
    AnsweredDialogs dialogs;
    dialogs.answer = [&](GtkDialog* dialog) {
        EXPECT_TRUE(active(dialog, "anchorCentre")) << "the centre by default";
        // Grid mode: no more cells than a side of the largest picture holds.
        GtkAdjustment* width = gtk_spin_button_get_adjustment(GTK_SPIN_BUTTON(field(dialog, "canvasWidth")));
        // Sizes are in cells of 10 pixels here, and the integer division rounds down: 1638 cells
        // make 16380 pixels, one more would make 16390 and pass 16384.
        EXPECT_EQ(gtk_adjustment_get_upper(width), 16384 / 10);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(field(dialog, "canvasWidth")), 30);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(field(dialog, "canvasHeight")), 12);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(field(dialog, "anchorBottom right")), TRUE);
        return GTK_RESPONSE_OK;
    };
    const auto change = ask_canvas_size(nullptr, PictureSize{20, 10, true, 10});
    ASSERT_TRUE(change);
    EXPECT_EQ(change->kind, PictureChange::Kind::CanvasSize);
    EXPECT_EQ(change->width, 30);
    EXPECT_EQ(change->height, 12);
    EXPECT_EQ(change->anchor, Anchor::BottomRight);

    // Replaces the first answer, so both dialogs below are cancelled and must give an empty
    // optional rather than the unchanged size.
    dialogs.answer = [](GtkDialog*) { return GTK_RESPONSE_CANCEL; };
    EXPECT_FALSE(ask_canvas_size(nullptr, PictureSize{20, 10, false, 1}));
    EXPECT_FALSE(ask_scale(nullptr, PictureSize{20, 10, false, 1}));
}

TEST(PictureDialogs, ProportionalSideRoundsAndStaysInBounds) {
    struct Case {
        int changed, old_changed, old_other, largest, expected;
    };
    // The other side is changed * old_other / old_changed, rounded and kept from 1 to `largest`:
    // 200 * 300 / 400 is 150, and 16384 * 2 / 1 is 32768, which is cut to 16384.
    for (const Case& c : {Case{200, 400, 300, 16384, 150}, Case{1, 400, 300, 16384, 1},  // 0.75 rounds to 1
                          Case{3, 2, 3, 16384, 5},                                       // 4.5 rounds up
                          Case{16384, 1, 2, 16384, 16384}}) {
        EXPECT_EQ(proportional_side(c.changed, c.old_changed, c.old_other, c.largest), c.expected)
            << c.changed << " of " << c.old_changed << " x " << c.old_other;
    }
}

}  // namespace
}  // namespace vorlapad
