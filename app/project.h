// One running project: its options window, the canvas thread that builds and
// runs its drawing window, and the published canvas between the two (the one
// crossing, canvas/published_canvas.h).
#pragma once

#include "canvas/published_canvas.h"
#include "model/sheet.h"
#include "platform/result.h"
#include "recovery/recovery_copy.h"
#include "recovery/recovery_writer.h"
#include "ui/options.h"
#include "ui/project_params.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace vorlapad {

// What a project that could not start hands back to the next setup form.
struct FailedProject {
    std::string error;     // shown in a dialog over the form
    ProjectParams params;  // put back into the form
};

// What a project asks of the program, on the GTK thread. Each only posts the
// switch, so the handler that asked returns before its window goes.
struct ProjectRequests {
    std::function<void()> end_program;
    std::function<void()> new_project;
    std::function<void(std::string path, std::shared_ptr<const ClipboardFile> temporary)> open_picture;
    std::function<void(FailedProject)> failed;
};

class Project {
public:
    // Where a project keeps its recovery copy (both files), and the copy it
    // starts from when the person chose to recover one.
    struct Recovery {
        std::string base_path, changes_path;
        std::shared_ptr<const RecoveryCopy> recovered;
    };

    // GTK thread. Opens the options window and starts the canvas thread.
    Project(const ProjectParams& params, std::string brush_folder, ProjectRequests requests,
            std::optional<Recovery> recovery = std::nullopt);
    // GTK thread. Stops and joins the canvas thread, then closes the options
    // window. The recovery copy goes with it, unless keep_recovery_copy() was called.
    ~Project();
    // GTK thread: the program ends in a way that is not a person's choice (a
    // signal): the unexported work stays recoverable.
    void keep_recovery_copy() { keep_recovery_copy_ = true; }
    // Any thread: the project's recovery copy has been written at least once.
    bool recovery_copy_written() const { return recovery_writer_ && recovery_writer_->bytes_written() > 0; }
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    // GTK thread. False when the options window could not be made: the project cannot run.
    bool show();
    // GTK thread: `answer` gets, on the GTK thread, whether the picture has
    // unexported changes; false at once without a drawing window.
    void ask_unexported_changes(std::function<void(bool)> answer);

private:
    // Where the drawing window's frame goes, and where it may grow; either
    // absent for the system's choice.
    struct Placement {
        std::optional<SDL_Point> position;
        std::optional<SDL_Rect> room;
        // The primary monitor's work area in device pixels; 0 × 0 when unknown.
        SDL_Point screen{0, 0};
        // The panel floats above the drawing window; its frame's width in device pixels.
        bool panel_floats = false;
        int panel_width = 0;
    };
    static Placement place_windows(Options& options, const ProjectParams& params);
    // Moves the panel out of the way of a drawing window grown to `frame`.
    void keep_panel_beside(SDL_Rect frame);
    // The canvas thread's work after each pass: the changes handed to the recovery writer.
    CanvasHooks::PassDone recovery_hook();
    // The recovered copy's plane as a picture the sheet starts from; null without memory.
    static SurfacePtr recovered_picture(const RecoveryCopy& copy);
    // The canvas thread's body.
    void run_canvas(ProjectParams params, std::string brush_folder, Placement placement) noexcept;
    // Any thread: runs `work` on this project on the GTK thread, unless the
    // project has gone by then. The one way from the canvas thread back.
    void post(std::function<void(Project&)> work);

    ProjectRequests requests_;
    std::shared_ptr<const RecoveryCopy> recovered_;
    // Made before the canvas thread starts and ended after it is joined; the
    // canvas thread only hands over to it.
    std::unique_ptr<RecoveryWriter> recovery_writer_;
    // The file the project came from or was last exported to, as the copy
    // keeps it: the canvas thread's alone once it runs (the export's news
    // comes as a command).
    std::shared_ptr<std::string> recovery_document_;
    bool keep_recovery_copy_ = false;
    PublishedCanvas canvas_;
    std::unique_ptr<Options> options_;
    // Cleared by the destructor; posted work checks it (both on the GTK thread).
    std::shared_ptr<Project*> self_;
    std::thread thread_;
};

// Any thread: runs `work` from the GTK thread's main loop (after `delay_ms`);
// an exception it throws becomes an "Error:" line.
void post_to_gtk_thread(std::function<void()> work, unsigned delay_ms = 0);

// Whether a project of `settings` can get its memory on this machine: an
// error, for the user, when it cannot start; a "Warning: " line when it may
// not reach its peak. `screen` is the size its window may take.
Result<void> check_project_memory(const CanvasSettings& settings, SDL_Point screen,
                                  std::optional<std::uint64_t> available);

// Whether the picture decoded at `width` × `height` is still the one whose
// size the form read; an error, for the user, when the file changed since.
Result<void> picture_unchanged(const ProjectParams& params, int width, int height);

// The canvas settings from the form's raw values; an error is for the user.
Result<CanvasSettings> convert_parameters(const ProjectParams& params);

// What a recovery copy keeps of a project, and the form's values that make it again.
RecoverySettings recovery_settings(const CanvasSettings& settings, const std::string& document);
ProjectParams recovered_parameters(const RecoverySettings& settings);

}  // namespace vorlapad
