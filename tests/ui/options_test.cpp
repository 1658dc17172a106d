/*
 * Drives the options panel, built from the project's options.xml, against a canvas on SDL's dummy
 * video driver, and checks widgets, printed lines, dialogs and the canvas's state. The fixture
 * wires both sides: OptionsHooks give the panel `published`, through which it reaches the canvas,
 * and CanvasHooks bring the canvas's announcements back to the panel. Either side may come first,
 * so the order in which a test calls build() and make_canvas() is part of what it tests. Work from
 * the worker threads takes effect when the GLib main context turns, and keys sent to the drawing
 * window when canvas->pass() runs. A test that waits for neither sees the state in between.
 */
#include "ui/options.h"

#include "canvas/published_canvas.h"
#include "support/stamp.h"
#include "tools/tools.h"
#include "ui/panel_keys.h"
#include "ui_test_support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmock/gmock.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vorlapad {
namespace {

using namespace vorlapad::test;
using testing::ElementsAre;
using testing::IsEmpty;

// Joined to the source folder by string literal concatenation, so VORLAPAD_SOURCE_DIR has to be a
// literal and not a variable. The tests use the program's own UI file, and a widget renamed there
// shows up here by its id.
const std::string kOptionsXml = VORLAPAD_SOURCE_DIR "/gtk/options.xml";
// The sides differ on purpose of the checks: a quarter turn makes 64 × 48 into 48 × 64, which a
// square picture could not show.
constexpr int kWidth = 64, kHeight = 48;

// A real Options acting on a real (dummy-driver) canvas, with a brush folder
// holding one good brush and one unreadable one, and every dialog answered.
class OptionsTest : public testing::Test {
protected:
    // Runs before a test's body, and so before any panel exists to list the folder. Tests that
    // need further brushes write them before build(), because the listing starts when the Options
    // is constructed.
    void SetUp() override {
        write_file(brushes.path() / "chalk" / "properties.json",
                   R"({"name": "Chalk", "author": "Ann", "description": "Dusty."})");
        // Text that is no JSON: the listing leaves the brush out and prints one "Error reading"
        // line. That line is part of what build() returns, and tests that only need a panel ignore
        // that output.
        write_file(brushes.path() / "broken" / "properties.json", "{ not json");
    }

    // Makes a new set of hooks from the fixture's fields as they are now. `tools` and `picture`
    // are copied here, so a test has to set them before it builds the panel; a later change does
    // not reach it. The counting lambdas hold `this` and therefore need the fixture to outlive the
    // panel.
    OptionsHooks hooks() {
        OptionsHooks h;
        h.canvas = &published;
        h.end_program = [this] { ++ended; };
        h.new_project = [this] { ++new_projects; };
        // The clipboard file that may come with a path is left unnamed and dropped; the tests
        // compare the path alone.
        h.open_picture = [this](std::string path, std::shared_ptr<const ClipboardFile>) {
            opened.push_back(std::move(path));
        };
        h.brushDirectory = brushes.str();
        h.ui_file = kOptionsXml;
        h.tools = tools;
        h.picture = picture;
        // Brings work from a worker thread to the thread that turns the main context, where GTK
        // may be touched. GLib allows sources to be added from other threads. It takes a plain
        // function pointer and one void pointer, so the std::function is moved to the heap and
        // passed as data. Default priority puts it level with ordinary events, ahead of GTK's
        // redraws.
        h.post = [](std::function<void()> work) {
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer data) -> gboolean {
                    (*static_cast<std::function<void()>*>(data))();
                    // Removing the source makes the work run once. GLib then calls the destroy
                    // function below, which deletes the std::function; it would do the same for a
                    // source removed before it ran, so the work itself must not free anything.
                    return G_SOURCE_REMOVE;
                },
                new std::function<void()>(std::move(work)),
                [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        };
        return h;
    }

    // What `start` prints, and an export it starts prints once written.
    Output until_exported(const std::function<void()>& start) {
        // The whole wait is inside the capture, so lines printed when the export ends are caught
        // along with those of `start`. A cancelled export leaves exporting() false and the loop is
        // skipped. Otherwise each turn blocks until there is an event, and the worker's posted
        // result is what wakes it; exporting() is asked again after each turn.
        return capture([&] {
            start();
            while (options && options->exporting()) g_main_context_iteration(nullptr, TRUE);
        });
    }

    // Builds the options and waits until the brush list is read.
    Output build() {
        // emplace destroys a panel that is already there before it constructs the next, so a test
        // may call this in a loop. The blocking turns end once the listing has been handed over
        // through the `post` hook, and the brush rows and the broken brush's line are there on
        // return.
        return capture([&] {
            options.emplace(hooks());
            while (options->listing_brushes()) g_main_context_iteration(nullptr, TRUE);
        });
    }

    // Reads the rows in the order the user sees them, as pairs of column 0, the brush's key, and
    // column 1, its description. A combo box without a model gives an empty list.
    std::vector<std::pair<std::string, std::string>> brush_rows() const {
        GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(widget("brushSelect")));
        std::vector<std::pair<std::string, std::string>> rows;
        GtkTreeIter row;
        for (gboolean more = model && gtk_tree_model_get_iter_first(model, &row); more;
             more = gtk_tree_model_iter_next(model, &row)) {
            // gtk_tree_model_get hands out copies of string columns, so both are freed in each
            // round, after the pair has copied them.
            gchar *key = nullptr, *description = nullptr;
            gtk_tree_model_get(model, &row, 0, &key, 1, &description, -1);
            rows.emplace_back(key, description);
            g_free(key);
            g_free(description);
        }
        return rows;
    }

    // The canvas sets the options controls for its mode while it is built.
    void make_canvas(bool grid_mode) {
        // The hooks look at `options` when they are called, not when they are made. So the canvas
        // can be built before the panel, and can go on reporting after the panel has gone, without
        // touching one that is not there.
        CanvasHooks h;
        h.set_mode_controls = [this](bool grid, int pen_size) {
            if (options) options->set_mode_controls(grid, pen_size);
        };
        h.brushDirectory = brushes.str();
        h.history_changed = [this](bool can_undo, bool can_redo) {
            if (options) options->set_history(can_undo, can_redo);
        };
        h.tool_chosen = [this](ToolId tool) {
            if (options) options->on_tool_chosen(tool);
        };
        h.refused = [this](const std::string& reason) {
            if (options) options->show_refusal(reason);
        };
        h.tools = tools;
        // White is the background the clear test compares with, 255 in each byte, and "Sketch" is
        // the name that the save dialog and the discard question are expected to show.
        canvas = Canvas::open(CanvasSettings{"Sketch", kWidth, kHeight, {255, 255, 255}, grid_mode, 8, {128, 128, 128}},
                              std::move(h))
                     .value();
        // Comes after open() has returned: the mode controls are set while the canvas is built,
        // and what the user chose earlier in the panel, or an export asked for early, is taken up
        // when the canvas is published.
        published.publish(canvas);
    }

    // Finds a control by its id in the UI file. The pointer is borrowed from the panel's builder,
    // so callers do not unref it, and it must not be used once the panel is gone. `options` has to
    // hold a panel.
    GtkWidget* widget(const char* id) const { return GTK_WIDGET(gtk_builder_get_object(options->ui(), id)); }

    // Sends the window the delete event a window manager sends when its close button is pressed.
    // GTK runs the panel's delete handler for it and, if none stops the event, destroys the
    // window. Any question the handler asks is answered by `dialogs` before this returns.
    void close_by_title_bar() {
        GtkWidget* window = options->window();
        // The event needs a GdkWindow, which a GTK 3 widget has only from realization on.
        // Realizing a window that is realized already does nothing.
        gtk_widget_realize(window);
        GdkEvent* event = gdk_event_new(GDK_DELETE);
        // gdk_event_free drops a reference on the event's window, so one is taken here. Without it
        // the free would take away a reference that belongs to the widget.
        event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        event->any.send_event = TRUE;
        gtk_main_do_event(event);
        gdk_event_free(event);
    }

    std::span<const ToolEntry> tools = tool_table();  // the panel's and the canvas's
    // Declared before home_env, which needs its path. Members are destroyed in reverse order, so
    // HOME is given up before the folder itself goes.
    TempDir home;
    ScopedEnv home_env{"HOME", home.str()};
    // Has to be in place before the first canvas is opened, since SDL reads the variable when its
    // video part starts. With the dummy driver no window appears on the screen.
    ScopedEnv video{"SDL_VIDEODRIVER", "dummy"};
    TempDir brushes;
    AnsweredDialogs dialogs;
    PublishedCanvas published;
    std::shared_ptr<Canvas> canvas;
    // Declared after the dialogs, the folders and the canvas, and so destroyed before them at the
    // end of a test. It is optional because tests choose when the panel comes and goes, and some
    // look at the time when there is none.
    std::optional<Options> options;
    int ended = 0;
    int new_projects = 0;
    std::vector<std::string> opened;  // pictures asked to be opened
    // Read by hooks() when the panel is built. Empty stands for a project that was not opened from
    // a picture.
    std::string picture;              // the file the project was opened from
};

TEST_F(OptionsTest, BrushListFollowsTheCatalogueWithDefaultActiveAndNoHandlerRun) {
    make_canvas(false);  // already there, so a handler run while filling the list would show
    Output output = build();
    ASSERT_NE(options->window(), nullptr);
    ASSERT_EQ(output.out.size(), 1u);
    // The single line is the broken brush's. A "Brush selected" line beside it would mean that
    // filling the list or setting the active row had run the selection handler.
    EXPECT_THAT(output.out[0], testing::StartsWith("Error reading " + (brushes.path() / "broken").string()));

    GtkComboBox* combo = GTK_COMBO_BOX(widget("brushSelect"));
    ASSERT_NE(gtk_combo_box_get_model(combo), nullptr);
    // The key joins author and name as "[Ann] Chalk", while the pen that needs no folder is plain
    // "Default". The broken brush has no row.
    EXPECT_THAT(brush_rows(), ElementsAre(std::pair<std::string, std::string>{"Default", "The default brush."},
                                          std::pair<std::string, std::string>{"[Ann] Chalk", "Dusty."}));
    EXPECT_EQ(gtk_combo_box_get_active(combo), 0);
    // A second sign that no handler ran: selecting a brush puts its description into the tooltip,
    // so an unset one shows that nothing was selected.
    EXPECT_EQ(gtk_widget_get_tooltip_text(GTK_WIDGET(combo)), nullptr);
    EXPECT_EQ(canvas->sheet().pentexture(), "Default");
}

// The folder is read on a worker thread: the plain pen is offered and chosen at
// once, the brushes are added without changing the choice, and the panel may go
// while the folder is still being read.
TEST_F(OptionsTest, BrushesArriveAfterThePanelIsBuiltAndAPanelGoneMeanwhileDropsThem) {
    make_canvas(false);
    // No turn of the main context here. The worker's result can come in only through `post`, so
    // the list still holds the plain pen alone, however quickly the worker finished.
    Output output = capture([&] { options.emplace(hooks()); });
    EXPECT_THAT(output.out, IsEmpty());
    EXPECT_THAT(brush_rows(), ElementsAre(std::pair<std::string, std::string>{"Default", "The default brush."}));
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(widget("brushSelect"))), 0);
    output = capture([&] {
        while (options->listing_brushes()) g_main_context_iteration(nullptr, TRUE);
    });
    // The plain pen and Chalk. The choice stays at index 0, because rows are added behind it.
    EXPECT_EQ(brush_rows().size(), 2u);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(widget("brushSelect"))), 0);
    EXPECT_EQ(output.out.size(), 1u);  // the broken brush

    // Enough folders that the listing is still under way when the panel goes.
    for (int i = 0; i < 300; ++i) {
        // The raw string pieces put the number and the long text between quotes, as in {"name":
        // "B7", "description": "ddd…"}. 300 folders with 20,000 letters each come to about 6 MB of
        // text to read and parse.
        write_file(brushes.path() / ("b" + std::to_string(i)) / "properties.json",
                   R"({"name": "B)" + std::to_string(i) + R"(", "description": ")" + std::string(20000, 'd') + "\"}");
    }
    // The first reset drops the panel of the test's first part, and the second one goes while its
    // worker is reading. The turns that follow do not block; they run whatever was posted, which
    // must then find no panel to act on.
    output = capture([&] {
        options.reset();
        options.emplace(hooks());
        options.reset();
        while (g_main_context_iteration(nullptr, FALSE)) {}
    });
    // Not even the broken brush's error is printed, which shows that the result is dropped whole
    // and not just kept out of the list.
    EXPECT_THAT(output.out, IsEmpty());
}

// An empty folder name is a normal case and no error. The row count is read at once, with no wait
// for a listing, and the output has to be empty, unlike with a folder that holds a bad brush.
TEST_F(OptionsTest, WithoutABrushFolderOnlyThePlainPenIsOffered) {
    OptionsHooks h = hooks();
    h.brushDirectory.clear();
    Output output = capture([&] { options.emplace(h); });
    EXPECT_THAT(output.out, IsEmpty());
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(widget("brushSelect"))), nullptr),
              1);
}

// The buttons follow the history after each pass of the frame loop, and do
// what Ctrl+Z and Ctrl+Y do, with the same lines.
TEST_F(OptionsTest, UndoAndRedoButtonsAreSensitiveOnlyWithAStepThatWay) {
    build();
    make_canvas(false);
    // Undo first, then redo. The expected pairs below are in the same order.
    auto sensitive = [&] {
        return std::pair<bool, bool>{gtk_widget_get_sensitive(widget("undo")),
                                     gtk_widget_get_sensitive(widget("redo"))};
    };
    EXPECT_EQ(sensitive(), std::make_pair(false, false));
    // Only a step that can be taken back makes a button sensitive: a pass over an untouched canvas
    // leaves both off.
    canvas->pass();
    EXPECT_EQ(sensitive(), std::make_pair(false, false));

    // Press, move and release make one stroke and one step of history, so a single undo below
    // takes the whole of it back and leaves nothing more to undo.
    canvas->tools().press({10, 10}, Button::Left);
    canvas->tools().move({30, 20});
    canvas->tools().release(Button::Left);
    canvas->pass();
    EXPECT_EQ(sensitive(), std::make_pair(true, false));

    struct Step {
        const char* button;
        const char* line;
        std::pair<bool, bool> after;
    };
    // With one stroke in the history the pair goes from {true, false} to {false, true} on undo,
    // back to {true, false} on redo, and to {false, true} again. The last round shows that a
    // redone step can be undone once more.
    for (const Step& step : {Step{"undo", "Undo operation successful", {false, true}},
                             Step{"redo", "Redo operation successful", {true, false}},
                             Step{"undo", "Undo operation successful", {false, true}}}) {
        SCOPED_TRACE(step.button);
        // The step is taken and its line printed inside the click. The buttons are looked at only
        // after the pass below, which is when the canvas reports its history.
        Output output = capture([&] { gtk_button_clicked(GTK_BUTTON(widget(step.button))); });
        EXPECT_THAT(output.out, ElementsAre(step.line));
        canvas->pass();
        EXPECT_EQ(sensitive(), step.after);
    }
}

// The Picture section: a button turns the picture; a scale beyond the largest
// picture is refused with an Error line and a dialog, the picture kept.
TEST_F(OptionsTest, PictureButtonsChangeThePictureAndARefusalIsShown) {
    build();
    make_canvas(false);
    Output output = capture([&] { gtk_button_clicked(GTK_BUTTON(widget("rotateRight"))); });
    // Width comes first in the line: 64 × 48 turned right is 48 × 64. The surface checked below
    // has to agree with the text.
    EXPECT_THAT(output.out, ElementsAre("Picture rotated 90° right: " + std::to_string(kHeight) + " × " +
                                        std::to_string(kWidth) + " pixels"));
    EXPECT_EQ(canvas->sheet().surface()->w, kHeight);

    // The same function answers both dialogs: first the scale dialog, where it types a width, then
    // the error message that the refusal brings, which it just closes. Without the test for a
    // message dialog it would look for a grid in the second one.
    dialogs.answer = [](GtkDialog* dialog) {
        if (!GTK_IS_MESSAGE_DIALOG(dialog)) {
            // Past the largest number of pixels, not of a side: the canvas refuses it.
            GtkWidget* content = gtk_dialog_get_content_area(dialog);
            GList* rows = gtk_container_get_children(GTK_CONTAINER(content));
            // The first child of the content area is the grid, and the cell at column 1, row 0 is
            // the width field. Moving fields in the dialog means changing these positions.
            // g_list_free releases the list alone; the widgets still belong to the dialog.
            GtkWidget* grid = GTK_WIDGET(rows->data);
            g_list_free(rows);
            GtkWidget* width = gtk_grid_get_child_at(GTK_GRID(grid), 1, 0);
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(width), 16384);
        }
        // The cast makes the lambda return int and not the enum's type. Where a lambda has several
        // return statements, they must all have one type or it does not compile.
        return int(GTK_RESPONSE_OK);
    };
    // Taken after the rotation, which may have added a state of its own. An equal count at the end
    // shows that the refused scale left no step in the history.
    const std::size_t states = canvas->sheet().history().states();
    output = capture([&] { gtk_button_clicked(GTK_BUTTON(widget("scale"))); });
    ASSERT_EQ(output.out.size(), 1u);
    EXPECT_THAT(output.out[0], testing::StartsWith("Error: The picture may have at most"));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].title, "Scale Picture");
    EXPECT_EQ(dialogs.shown[1].title, "Error");
    EXPECT_EQ(dialogs.shown[1].type, GTK_MESSAGE_ERROR);
    EXPECT_EQ(canvas->sheet().surface()->w, kHeight);
    EXPECT_EQ(canvas->sheet().history().states(), states);
}

// The handlers are connected by now and do run, but find no canvas. They must neither print nor
// ask, and the Export click opens no dialog yet. What was chosen or asked is kept for later, as
// other tests here show.
TEST_F(OptionsTest, BeforeTheCanvasExistsTheControlsDoNothing) {
    build();
    Output output = capture([&] {
        const GdkRGBA white{1, 1, 1, 1};
        gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(widget("penColour")), &white);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget("penSize")), 9);
        gtk_combo_box_set_active(GTK_COMBO_BOX(widget("brushSelect")), 1);
        for (const char* id : {"hideGrid", "clear", "export"}) gtk_button_clicked(GTK_BUTTON(widget(id)));
    });
    EXPECT_THAT(output.out, IsEmpty());
    EXPECT_THAT(dialogs.shown, IsEmpty());
    EXPECT_NE(options->window(), nullptr);
}

// A picture decodes before its canvas is published; what was chosen meanwhile
// is what the canvas starts with, except what grid mode keeps for itself.
TEST_F(OptionsTest, ChoicesMadeBeforeTheCanvasExistsReachItWhenPublished) {
    // Both modes get the same choices, so the differences below come from the mode alone.
    for (const bool grid_mode : {false, true}) {
        SCOPED_TRACE(grid_mode ? "grid" : "freehand");
        build();
        const GdkRGBA blue{0.2, 0.4, 0.6, 1.0};
        gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(widget("penColour")), &blue);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget("penSize")), 9);
        // Hides the fixture's folder of the same name for the rest of the loop body. build() above
        // is not affected, as hooks() reads the member.
        GtkComboBox* brushes = GTK_COMBO_BOX(widget("brushSelect"));
        gtk_combo_box_set_active(brushes, 1);
        GtkTreeIter row;
        ASSERT_TRUE(gtk_combo_box_get_active_iter(brushes, &row)) << "the fixture needs a brush";
        gchar* key = nullptr;
        gtk_tree_model_get(gtk_combo_box_get_model(brushes), &row, 0, &key, -1);
        // Copied before the key is freed, because it is compared after the canvas has been made.
        const std::string brush = key;
        g_free(key);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->tool_button(tool_named("fill"))), TRUE);

        make_canvas(grid_mode);
        const Sheet& sheet = canvas->sheet();
        // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153. The colour is taken over in both modes.
        EXPECT_EQ(sheet.pen_colour(), (Rgb{51, 102, 153}));
        // Freehand takes the chosen 9 and the chosen brush. In grid mode the sheet keeps size 4
        // and the plain pen, and the spin button shows 1, which is what the canvas hands to
        // set_mode_controls for that mode.
        EXPECT_EQ(sheet.pen_size(), grid_mode ? 4 : 9);
        EXPECT_EQ(sheet.pentexture(), grid_mode ? std::string("Default") : brush);
        EXPECT_EQ(canvas->tools().chosen(), tool_named("fill"));
        EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(widget("penSize"))), grid_mode ? 1 : 9);
        // The second round must also begin with no canvas published, or its choices would be made
        // with one already there. The canvas is withdrawn before the last reference in the fixture
        // is given up.
        published.withdraw(canvas.get());
        canvas.reset();
        options.reset();
    }
}

// A colour as the chooser holds it, with channels from 0 to 1, and the 8-bit colour the pen must
// get from it.
struct ColourCase {
    GdkRGBA chosen;
    Rgb expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the type's own
// namespace. Without it a failing case would be shown as raw bytes. The other PrintTo functions
// below serve the same end.
void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << "rgba(" << c.chosen.red << ", " << c.chosen.green << ", " << c.chosen.blue << ", " << c.chosen.alpha << ")";
}

class OptionsPenColour : public OptionsTest, public testing::WithParamInterface<ColourCase> {};

TEST_P(OptionsPenColour, ChannelsAreTruncatedAndAlphaIgnored) {
    build();
    make_canvas(false);
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(widget("penColour")), &GetParam().chosen);
    EXPECT_EQ(canvas->sheet().pen_colour(), GetParam().expected);
}

// 0.5 × 255 is 127.5 and gives 127, 0.999 gives 254.7 and so 254, and 0.25 gives 63.75 and so 63.
// Rounding to the nearest would give 128, 255 and 64, so each of these values tells the two apart.
// The alpha of 0.3 changes nothing.
INSTANTIATE_TEST_SUITE_P(Table, OptionsPenColour,
                         testing::Values(ColourCase{{1.0, 1.0, 1.0, 1.0}, {255, 255, 255}},
                                         ColourCase{{0.5, 0.5, 0.5, 1.0}, {127, 127, 127}},
                                         ColourCase{{0.999, 0.0, 0.25, 0.3}, {254, 0, 63}}));

TEST_F(OptionsTest, PenSizeIsRoundedToAWholeNumber) {
    build();
    make_canvas(false);
    GtkSpinButton* spin = GTK_SPIN_BUTTON(widget("penSize"));
    gtk_spin_button_set_digits(spin, 1);  // lets the value carry a fraction
    gtk_spin_button_set_value(spin, 7.6);
    // 7.6 goes up to 8 and 12.4 down to 12, so the size is rounded to the nearest, where the
    // colour channels are truncated.
    EXPECT_EQ(canvas->sheet().pen_size(), 8);
    gtk_spin_button_set_value(spin, 12.4);
    EXPECT_EQ(canvas->sheet().pen_size(), 12);
}

TEST_F(OptionsTest, GridToggleReportsTheNewStateEachTime) {
    build();
    // Grid mode, because the toggle is insensitive in freehand mode.
    make_canvas(true);
    Output output = capture([&] {
        gtk_button_clicked(GTK_BUTTON(widget("hideGrid")));
        // The grid starts hidden, so the first click shows it. Checked between the clicks, because
        // the second one hides it again.
        EXPECT_TRUE(canvas->sheet().grid_visible());
        gtk_button_clicked(GTK_BUTTON(widget("hideGrid")));
    });
    EXPECT_THAT(output.out, ElementsAre("Grid visibility toggled: True", "Grid visibility toggled: False"));
    EXPECT_FALSE(canvas->sheet().grid_visible());
}

TEST_F(OptionsTest, ChoosingABrushAndBackToDefault) {
    build();
    make_canvas(false);
    GtkComboBox* combo = GTK_COMBO_BOX(widget("brushSelect"));
    Output output = capture([&] {
        // Row 1 is Chalk: the broken brush has no row that could move it. The sheet takes the
        // brush under its full key, and the same description appears in the tooltip and in the
        // printed line.
        gtk_combo_box_set_active(combo, 1);
        EXPECT_EQ(canvas->sheet().pentexture(), "[Ann] Chalk");
        gchar* tip = gtk_widget_get_tooltip_text(GTK_WIDGET(combo));
        EXPECT_STREQ(tip, "Dusty.");
        g_free(tip);
        gtk_combo_box_set_active(combo, 0);
    });
    EXPECT_THAT(output.out,
                ElementsAre("Brush selected: [Ann] Chalk - Dusty.", "Brush selected: Default - The default brush."));
    EXPECT_EQ(canvas->sheet().pentexture(), "Default");
    // Going back to the default sets its description as the tooltip and does not clear it, so the
    // tooltip is unset only before the first selection.
    gchar* tip = gtk_widget_get_tooltip_text(GTK_WIDGET(combo));
    EXPECT_STREQ(tip, "The default brush.");
    g_free(tip);

    // No active row: nothing changes and nothing is said.
    output = capture([&] { gtk_combo_box_set_active(combo, -1); });
    // GTK sends its "changed" signal for a cleared selection too, so the handler has to cope with
    // there being no row to read. The sheet keeps the brush it had.
    EXPECT_THAT(output.out, IsEmpty());
    EXPECT_EQ(canvas->sheet().pentexture(), "Default");
}

TEST_F(OptionsTest, ClearRestoresTheBackground) {
    build();
    make_canvas(false);
    test::stamp(canvas->sheet(), {10, 10}, false);
    // The red byte of the pixel at (10, 10): (10 × 64 + 10) × 3 = 1950. Without this check the
    // test would pass on a sheet that was never drawn on.
    ASSERT_NE(canvas->sheet().copy().value().rgb[(10 * kWidth + 10) * 3], 255) << "the pen should have drawn";
    Output output = capture([&] { gtk_button_clicked(GTK_BUTTON(widget("clear"))); });
    EXPECT_THAT(output.out, ElementsAre("Canvas cleared"));
    Picture picture = canvas->sheet().copy().value();
    // Compares the whole picture with one of the same size filled with 255, so a trace left
    // anywhere fails it.
    EXPECT_EQ(picture.rgb, std::vector<std::uint8_t>(picture.rgb.size(), 255));
}

// What the canvas sets for one mode: the size shown in the spin button, and which of the three
// controls the user can change.
struct ModeCase {
    bool grid_mode;
    int pen_size;
    bool pen_size_sensitive, grid_toggle_sensitive, brush_sensitive;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << (c.grid_mode ? "grid" : "freehand"); }

class OptionsModeControls : public OptionsTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(OptionsModeControls, AreSetByTheCanvasForItsMode) {
    build();
    // Building the canvas is the only thing that happens here. It calls the set_mode_controls
    // hook, so the panel must exist before this line.
    make_canvas(GetParam().grid_mode);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(widget("penSize"))), GetParam().pen_size);
    EXPECT_EQ(gtk_widget_get_sensitive(widget("penSize")), GetParam().pen_size_sensitive);
    EXPECT_EQ(gtk_widget_get_sensitive(widget("hideGrid")), GetParam().grid_toggle_sensitive);
    EXPECT_EQ(gtk_widget_get_sensitive(widget("brushSelect")), GetParam().brush_sensitive);
}

// Grid mode shows size 1 and leaves only the grid toggle of the three to the user. Freehand shows
// 4, with size and brush free and the toggle off.
INSTANTIATE_TEST_SUITE_P(Table, OptionsModeControls,
                         testing::Values(ModeCase{true, 1, false, true, false}, ModeCase{false, 4, true, false, true}));

TEST_F(OptionsTest, CloseEndsTheProgramWithoutAsking) {
    build();
    make_canvas(false);
    Output output = capture([&] { gtk_button_clicked(GTK_BUTTON(widget("close"))); });
    EXPECT_THAT(output.out, ElementsAre("Close button pressed - exiting"));
    // The window is destroyed, but the Options object lives on and answers null. That is why tests
    // ask window() here and not `options` itself.
    EXPECT_EQ(options->window(), nullptr);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(new_projects, 0);
    EXPECT_THAT(dialogs.shown, IsEmpty());
    options->set_mode_controls(true, 1);  // a late hand-over from the canvas finds no window
}

// New leaves through its own hook. `ended` must stay 0, since the two hooks tell the program
// different things: to stop, or to begin again.
TEST_F(OptionsTest, NewEndsThisProjectAndAsksForTheNextOne) {
    build();
    make_canvas(false);
    Output output = capture([&] { gtk_button_clicked(GTK_BUTTON(widget("new"))); });
    EXPECT_THAT(output.out, ElementsAre("Starting new project..."));
    EXPECT_EQ(options->window(), nullptr);
    EXPECT_EQ(new_projects, 1);
    EXPECT_EQ(ended, 0);
}

// The canvas is unchanged and the panel asks all the same, which the Close button does not do.
TEST_F(OptionsTest, TitleBarCloseAsksAndNoKeepsTheWindow) {
    build();
    make_canvas(false);
    dialogs.answer = [](GtkDialog*) { return GTK_RESPONSE_NO; };
    Output output = capture([&] { close_by_title_bar(); });
    EXPECT_THAT(output.out, ElementsAre("Close canceled"));
    EXPECT_NE(options->window(), nullptr);
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Exit Confirmation");
    EXPECT_EQ(dialogs.shown[0].type, GTK_MESSAGE_QUESTION);
    EXPECT_EQ(dialogs.shown[0].text,
              "Closing the options menu will also close the canvas. Do you really want to exit?");
    // The question belongs to the panel's window, so the window manager keeps it above that
    // window.
    EXPECT_EQ(dialogs.shown[0].parent, GTK_WINDOW(options->window()));

    // Escape or the dialog's own close button count as No.
    dialogs.answer = [](GtkDialog*) { return GTK_RESPONSE_DELETE_EVENT; };
    output = capture([&] { close_by_title_bar(); });
    EXPECT_THAT(output.out, ElementsAre("Close canceled"));
    EXPECT_NE(options->window(), nullptr);
}

// Yes leads to the same end as the Close button: the same line, the window gone and the end hook
// called once.
TEST_F(OptionsTest, TitleBarCloseAnsweredYesEndsTheProgram) {
    build();
    make_canvas(false);
    dialogs.answer = [](GtkDialog*) { return GTK_RESPONSE_YES; };
    Output output = capture([&] { close_by_title_bar(); });
    EXPECT_THAT(output.out, ElementsAre("Close button pressed - exiting"));
    EXPECT_EQ(options->window(), nullptr);
    EXPECT_EQ(ended, 1);
}

// The ways to leave that LeaveCase covers. The panel's own title bar is tested apart, because it
// asks a question of its own when nothing has changed.
enum class Leave { CloseButton, NewButton, DrawingWindowClose };

// One way of leaving, with or without changes, and what follows. `answer` is 0 in the rows where
// no question comes and is not used there. `asked` is about the discard question; `goes` tells
// whether the project ends.
struct LeaveCase {
    const char* what;
    Leave leave;
    bool changed;
    int answer;  // to the discard question
    bool asked, goes;
    std::vector<std::string> out;
};

void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.what; }

class OptionsLeaving : public OptionsTest, public testing::WithParamInterface<LeaveCase> {};

TEST_P(OptionsLeaving, AsksBeforeUnexportedChangesGo) {
    const auto& c = GetParam();
    build();
    make_canvas(false);
    // Draws straight on the sheet, past the tools. That is enough for it to count as having
    // unexported changes.
    if (c.changed) test::stamp(canvas->sheet(), {20, 30}, false);
    // Kept from before the request, since window() is null once the panel has gone. After that the
    // pointer is only compared with the recorded parent and not followed.
    GtkWindow* window = GTK_WINDOW(options->window());
    bool cancel_is_default = false;
    dialogs.answer = [&](GtkDialog* dialog) {
        // Has to be looked up while the dialog is open, as it is gone when the request returns.
        // Cancel as the default means that a quick Enter keeps the drawing.
        cancel_is_default = gtk_window_get_default_widget(GTK_WINDOW(dialog)) ==
                            gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_CANCEL);
        return c.answer;
    };
    Output output = capture([&] {
        switch (c.leave) {
            case Leave::CloseButton:
                gtk_button_clicked(GTK_BUTTON(widget("close")));
                break;
            case Leave::NewButton:
                gtk_button_clicked(GTK_BUTTON(widget("new")));
                break;
            case Leave::DrawingWindowClose:
                options->on_canvas_close_requested();
                break;
        }
    });
    EXPECT_THAT(output.out, testing::ElementsAreArray(c.out));
    ASSERT_EQ(dialogs.shown.size(), c.asked ? 1u : 0u);
    if (c.asked) {
        EXPECT_EQ(dialogs.shown[0].title, "Discard Changes");
        EXPECT_EQ(dialogs.shown[0].type, GTK_MESSAGE_QUESTION);
        EXPECT_EQ(dialogs.shown[0].parent, window);
        EXPECT_TRUE(cancel_is_default);
    }
    EXPECT_EQ(options->window() == nullptr, c.goes);
    // The hooks are called once in total when the project goes and not at all when it stays. The
    // next line then tells which of the two it was.
    EXPECT_EQ(ended + new_projects, c.goes ? 1 : 0);
    EXPECT_EQ(new_projects, c.goes && c.leave == Leave::NewButton ? 1 : 0);
}

// Only the Discard answer lets a changed project go; Cancel and Escape both keep it and print the
// same line. The drawing window's close prints nothing when it succeeds, where the two buttons
// each have a line.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionsLeaving,
    testing::Values(
        LeaveCase{"close unchanged", Leave::CloseButton, false, 0, false, true, {"Close button pressed - exiting"}},
        LeaveCase{"new unchanged", Leave::NewButton, false, 0, false, true, {"Starting new project..."}},
        LeaveCase{"window close unchanged", Leave::DrawingWindowClose, false, 0, false, true, {}},
        LeaveCase{"close discarded",
                  Leave::CloseButton,
                  true,
                  GTK_RESPONSE_ACCEPT,
                  true,
                  true,
                  {"Close button pressed - exiting"}},
        LeaveCase{"close cancelled", Leave::CloseButton, true, GTK_RESPONSE_CANCEL, true, false, {"Discard canceled"}},
        LeaveCase{
            "close escaped", Leave::CloseButton, true, GTK_RESPONSE_DELETE_EVENT, true, false, {"Discard canceled"}},
        LeaveCase{
            "new discarded", Leave::NewButton, true, GTK_RESPONSE_ACCEPT, true, true, {"Starting new project..."}},
        LeaveCase{"new cancelled", Leave::NewButton, true, GTK_RESPONSE_CANCEL, true, false, {"Discard canceled"}},
        LeaveCase{"window close discarded", Leave::DrawingWindowClose, true, GTK_RESPONSE_ACCEPT, true, true, {}},
        LeaveCase{"window close cancelled",
                  Leave::DrawingWindowClose,
                  true,
                  GTK_RESPONSE_CANCEL,
                  true,
                  false,
                  {"Discard canceled"}}));

// With changes the discard question takes the place of the exit confirmation, so the user answers
// one question and not two. The first close is dismissed and the second accepted.
TEST_F(OptionsTest, TitleBarCloseWithChangesAsksOnlyTheDiscardQuestion) {
    build();
    make_canvas(false);
    test::stamp(canvas->sheet(), {20, 30}, false);
    dialogs.answer = [](GtkDialog*) { return GTK_RESPONSE_DELETE_EVENT; };
    Output output = capture([&] { close_by_title_bar(); });
    EXPECT_THAT(output.out, ElementsAre("Discard canceled"));
    EXPECT_NE(options->window(), nullptr);

    dialogs.answer = [](GtkDialog*) { return GTK_RESPONSE_ACCEPT; };
    output = capture([&] { close_by_title_bar(); });
    EXPECT_THAT(output.out, ElementsAre("Close button pressed - exiting"));
    // `shown` gathers the dialogs of both attempts: two closes and two questions, one for each.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    for (const ShownDialog& shown : dialogs.shown)
        EXPECT_EQ(shown.title, "Discard Changes") << "the question of what is lost, not a second one";
    EXPECT_EQ(ended, 1);
}

// The project ended from the drawing window while the question was open: the
// options window and the question go, and nothing was cancelled.
TEST_F(OptionsTest, TitleBarCloseWhileTheWindowGoesAwayEndsQuietly) {
    build();
    make_canvas(false);
    // Destroys the panel from inside its own question. GTK_RESPONSE_NONE is what gtk_dialog_run
    // returns when its dialog is destroyed while running, so the handler gets that answer and then
    // has no window left to work with.
    dialogs.answer = [this](GtkDialog*) {
        options->destroy();
        return GTK_RESPONSE_NONE;
    };
    Output output = capture([&] { close_by_title_bar(); });
    EXPECT_THAT(output.out, IsEmpty());
    EXPECT_THAT(output.err, IsEmpty());
    EXPECT_EQ(options->window(), nullptr);
    // destroy() takes the window away without calling the end hook; whoever calls it has already
    // decided how the project ends.
    EXPECT_EQ(ended, 0);
}

TEST_F(OptionsTest, LongTextsFromABrushAreShortenedInTheTooltip) {
    const std::string description(5000, 'd');
    write_file(brushes.path() / "wordy" / "properties.json",
               R"({"name": "Wordy", "author": "Ann", "description": ")" + description + R"("})");
    build();
    make_canvas(false);
    GtkComboBox* combo = GTK_COMBO_BOX(widget("brushSelect"));
    GtkTreeModel* model = gtk_combo_box_get_model(combo);
    GtkTreeIter row;
    // The row is looked up by its key, so the test does not depend on the order in which the
    // brushes are listed.
    int wordy = -1;
    int index = 0;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &row); more;
         more = gtk_tree_model_iter_next(model, &row), ++index) {
        gchar* key = nullptr;
        gtk_tree_model_get(model, &row, 0, &key, -1);
        if (std::string(key) == "[Ann] Wordy") wordy = index;
        g_free(key);
    }
    // Stops here if the brush is missing. -1 would clear the selection below and make the later
    // checks fail in a less telling way.
    ASSERT_GE(wordy, 0);
    Output output = capture([&] { gtk_combo_box_set_active(combo, wordy); });
    gchar* tip = gtk_widget_get_tooltip_text(GTK_WIDGET(combo));
    EXPECT_EQ(std::string(tip), std::string(199, 'd') + "…");
    g_free(tip);
    EXPECT_THAT(output.out, ElementsAre("Brush selected: [Ann] Wordy - " + std::string(1999, 'd') + "…"));
}

// A UI file that lacks controls, whether a window comes of it, and the exact lines that name what
// is missing.
struct BrokenOptionsFile {
    const char* name;
    const char* xml;
    bool has_window;
    std::vector<std::string> out;
};

void PrintTo(const BrokenOptionsFile& c, std::ostream* os) { *os << c.name; }

class OptionsBrokenFile : public OptionsTest, public testing::WithParamInterface<BrokenOptionsFile> {};

// Builds the panel from a file written for the case. Without the controls it needs, the panel must
// say so and connect none of its handlers, so that half of it does not react to the user.
TEST_P(OptionsBrokenFile, SaysWhatIsMissingAndConnectsNothing) {
    const BrokenOptionsFile& c = GetParam();
    TempDir folder;
    write_file(folder.path() / "options.xml", c.xml);
    OptionsHooks h = hooks();
    h.ui_file = (folder.path() / "options.xml").string();
    Output output = capture([&] { options.emplace(h); });
    EXPECT_EQ(output.out, c.out);
    ASSERT_EQ(options->window() != nullptr, c.has_window);
    make_canvas(true);  // sets whatever controls there are
    if (c.has_window) {
        // Without handlers the title bar closes the window at once.
        close_by_title_bar();
        // The window had no delete handler to ask a question, so GTK's default destroyed it, and
        // the panel noticed: window() is null and not a stale pointer.
        EXPECT_EQ(options->window(), nullptr);
        EXPECT_THAT(dialogs.shown, IsEmpty());
    }
}

// The second row has the window, penSize and hideGrid, and those are the names its list leaves
// out. Its text has to be changed when the panel gains or loses a control. The names go into test
// names here, so they must be letters and digits without spaces, unlike the numbered cases of the
// other tables.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionsBrokenFile,
    testing::Values(
        BrokenOptionsFile{"NoWindow", "<interface/>", false, {"Could not find optionsWindow in the Glade file."}},
        BrokenOptionsFile{
            "SomeWidgets",
            R"(<interface><object class="GtkWindow" id="optionsWindow"><child>
                 <object class="GtkBox"><child><object class="GtkSpinButton" id="penSize"/></child>
                 <child><object class="GtkButton" id="hideGrid"/></child></object>
               </child></object></interface>)",
            true,
            {"One or more widgets not found in options.xml. Options window will not work.",
             "Missing or of the wrong kind: penColour, brushSelect, clear, close, export, new, open, undo, "
             "redo, crop, tools, shapesFilled, "
             "recentColours, viewStatus, rotateLeft, rotateRight, rotateHalf, flipHorizontal, flipVertical, "
             "canvasSize, scale"}}),
    [](const testing::TestParamInfo<BrokenOptionsFile>& info) { return info.param.name; });

// The save dialog: what it proposes, and what each answer does.
class OptionsExport : public OptionsTest {
protected:
    // What the save dialog offered when it opened, before anything was typed into it.
    struct Proposal {
        std::string title, name, folder;
        bool confirms_overwrite = false;
    };

    // Answers the save dialog with `response`, choosing `path` first when given.
    void answer_save_dialog(int response, std::optional<std::string> path = std::nullopt) {
        // `response` and `path` are captured by value, because the function is called when the
        // dialog opens, long after answer_save_dialog has returned.
        dialogs.answer = [this, response, path](GtkDialog* dialog) {
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
            drain_events();  // the chooser reads its folder in the background
            gchar* name = gtk_file_chooser_get_current_name(chooser);
            gchar* folder = gtk_file_chooser_get_current_folder(chooser);
            // On a busy machine the folder may take a few more rounds of events.
            for (int round = 0; !folder && round < 200; ++round) {
                // At most 200 rounds of 10 ms, so about two seconds. If there is still no folder,
                // an empty one is recorded and the test's own comparison fails in place of a hang.
                g_usleep(10'000);
                drain_events();
                folder = gtk_file_chooser_get_current_folder(chooser);
            }
            // Recorded before the path is entered, so `proposals` holds the program's suggestion
            // and not the test's choice. Its length also counts how often the dialog was shown.
            proposals.push_back({gtk_window_get_title(GTK_WINDOW(dialog)), name ? name : "", folder ? folder : "",
                                 bool(gtk_file_chooser_get_do_overwrite_confirmation(chooser))});
            g_free(name);
            g_free(folder);
            if (path) {
                // As the user would: go to the folder, type the name.
                const fs::path chosen(*path);
                // Changing the folder is finished in the background, so events are run before the
                // name is typed.
                gtk_file_chooser_set_current_folder(chooser, chosen.parent_path().c_str());
                drain_events();
                gtk_file_chooser_set_current_name(chooser, chosen.filename().c_str());
            }
            return response;
        };
    }

    std::vector<Proposal> proposals;
};

TEST_F(OptionsExport, SavingWritesThePictureWhereChosen) {
    // Made before the export, because the dialog starts in Pictures only if that folder exists;
    // another test covers HOME without it.
    fs::create_directory(home.path() / "Pictures");
    build();
    make_canvas(false);
    test::stamp(canvas->sheet(), {20, 30}, false);
    const std::string target = home.str() + "/Pictures/mine.png";
    answer_save_dialog(GTK_RESPONSE_OK, target);

    Output output = until_exported([&] { gtk_button_clicked(GTK_BUTTON(widget("export"))); });
    EXPECT_THAT(output.out, ElementsAre("File exported as: " + target));
    // One dialog and one proposal: success is told by the printed line and not by a message box.
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals[0].title, "Save File");
    EXPECT_EQ(proposals[0].name, "Sketch.png");
    EXPECT_EQ(proposals[0].folder, home.str() + "/Pictures");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].parent, GTK_WINDOW(options->window()));

    GError* error = nullptr;
    // Read back with GdkPixbuf, so the check is on the file as another program would see it, pixel
    // by pixel.
    GdkPixbuf* written = gdk_pixbuf_new_from_file(target.c_str(), &error);
    ASSERT_NE(written, nullptr) << (error ? error->message : "");
    const Picture expected = canvas->sheet().copy().value();
    ASSERT_EQ(gdk_pixbuf_get_width(written), kWidth);
    ASSERT_EQ(gdk_pixbuf_get_height(written), kHeight);
    const int channels = gdk_pixbuf_get_n_channels(written);
    const guchar* pixels = gdk_pixbuf_get_pixels(written);
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // A row may be padded, so its start is found by the rowstride and not by width times
            // channels. There may also be a fourth channel for alpha, which is why three bytes are
            // taken and `channels` stepped over.
            const guchar* p = pixels + y * gdk_pixbuf_get_rowstride(written) + x * channels;
            rgb.insert(rgb.end(), p, p + 3);
        }
    }
    EXPECT_EQ(rgb, expected.rgb);
    g_object_unref(written);
}

TEST_F(OptionsExport, AnOpenedPictureIsProposedInItsFolderAndReplacingItAsksFirst) {
    const fs::path folder = home.path() / "art work";
    fs::create_directory(folder);
    // A type that can be written is kept with its spelling, as in "Photo.JPG". Another extension
    // is replaced by png, whatever its case, and only the last one: "old.picture.Gif" becomes
    // "old.picture.png". A name without one gets it added. The files are not created, as only the
    // path matters here.
    const struct {
        const char* file;
        const char* proposed;
    } cases[] = {
        {"cat.png", "cat.png"},
        {"Photo.JPG", "Photo.JPG"},
        {"scan.bmp", "scan.bmp"},
        {"anim.gif", "anim.png"},  // export writes PNG, never GIF
        {"old.picture.Gif", "old.picture.png"},
        {"noextension", "noextension.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Set before build(), which copies it into the hooks. Each round builds a new panel and
        // canvas over those of the last one.
        picture = (folder / c.file).string();
        proposals.clear();
        build();
        make_canvas(false);
        answer_save_dialog(GTK_RESPONSE_CANCEL);
        until_exported([&] { gtk_button_clicked(GTK_BUTTON(widget("export"))); });
        ASSERT_EQ(proposals.size(), 1u);
        EXPECT_EQ(proposals[0].folder, folder.string());
        EXPECT_EQ(proposals[0].name, c.proposed);
        EXPECT_TRUE(proposals[0].confirms_overwrite);
    }
}

TEST_F(OptionsExport, WithoutPicturesTheDialogStartsAtHome) {
    build();
    make_canvas(false);
    // Cancelling is enough, since the proposal is recorded before the answer is given.
    answer_save_dialog(GTK_RESPONSE_CANCEL);
    until_exported([&] { gtk_button_clicked(GTK_BUTTON(widget("export"))); });
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals[0].folder, home.str());
    EXPECT_EQ(proposals[0].name, "Sketch.png");
    EXPECT_TRUE(proposals[0].confirms_overwrite) << "a file of that name may exist already";
}

TEST_F(OptionsExport, CancelWritesNothingAndOtherAnswersSayNothing) {
    build();
    make_canvas(false);
    const std::string target = home.str() + "/unwanted.png";
    // A path is entered even though the answer is Cancel, so that a panel which ignored the answer
    // would have somewhere to write.
    answer_save_dialog(GTK_RESPONSE_CANCEL, target);
    Output cancelled = until_exported([&] { gtk_button_clicked(GTK_BUTTON(widget("export"))); });
    EXPECT_THAT(cancelled.out, ElementsAre("File export aborted"));

    answer_save_dialog(GTK_RESPONSE_DELETE_EVENT, target);
    Output dismissed = until_exported([&] { gtk_button_clicked(GTK_BUTTON(widget("export"))); });
    // Closing the dialog is told apart from Cancel: it prints no line at all. Neither of them may
    // leave a file.
    EXPECT_THAT(dismissed.out, IsEmpty());
    EXPECT_FALSE(fs::exists(target));
}

// A large picture is taken in after the drawing window shows: an export asked
// meanwhile is not lost, its dialog comes once the canvas is there.
TEST_F(OptionsExport, AnExportAskedBeforeTheCanvasIsThereAsksOnceItIs) {
    fs::create_directory(home.path() / "Pictures");
    build();
    const std::string target = home.str() + "/Pictures/early.png";
    answer_save_dialog(GTK_RESPONSE_OK, target);
    // Uses capture and not until_exported, as there is no export to wait for yet: the request is
    // only remembered.
    Output early = capture([&] { gtk_button_clicked(GTK_BUTTON(widget("export"))); });
    EXPECT_THAT(early.out, IsEmpty());
    EXPECT_TRUE(proposals.empty());

    // Publishing the canvas brings up the dialog, so making the canvas is what starts the export
    // here. The dialog must come exactly once.
    Output output = until_exported([&] { make_canvas(false); });
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_THAT(output.out, ElementsAre("File exported as: " + target));
    EXPECT_TRUE(fs::exists(target));
}

// The file type, the chooser's filter and the name's extension follow one
// another; the JPEG quality is offered for JPEG alone.
TEST_F(OptionsExport, TheFileTypeChoiceTheFilterAndTheExtensionFollowEachOther) {
    const fs::path folder = home.path() / "shots";
    fs::create_directory(folder);
    // The extension of the opened picture decides the type the dialog starts with, here JPEG.
    picture = (folder / "photo.jpg").string();
    build();
    make_canvas(false);
    struct Seen {
        std::string type, filter, name;
        bool quality_sensitive;
    };
    std::vector<Seen> seen;
    dialogs.answer = [&](GtkDialog* dialog) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        GtkComboBox* type = nullptr;
        GtkWidget* quality = nullptr;
        // The type choice and the quality field sit in the chooser's extra widget. They are found
        // by their kind, so their order in it does not matter.
        GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_file_chooser_get_extra_widget(chooser)));
        for (GList* child = children; child; child = child->next) {
            if (GTK_IS_COMBO_BOX(child->data)) type = GTK_COMBO_BOX(child->data);
            if (GTK_IS_SPIN_BUTTON(child->data)) quality = GTK_WIDGET(child->data);
        }
        g_list_free(children);
        // Without both controls the dialog is cancelled with nothing recorded, and the size check
        // after the capture fails.
        if (!type || !quality) return int(GTK_RESPONSE_CANCEL);
        EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(quality)), 90);
        // Runs the waiting events first, so that what one control changes in the others has
        // settled before it is recorded.
        const auto look = [&] {
            drain_events();
            GText name(gtk_file_chooser_get_current_name(chooser));
            GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
            seen.push_back({gtk_combo_box_get_active_id(type) ? gtk_combo_box_get_active_id(type) : "",
                            filter ? gtk_file_filter_get_name(filter) : "", name ? name.get() : "",
                            bool(gtk_widget_get_sensitive(quality))});
        };
        look();
        gtk_combo_box_set_active_id(type, "bmp");
        look();
        // The caller owns this list but not the filters in it, so the list alone is freed.
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        gtk_file_chooser_set_filter(chooser, GTK_FILE_FILTER(filters->data));  // the first: PNG
        g_slist_free(filters);
        look();
        return int(GTK_RESPONSE_CANCEL);
    };
    capture([&] { gtk_button_clicked(GTK_BUTTON(widget("export"))); });
    // Three looks: as opened, after the type was set to BMP, and after the PNG filter was chosen.
    // The second shows that the type leads filter and name, and the third that the filter leads
    // type and name.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].type, "jpeg");
    EXPECT_EQ(seen[0].filter, "JPEG files");
    EXPECT_EQ(seen[0].name, "photo.jpg");
    EXPECT_TRUE(seen[0].quality_sensitive);
    EXPECT_EQ(seen[1].filter, "BMP files");
    EXPECT_EQ(seen[1].name, "photo.bmp");
    EXPECT_FALSE(seen[1].quality_sensitive);
    EXPECT_EQ(seen[2].type, "png") << "the filter chose the type";
    EXPECT_EQ(seen[2].name, "photo.png");
}

TEST_F(OptionsExport, AFailedWriteIsReportedAndHarmsNothing) {
    build();
    make_canvas(false);
    // A folder where the file should go: it cannot be replaced by a picture.
    const fs::path target = home.path() / "taken.png";
    // Writing a file below the target makes the target a folder that is not empty, so a rename
    // over it fails. The file's text also shows at the end that nothing in it was touched.
    write_file(target / "keep.txt", "precious");
    answer_save_dialog(GTK_RESPONSE_OK, target.string());

    Output output = until_exported([&] { gtk_button_clicked(GTK_BUTTON(widget("export"))); });
    // The error alone: no success line before it.
    ASSERT_EQ(output.out.size(), 1u);
    EXPECT_THAT(output.out[0], testing::StartsWith("Error: "));
    // The save dialog first, then the error. The printed line is the dialog's text with "Error: "
    // before it.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].title, "Error");
    EXPECT_EQ("Error: " + dialogs.shown[1].text, output.out[0]);
    EXPECT_EQ(read_file(target / "keep.txt"), "precious");
    // No half-written temporary file is left beside the target.
    std::vector<std::string> left;
    // Lists the whole of HOME, which works because the test environment has sent GLib's settings
    // and caches to other folders. With one entry expected, the unspecified order of the listing
    // does not matter.
    for (const auto& entry : fs::directory_iterator(home.path())) left.push_back(entry.path().filename().string());
    EXPECT_THAT(left, ElementsAre("taken.png"));
}

// Open…: the discard question first, then the chooser; the project goes only
// for a chosen picture.
struct OpenCase {
    // `question` is 0 where nothing has changed and no question comes. `chosen` matters only if
    // the chooser is reached, and `goes` needs both steps to be agreed to.
    const char* what;
    bool changed;
    int question;  // the discard question's answer, when asked
    bool chosen;   // a picture chosen in the chooser
    bool chooser_shown, goes;
    std::vector<std::string> out;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.what; }

class OptionsOpen : public OptionsTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(OptionsOpen, AsksThenOpensTheChosenPicture) {
    const auto& c = GetParam();
    const fs::path chosen = home.path() / "other picture.png";
    // The panel passes the path on without opening the file, so it need not hold a real picture.
    write_file(chosen, "not read here");
    build();
    make_canvas(false);
    if (c.changed) test::stamp(canvas->sheet(), {20, 30}, false);
    std::vector<std::string> titles;
    dialogs.answer = [&](GtkDialog* dialog) {
        titles.push_back(gtk_window_get_title(GTK_WINDOW(dialog)));
        // Both dialogs come through here, and the recorded titles show in which order. The discard
        // question must come first, so that a user who cancels it has not had to pick a file.
        if (titles.back() == "Discard Changes") return c.question;
        if (!c.chosen) return int(GTK_RESPONSE_CANCEL);
        // The chooser selects the file once it has read the folder, in the background.
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_filename(chooser, chosen.c_str());
        // Waits for the selection for up to 300 rounds of 10 ms, about three seconds, as an answer
        // given before would come with no file chosen.
        for (int round = 0; round < 300; ++round) {
            drain_events();
            GText selected(gtk_file_chooser_get_filename(chooser));
            if (selected) break;
            g_usleep(10'000);
        }
        return int(GTK_RESPONSE_ACCEPT);
    };
    Output output = capture([&] { gtk_button_clicked(GTK_BUTTON(widget("open"))); });
    EXPECT_THAT(output.out, testing::ElementsAreArray(c.out));
    std::vector<std::string> expected_titles;
    if (c.changed) expected_titles.push_back("Discard Changes");
    if (c.chooser_shown) expected_titles.push_back("Open Picture");
    EXPECT_EQ(titles, expected_titles);
    EXPECT_EQ(options->window() == nullptr, c.goes);
    EXPECT_EQ(opened, c.goes ? std::vector<std::string>{chosen.string()} : std::vector<std::string>{});
    // Open has its own hook. Neither of the other two may be called as well, or the program would
    // be told two things at once.
    EXPECT_EQ(ended + new_projects, 0);
}

// Agreeing to discard is not enough by itself: with the chooser cancelled afterwards the project
// stays, changes and all.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionsOpen,
    testing::Values(
        OpenCase{"unchanged", false, 0, true, true, true, {}},
        OpenCase{"discarded", true, GTK_RESPONSE_ACCEPT, true, true, true, {}},
        OpenCase{"question cancelled", true, GTK_RESPONSE_CANCEL, true, false, false, {"Discard canceled"}},
        OpenCase{"chooser cancelled", false, 0, false, true, false, {"Open canceled"}},
        OpenCase{
            "discarded then chooser cancelled", true, GTK_RESPONSE_ACCEPT, false, true, false, {"Open canceled"}}));

// "Export…" in the discard question: the request goes on only once the file
// is written; a cancelled or failed export keeps the project.
enum class Outcome { Written, Cancelled, Failed };
// In the title bar rows `leave` is just a filler, since title_bar is tested first. `outcome` is
// how the export ends that the discard question started.
struct ExportFirstCase {
    const char* what;
    Leave leave;  // CloseButton, NewButton, DrawingWindowClose; TitleBar below
    bool title_bar;
    Outcome outcome;
};

void PrintTo(const ExportFirstCase& c, std::ostream* os) { *os << c.what; }

class OptionsExportFirst : public OptionsExport, public testing::WithParamInterface<ExportFirstCase> {};

TEST_P(OptionsExportFirst, GoesOnOnlyOnceTheFileIsWritten) {
    const auto& c = GetParam();
    build();
    make_canvas(false);
    test::stamp(canvas->sheet(), {20, 30}, false);
    const fs::path target = home.path() / "kept.png";
    // The same obstacle as in the failed write test: a folder that is not empty stands where the
    // picture should go.
    if (c.outcome == Outcome::Failed) write_file(target / "keep.txt", "a folder where the file would go");
    answer_save_dialog(c.outcome == Outcome::Cancelled ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK, target.string());
    // answer_save_dialog has just put its function into dialogs.answer. It is copied out before
    // that is replaced, so that the new function can pass the save dialog on to it.
    auto save_dialog = dialogs.answer;
    std::vector<std::string> buttons;
    dialogs.answer = [&](GtkDialog* dialog) {
        const std::string title = gtk_window_get_title(GTK_WINDOW(dialog));
        if (title == "Save File") return save_dialog(dialog);
        // What is left is the error message of the failed export, which is closed.
        if (title != "Discard Changes") return int(GTK_RESPONSE_CLOSE);
        // Asked for by response and not by place, so the labels are checked in a fixed order
        // wherever the buttons stand. Apply is the answer that means "export first".
        for (int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_APPLY, GTK_RESPONSE_ACCEPT})
            if (GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response))
                buttons.push_back(gtk_button_get_label(GTK_BUTTON(button)));
        return int(GTK_RESPONSE_APPLY);
    };
    // The loop in until_exported matters here: the request goes on only when the worker's result
    // has come in, well after the click has returned. The Options object stays after its window
    // has gone, so exporting() can still be asked.
    Output output = until_exported([&] {
        if (c.title_bar) return close_by_title_bar();
        switch (c.leave) {
            case Leave::CloseButton:
                return gtk_button_clicked(GTK_BUTTON(widget("close")));
            case Leave::NewButton:
                return gtk_button_clicked(GTK_BUTTON(widget("new")));
            case Leave::DrawingWindowClose:
                return options->on_canvas_close_requested();
        }
    });
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown[0].title, "Discard Changes");
    EXPECT_EQ(dialogs.shown[0].text,
              "The project \u201cSketch\u201d has changes that have not been exported. Discard them?");
    EXPECT_EQ(buttons, (std::vector<std::string>{"_Cancel", "_Export\u2026", "_Discard"}));
    const bool goes = c.outcome == Outcome::Written;
    EXPECT_EQ(options->window() == nullptr, goes) << "only a written file lets the project go";
    EXPECT_EQ(ended + new_projects, goes ? 1 : 0);
    EXPECT_EQ(fs::is_regular_file(target), goes);
    if (goes) {
        // The first line, because for the buttons and the title bar their own closing line comes
        // after it. That order shows that the file was written before the project went.
        EXPECT_EQ(output.out.front(), "File exported as: " + target.string());
        EXPECT_EQ(new_projects, c.leave == Leave::NewButton && !c.title_bar ? 1 : 0);
        EXPECT_EQ(std::count_if(dialogs.shown.begin(), dialogs.shown.end(),
                                [](const ShownDialog& shown) { return shown.title == "Discard Changes"; }),
                  1)
            << "the question was asked once";
    } else {
        // "File export aborted" or the error. There is no "Discard canceled" after it, though the
        // project stays.
        EXPECT_EQ(output.out.size(), 1u) << "the export's own line alone";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OptionsExportFirst,
    testing::Values(ExportFirstCase{"close written", Leave::CloseButton, false, Outcome::Written},
                    ExportFirstCase{"new written", Leave::NewButton, false, Outcome::Written},
                    ExportFirstCase{"window close written", Leave::DrawingWindowClose, false, Outcome::Written},
                    ExportFirstCase{"title bar written", Leave::CloseButton, true, Outcome::Written},
                    ExportFirstCase{"new cancelled", Leave::NewButton, false, Outcome::Cancelled},
                    ExportFirstCase{"title bar cancelled", Leave::CloseButton, true, Outcome::Cancelled},
                    ExportFirstCase{"close failed", Leave::CloseButton, false, Outcome::Failed},
                    ExportFirstCase{"window close failed", Leave::DrawingWindowClose, false, Outcome::Failed}));

// The worker writes while the panel runs: the panel says so, a second export
// and New and Close wait, and a close asked for meanwhile is made once the
// file is written, with nothing left to ask about.
TEST_F(OptionsExport, WhileWritingThePanelSaysSoAndACloseWaitsForTheFile) {
    build();
    make_canvas(false);
    test::stamp(canvas->sheet(), {20, 30}, false);
    const std::string target = home.str() + "/busy.png";
    answer_save_dialog(GTK_RESPONSE_OK, target);
    // The main context is not turned after the save dialog is answered, so the export counts as
    // running until the test lets its result in. The checks below do not depend on how fast the
    // worker is.
    Output started = capture([&] {
        gtk_button_clicked(GTK_BUTTON(widget("export")));
        // Remembered and not refused: it is carried out further down, once the file is written.
        options->on_canvas_close_requested();
        options->on_export_requested();  // dropped: one export at a time
    });
    EXPECT_THAT(started.out, IsEmpty()) << "nothing is said before the file is written";
    ASSERT_TRUE(options->exporting());
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(widget("export"))), "Exporting\u2026");
    for (const char* id : {"export", "new", "close"}) EXPECT_FALSE(gtk_widget_get_sensitive(widget(id))) << id;
    // Only what would conflict with the export waits. Drawing can go on, since the worker does not
    // need the panel.
    EXPECT_TRUE(gtk_widget_get_sensitive(widget("penSize")));
    EXPECT_EQ(ended, 0);

    // Starts nothing itself; it just lets the export finish and catches what is said then.
    Output finished = until_exported([] {});
    EXPECT_THAT(finished.out, ElementsAre("File exported as: " + target));
    GdkPixbuf* written = gdk_pixbuf_new_from_file(target.c_str(), nullptr);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(written), kWidth);
    g_object_unref(written);
    EXPECT_EQ(ended, 1) << "the close asked for meanwhile";
    EXPECT_EQ(options->window(), nullptr);
    // The one proposal is the first export's. The request made meanwhile was dropped and not
    // queued, or a second dialog would have come.
    EXPECT_EQ(proposals.size(), 1u);
}

// Ctrl+S: the first time it asks where, as the button does; later it writes
// there again at once, while that file is still the one written.
TEST_F(OptionsExport, ExportRequestAsksOnceThenWritesTheSameFileAgainUntilItIsAnother) {
    build();
    make_canvas(false);
    test::stamp(canvas->sheet(), {20, 30}, false);
    const std::string target = home.str() + "/again.png";
    answer_save_dialog(GTK_RESPONSE_OK, target);
    Output first = until_exported([&] { options->on_export_requested(); });
    EXPECT_THAT(first.out, ElementsAre("File exported as: " + target));
    ASSERT_EQ(proposals.size(), 1u);
    ASSERT_TRUE(fs::exists(target));
    // A written export marks the sheet as having nothing unexported, and the next stroke takes
    // that back. This mark is what the discard question depends on.
    EXPECT_EQ(canvas->read_sheet([](const Sheet& sheet) { return sheet.has_unexported_changes(); }), false);

    test::stamp(canvas->sheet(), {40, 10}, false);
    EXPECT_EQ(canvas->read_sheet([](const Sheet& sheet) { return sheet.has_unexported_changes(); }), true);
    Output second = until_exported([&] { options->on_export_requested(); });
    EXPECT_THAT(second.out, ElementsAre("File exported as: " + target));
    EXPECT_EQ(proposals.size(), 1u) << "no second dialog";
    GdkPixbuf* written = gdk_pixbuf_new_from_file(target.c_str(), nullptr);
    ASSERT_NE(written, nullptr);
    // The start of pixel (40, 10): ten rows down, then forty pixels along. The first file had
    // white there, 255, so the pen's value shows that the picture was copied anew for the second
    // export.
    const guchar* pixel = gdk_pixbuf_get_pixels(written) + 10 * gdk_pixbuf_get_rowstride(written) +
                          40 * gdk_pixbuf_get_n_channels(written);
    EXPECT_EQ(pixel[0], 40) << "the second stroke is in the file";
    g_object_unref(written);

    // Made a link to another file since: written through, it would change that file unasked.
    const std::string elsewhere = home.str() + "/elsewhere.png";
    write_file(elsewhere, "another file");
    fs::remove(target);
    fs::create_symlink(elsewhere, target);
    // Cancel, so that the test sees the dialog come back without anything being written through
    // the link.
    answer_save_dialog(GTK_RESPONSE_CANCEL);
    Output third = until_exported([&] { options->on_export_requested(); });
    EXPECT_THAT(third.out, ElementsAre("File export aborted"));
    EXPECT_EQ(proposals.size(), 2u) << "the save dialog again";
    EXPECT_EQ(read_file(elsewhere), "another file");

    // The aborted third export has changed nothing: the second one still covers the whole drawing,
    // so Close goes ahead without a question.
    Output closing = capture([&] { gtk_button_clicked(GTK_BUTTON(widget("close"))); });
    EXPECT_THAT(closing.out, ElementsAre("Close button pressed - exiting"));
    EXPECT_EQ(proposals.size(), 2u);
    EXPECT_EQ(dialogs.shown.size(), 2u) << "nothing asked after the export";
}

}  // namespace
}  // namespace vorlapad

namespace vorlapad {
namespace {

// The tools' controls: the colour button and swatches follow a pick, a
// swatch sets the pen, the tool choice reaches the canvas both ways.
const Rgb kPen{40, 40, 40};

// Follows one colour from the canvas to the panel and back, then a tool the same way. The canvas
// is made first, but the order plays no part here.
TEST_F(OptionsTest, PickedColoursLeadTheSwatchesAndTheToolChoiceFollowsTheKeys) {
    make_canvas(false);
    build();
    const Rgb picked{10, 200, 30};
    // A colour that was drawn with and not picked: it joins the recent colours. The picked one
    // after it also has to change the colour button.
    options->on_pen_colour_used(kPen, false);
    Output output = capture([&] { options->on_pen_colour_used(picked, true); });
    EXPECT_THAT(output.out, IsEmpty());
    GdkRGBA shown{};
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(widget("penColour")), &shown);
    // The chooser holds real numbers, so they are turned back into 8 bits before comparing. The
    // empty output above shows that setting the button this way says nothing.
    EXPECT_EQ((Rgb{channel_from_real(shown.red), channel_from_real(shown.green), channel_from_real(shown.blue)}),
              picked);
    EXPECT_EQ(options->recent_colours().colours(), (std::vector<Rgb>{picked, kPen}));

    // The swatches in the panel, most recent first; the second one clicked.
    GList* swatches = gtk_container_get_children(GTK_CONTAINER(widget("recentColours")));
    ASSERT_EQ(g_list_length(swatches), 2u);
    GtkWidget* second = nullptr;
    for (GList* item = swatches; item; item = item->next) {
        int column = -1;
        // The column is read from the grid, because the order in which a container lists its
        // children need not be the order on the screen. Column 1 is the second most recent colour.
        gtk_container_child_get(GTK_CONTAINER(widget("recentColours")), GTK_WIDGET(item->data), "left-attach", &column,
                                nullptr);
        if (column == 1) second = GTK_WIDGET(item->data);
    }
    g_list_free(swatches);
    ASSERT_NE(second, nullptr);
    // 40 is 28 in hexadecimal, so the tooltip names kPen and the right swatch was found.
    EXPECT_STREQ(gtk_widget_get_tooltip_text(second), "#282828");
    gtk_button_clicked(GTK_BUTTON(second));
    EXPECT_EQ(canvas->sheet().pen_colour(), kPen);
    // Clicking moves the colour to the front and adds no second entry: {picked, kPen} becomes
    // {kPen, picked}.
    EXPECT_EQ(options->recent_colours().colours(), (std::vector<Rgb>{kPen, picked}));

    // F in the drawing window: the canvas announces the tool once, and the
    // panel shows what it confirmed without sending it back.
    output = capture([&] {
        // The key is only handed over here and is handled in the pass that follows, which is why
        // both are inside the capture.
        published.send_key(SDLK_f, KMOD_NONE);
        canvas->pass();
    });
    EXPECT_THAT(output.out, ElementsAre("Tool selected: Fill"));
    EXPECT_EQ(canvas->tools().chosen(), tool_named("fill"));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(options->tool_button(tool_named("fill")))));
    output = capture([&] { options->on_tool_chosen(tool_named("fill")); });
    EXPECT_THAT(output.out, IsEmpty()) << "no change, no line";
    // The other direction: a button pressed in the panel changes the canvas's tool. Together with
    // the check above, this shows that the panel tells a user's click from a change it was told
    // of.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->tool_button(tool_named("pen"))), TRUE);
    EXPECT_EQ(canvas->tools().chosen(), tool_named("pen"));
}

// The tool buttons are made from the tool table: one group in its order,
// where the UI file keeps their place, each with its mnemonic, its tooltip
// naming its key, and the name a screen reader says.
TEST_F(OptionsTest, TheToolButtonsAreTheTableRowsInOneGroup) {
    build();
    // What one button must show. `label` has the underscore that marks the mnemonic, `name` is the
    // same word without it.
    struct Shown {
        ToolId tool;
        const char *label, *name, *tooltip;
    };
    const Shown shown[] = {
        {tool_named("pen"), "_Pen", "Pen", "Draw strokes (B in the drawing window)"},
        {tool_named("fill"), "_Fill", "Fill", "Fill an area of one colour (F in the drawing window)"},
        {tool_named("rectangle"), "Rec_tangle", "Rectangle",
         "Drag a rectangle from corner to corner; Shift for a square, Ctrl from the centre (R in the drawing window)"},
        {tool_named("ellipse"), "Ellipse", "Ellipse",
         "Drag an ellipse from corner to corner; Shift for a circle, Ctrl from the centre (E in the drawing window)"},
        {kSelectTool, "Select", "Select",
         "Select a rectangle to copy, cut, delete or move; paste with Ctrl+V (S in the drawing window)"},
    };
    // A tool added to the program's table fails here until its row is added above. It also keeps
    // the walk through `children` below from running past the end of the list.
    ASSERT_EQ(std::size(shown), tool_table().size());
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget("tools")));
    ASSERT_EQ(g_list_length(children), std::size(shown));
    GList* child = children;
    for (const Shown& row : shown) {
        SCOPED_TRACE(row.name);
        GtkWidget* button = options->tool_button(row.tool);
        ASSERT_TRUE(GTK_IS_RADIO_BUTTON(button));
        EXPECT_EQ(GTK_WIDGET(child->data), button) << "in the table's order";
        child = child->next;
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), row.label);
        // Without this the underscore would be shown as it is, and Alt with the letter would do
        // nothing.
        EXPECT_TRUE(gtk_button_get_use_underline(GTK_BUTTON(button)));
        gchar* tooltip = gtk_widget_get_tooltip_text(button);
        EXPECT_STREQ(tooltip, row.tooltip);
        g_free(tooltip);
        EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(button)), row.name);
        // The buttons of a GTK radio group share one list, so equal pointers mean the same group.
        EXPECT_EQ(gtk_radio_button_get_group(GTK_RADIO_BUTTON(button)),
                  gtk_radio_button_get_group(GTK_RADIO_BUTTON(options->tool_button(tool_named("pen")))));
        EXPECT_EQ(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)), row.tool == tool_named("pen"));
    }
    g_list_free(children);
    EXPECT_EQ(g_slist_length(gtk_radio_button_get_group(GTK_RADIO_BUTTON(options->tool_button(tool_named("pen"))))),
              std::size(shown));

    // A button pressed before the canvas exists is what the canvas starts with.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->tool_button(kSelectTool)), TRUE);
    // Only the Select button was set; being in one group, GTK switched the pen off.
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(options->tool_button(tool_named("pen")))));
    make_canvas(false);
    EXPECT_EQ(canvas->tools().chosen(), kSelectTool);
}

// Alt with a letter reaches one control of the panel: a letter two labels
// share only cycles between them.
TEST_F(OptionsTest, EveryMnemonicOfThePanelIsItsOwn) {
    build();
    std::map<guint, std::string> seen;  // mnemonic key: the label that has it
    // A std::function and not a plain lambda, because it calls itself by name and its address goes
    // through GTK's void pointer. It is alive during the whole walk, as gtk_container_forall
    // returns only when it has been through the children.
    std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
        if (GTK_IS_LABEL(widget)) {
            // Buttons show their text in a label inside, so looking at labels covers them too.
            // GDK_KEY_VoidSymbol means that the label has no mnemonic.
            const guint key = gtk_label_get_mnemonic_keyval(GTK_LABEL(widget));
            const std::string label = gtk_label_get_label(GTK_LABEL(widget));
            if (key != GDK_KEY_VoidSymbol) {
                // emplace keeps the first label for a key and reports that nothing was added, so
                // the message can name both labels that clash.
                const auto [first, added] = seen.emplace(key, label);
                EXPECT_TRUE(added) << "\"" << label << "\" and \"" << first->second << "\"";
            }
        }
        if (GTK_IS_CONTAINER(widget))
            gtk_container_forall(
                GTK_CONTAINER(widget),
                [](GtkWidget* child, gpointer data) { (*static_cast<std::function<void(GtkWidget*)>*>(data))(child); },
                &visit);
    };
    visit(options->window());
    // The walk reached the panel's labels, the tool buttons' and the picture menu's among them.
    EXPECT_EQ(seen[GDK_KEY_u], "_Undo");
    // Indexing a key that was not found gives an empty text, so a part of the panel the walk
    // missed fails here and does not pass unnoticed.
    EXPECT_EQ(seen[GDK_KEY_t], "Rec_tangle");
    EXPECT_EQ(seen[GDK_KEY_w], "Scale (ne_w size)\u2026");
}

// A tool that is a row of the table and nothing else is a button of the
// panel, with its mnemonic and tooltip, and answers its key in the panel and
// in the drawing window.
TEST_F(OptionsTest, AToolThatIsOnlyARowIsAButtonAndAKey) {
    // Outlives the panel and the canvas, which the fixture keeps past the test's body.
    static const std::vector<ToolEntry> table = [] {
        std::vector<ToolEntry> rows(tool_table().begin(), tool_table().end());
        // The letter 'Q' is the mnemonic in the panel and makes the label "_Quick fill". The SDL
        // key K is for the drawing window and appears in the tooltip. The last field makes the
        // tool itself, here the fill tool again under another name.
        rows.push_back(ToolEntry{"quick", "Quick fill", 'Q', SDLK_k, "Fill at once", &make_tool<FillTool>});
        return rows;
    }();
    // Set before build() and make_canvas(), which both copy the span, so panel and canvas work
    // from the same table. The span does not own the rows.
    tools = table;
    const ToolId quick = tool_named("quick", tools);
    build();
    make_canvas(false);

    GtkWidget* button = options->tool_button(quick);
    ASSERT_TRUE(GTK_IS_RADIO_BUTTON(button));
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget("tools")));
    // The row was added at the end, so its button is the last one.
    EXPECT_EQ(g_list_last(children)->data, button);
    g_list_free(children);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), "_Quick fill");
    gchar* tooltip = gtk_widget_get_tooltip_text(button);
    EXPECT_STREQ(tooltip, "Fill at once (K in the drawing window)");
    g_free(tooltip);

    // Its key in the drawing window: the canvas takes the row's tool, the panel follows.
    Output output = capture([&] {
        published.send_key(SDLK_k, KMOD_NONE);
        canvas->pass();
    });
    EXPECT_THAT(output.out, ElementsAre("Tool selected: Quick fill"));
    EXPECT_EQ(canvas->tools().chosen(), quick);
    // The canvas made its tool through the row's own function, and not just one of the known tools
    // by name.
    EXPECT_NE(dynamic_cast<const FillTool*>(&canvas->tools().current()), nullptr);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)));

    // Its key pressed in the panel is passed on to the drawing window.
    const std::optional<DrawingKey> key = drawing_key(GDK_KEY_k, GdkModifierType(0), false, tools);
    // The lookup takes the table as an argument. With the extended one K is a drawing key, and
    // without it the program's own table applies, which has no such key.
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->key, SDLK_k);
    EXPECT_EQ(drawing_key(GDK_KEY_k, GdkModifierType(0), false), std::nullopt)
        << "not a key of the program's own table";
}

}  // namespace
}  // namespace vorlapad
