// The options window of a running project: pen, brush, grid, clear, export,
// new project and close. Every handler runs on the GTK thread and reaches the
// canvas only through the published canvas (canvas/published_canvas.h).
#pragma once

#include "model/sheet.h"
#include "tools/tool_table.h"
#include "ui/export.h"
#include "ui/gobject_ptr.h"
#include "ui/picture_dialogs.h"
#include "ui/recent_colours.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace vorlapad {

class ClipboardFile;

class PublishedCanvas;
namespace brushes {
struct Catalogue;
}

struct OptionsHooks {
    // Where the current project's canvas is published; its methods do
    // nothing until the canvas is built.
    PublishedCanvas* canvas = nullptr;
    // End the program (after this window was destroyed); the switch is posted,
    // so this window's handler returns first.
    std::function<void()> end_program;
    // Show a new setup form instead of this project (after this window was destroyed), posted likewise.
    std::function<void()> new_project;
    // Start a project from the picture at `path` (after this window was
    // destroyed), as the command line's picture does; posted likewise.
    // `temporary` holds the file while it may be read (the clipboard's written out).
    std::function<void(std::string path, std::shared_ptr<const ClipboardFile> temporary)> open_picture;
    // Empty when there is none: the brush list then offers the plain pen alone.
    std::string brushDirectory;
    // The file the project was opened from, empty for a blank one: export proposes it.
    std::string picture;
    // The UI definition file, relative to the resource folder unless absolute.
    std::string ui_file = "gtk/options.xml";
    // Kept beyond this window (GTK thread only); without it the window keeps its own.
    RecentColours* recent_colours = nullptr;
    // Any thread: runs work on the GTK thread from its main loop, the way back
    // from the export's and the brush list's worker threads.
    std::function<void(std::function<void()>)> post;
    // GTK thread: the picture was written to `path` (may be empty).
    std::function<void(const std::string& path)> exported;
    // The tools the panel offers, a button each, and whose letters it passes
    // on; must outlive the window and be the canvas's.
    std::span<const ToolEntry> tools = tool_table();
};

class Options {
public:
    explicit Options(OptionsHooks hooks);
    ~Options();
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    // Null when missing from the file or destroyed.
    GtkWidget* window() const { return main_window; }
    // Destroys the window if it still exists.
    void destroy();

    // The controls the canvas sets for its mode (GTK thread).
    void set_mode_controls(bool grid_mode, int pen_size);
    // Before the window is shown: it is a utility window that the window
    // manager keeps above the drawing window (which has no room beside it).
    void float_above_drawing();
    // The drawing window is open (its X11 id, 0 elsewhere): dialogs it starts
    // belong to it, and a floating panel is kept above it.
    void drawing_window_opened(std::uint64_t native_id);
    // The drawing window now covers the panel's place (maximised): the panel
    // floats above it from now on.
    void keep_above_drawing();
    // The pen, brush and tool chosen here, for a canvas still being built (a
    // picture decoding): it starts with them.
    void hand_over_choices();
    // Undo and Redo are sensitive only when there is a step that way.
    void set_history(bool can_undo, bool can_redo);
    // The status line: picture size, zoom, where the pointer is.
    void set_view_status(const std::string& text);
    // Queued by the canvas thread: a change or command the drawing window
    // refused (no memory for it, a picture too large, one change at a time),
    // its "Error: " line already printed, in a dialog; none while another
    // dialog is open, whose answer comes first.
    void show_refusal(const std::string& reason);

    int show_confirm_dialog();

    // Handlers, GTK thread.
    gboolean on_delete_event();
    void on_pen_colour_changed();
    void on_pen_size_changed();
    void on_shapes_filled_toggled();
    void on_brush_changed();
    void on_togglegrid_clicked();
    void on_clear_clicked();
    void on_close_clicked();
    void on_export_clicked();
    void on_new_clicked();
    // "Open…" and Ctrl+O: asks about unexported changes, then for a picture.
    void on_open_clicked();
    void on_undo_clicked();
    // "Crop to selection" and Ctrl+Shift+X: the drawing window's own key, sent there.
    void on_crop_clicked();
    void on_redo_clicked();
    // The "Picture" section: whole-picture changes, made by the canvas.
    void on_rotateLeft_clicked();
    void on_rotateRight_clicked();
    void on_rotateHalf_clicked();
    void on_flipHorizontal_clicked();
    void on_flipVertical_clicked();
    void on_canvasSize_clicked();
    void on_scale_clicked();
    // Queued by the canvas thread: the drawing window's close request and Ctrl+S.
    void on_canvas_close_requested();
    void on_canvas_export_requested();
    void on_canvas_open_requested();
    // Ctrl+S, from either window: exports again, or asks where the first time.
    void on_export_requested();

    // The tools. Queued by the canvas thread: a colour taken by Ctrl+click
    // (`picked`: the colour button follows) or used by a press; a tool chosen by key.
    void on_pen_colour_used(Rgb colour, bool picked);
    // Queued by the canvas thread: Ctrl+C or Ctrl+X's pixels for the
    // desktop's clipboard; Ctrl+V, the clipboard's picture asked for, to
    // float over the picture once it comes.
    void on_canvas_copied(std::shared_ptr<const Picture> picture);
    void on_paste_requested();
    // "Paste as new project" (Ctrl+Shift+V in either window): asks about
    // unexported changes, then starts a project from the clipboard's picture
    // as opening a file does.
    void on_paste_new_clicked();
    void on_canvas_paste_new_requested();
    // Shows the tool the canvas confirmed, without sending it back.
    void on_tool_chosen(ToolId tool);
    // A tool button became active: the canvas is asked for its tool.
    void on_tool_toggled(GtkWidget* button);
    // The radio button of a row of the tool table; null without the panel.
    GtkWidget* tool_button(ToolId tool) const;
    void on_swatch_clicked(Rgb colour);
    const RecentColours& recent_colours() const { return *recent_; }

    GtkBuilder* ui() const { return builder.get(); }
    // An export is being copied by the canvas thread or written on its worker thread.
    bool exporting() const { return copying_ || exporter_.joinable(); }
    // The brush folder is being read on its worker thread; until then the
    // list offers the plain pen alone.
    bool listing_brushes() const { return lister_.joinable(); }

private:
    void on_window_destroy();
    void fill_brush_list();
    // GTK thread, posted by the lister once the brush folder is read.
    void brushes_listed(brushes::Catalogue catalogue);
    void connect_handlers();
    void add_shortcuts();
    // GTK thread: the canvas thread's answer whether the picture changed, to `next`.
    void ask_changed(std::function<void(Options&, bool)> next);
    // Runs `then` once unexported changes may go: at once without any, else
    // when the person agreed (the question over the drawing window if asked there).
    void when_changes_may_go(void (Options::*then)(), void (Options::*request)(), bool over_drawing_window);
    void changes_answered(bool changed, void (Options::*then)(), void (Options::*request)(), bool over_drawing_window);
    // Asks before unexported changes are thrown away; true when they may go.
    // Answered "Export…", it exports and makes `request` again once written.
    bool discard_confirmed(void (Options::*request)());
    void end_from_drawing_window();
    void start_new_project();
    void open_requested(bool over_drawing_window);
    void choose_picture_to_open();
    void paste_as_new_project();
    void confirm_exit();
    void close_project();
    void export_to(const std::string& path);
    // GTK thread, posted with the canvas thread's copy (none when the project ended).
    void start_export(const std::string& path, std::optional<Result<Picture>> cells, std::optional<PixelCopy> pixels);
    // GTK thread, posted by the worker once the file is written or has failed.
    void export_finished(const std::string& path, std::uint64_t generation, Result<ExportedFile> written);
    void show_exporting(bool exporting);
    // Runs `request` now, or once the running export has finished.
    bool after_export(void (Options::*request)());
    void ask_on_delete();
    void change_picture(PictureChange change);
    // Asks the canvas for the picture's size, then `dialog` for the change to make.
    void ask_picture_change(std::optional<PictureChange> (*dialog)(GtkWidget*, const PictureSize&));
    void remember_colour(Rgb colour);
    void show_recent_colours();
    static std::string shown_as_chosen(const std::string& path);
    // Asks before the export replaces `path`, which the save dialog did not ask about.
    bool replace_confirmed(const std::string& path);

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
    GtkWidget* open_ = nullptr;
    GtkWidget* undo_ = nullptr;
    GtkWidget* crop_ = nullptr;
    GtkWidget* redo_ = nullptr;
    GtkWidget* viewStatus = nullptr;
    // The "Picture" section, in the order of pictureButtonIds.
    std::vector<GtkWidget*> pictureButtons;
    GObjectPtr<GtkAccelGroup> shortcuts_;
    // The drawing window as GDK knows it (X11), for the dialogs it starts.
    GObjectPtr<GdkWindow> drawing_window_;
    bool floating_ = false;
    // One radio button a row of the tool table, in its order, one group, made
    // into the box "tools" of the UI file.
    void add_tool_buttons(GtkWidget* box);
    std::vector<GtkWidget*> toolButtons;
    GtkWidget* shapesFilled = nullptr;
    ToolId chosen_tool() const;
    GtkWidget* recentColours = nullptr;  // a grid of swatch buttons
    RecentColours own_recent_;
    RecentColours* recent_ = &own_recent_;
    // Where this project was last exported to; Ctrl+S writes there again while
    // it is still that file.
    std::optional<ExportedFile> exported_;
    // Grid mode: the file has one pixel a cell; Ctrl+S keeps the choice made in the dialog.
    bool one_pixel_per_cell_ = false;
    // Chosen in the export dialog; Ctrl+S keeps it.
    int jpeg_quality_ = kDefaultJpegQuality;
    // A question or the export dialog is open; a queued request must not open another.
    bool dialog_open_ = false;
    // Encodes and writes an export; joined when it has posted its result, or
    // by the destructor, so that ending the program finishes the file.
    std::thread exporter_;
    // The canvas thread has been asked for the copy to export.
    bool copying_ = false;
    // Reads the brush folder; joined when it has posted the list, or stopped
    // and joined by the destructor, which then waits for one file at most.
    std::jthread lister_;
    // A close asked for during an export, made once the file is written.
    void (Options::*after_export_)() = nullptr;
    // A request whose question was answered "Export…", made again once the file is written.
    void (Options::*once_exported_)() = nullptr;
    GText exportLabel_;  // the export button's own label while it says "Exporting…"
    // What the worker's posted result checks: this window's options still exist.
    std::shared_ptr<Options*> self_ = std::make_shared<Options*>(this);
};

}  // namespace vorlapad
