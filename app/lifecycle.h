// Start-up, the four process-wide values and the ways a project and the program end.
#pragma once

#include "app/platform/result.h"
#include "canvas/sheet.h"
#include "ui/project_params.h"

#include <optional>
#include <string>

namespace vorlapad {

// The whole program: banner, title, setup window, projects. Returns the exit
// status. A `picture` is chosen in the first setup window as if picked there.
int run_program(const std::string& picture = {});

// What a project that could not start hands back to the next setup window.
struct FailedProject {
    std::string error;     // shown in a dialog over the new window
    ProjectParams params;  // put back into the form
};

// Shows a setup window and runs a GTK main loop until that loop is quit.
void setupProject(const std::optional<FailedProject>& failed = std::nullopt, const std::string& picture = {});

// The canvas settings from the form's raw values; an error is for the user.
Result<CanvasSettings> convert_parameters(const ProjectParams& params);

}  // namespace vorlapad
