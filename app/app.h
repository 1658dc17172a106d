// The program: one object that holds either the setup form or the running
// project, and one GTK main loop that runs until the program ends.
#pragma once

#include "app/project.h"
#include "recovery/recovery_folder.h"
#include "ui/setup.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vorlapad {

class App {
public:
    // `picture` opens at once as a project, else is chosen in the first setup form.
    explicit App(std::string picture = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // GTK thread, after gtk_init: banner, setup form, projects. Returns the exit status.
    int run();

private:
    // Each runs as a switch (see switch_to): the handler that asked has returned.
    // `picture` starts at once unless `at_once` is false: then it is chosen in the form shown.
    // `temporary` holds `picture` while it may be read (the clipboard's written out).
    void show_setup(const std::optional<FailedProject>& failed, const std::string& picture, bool at_once = true,
                    std::shared_ptr<const ClipboardFile> temporary = {});
    void open_project(const ProjectParams& params, std::shared_ptr<const RecoveryCopy> recovered = nullptr);
    // Ends the running project, if any, and settles a copy it recovered.
    void end_project();
    // Offers the copies that programs now gone left, one after another, over
    // the form; true when one is recovered (the rest wait for the next start).
    bool offer_left_copies();
    void end(int status);
    // SIGTERM, SIGINT or SIGHUP: a close request that asks nothing, since
    // whoever sent it is not at the screen to answer.
    void close_on_signal(const char* name);
    void end_when_no_dialog_runs(int status);
    bool start_from_picture(const std::string& picture, std::shared_ptr<const ClipboardFile> temporary = {});

    // Runs `change` from the main loop itself, once no dialog's loop runs
    // under it, so that no handler on the stack loses its window.
    void switch_to(std::function<void()> change, unsigned delay_ms = 0);

    std::string first_picture_;
    std::unique_ptr<Setup> setup_;
    std::unique_ptr<Project> project_;
    // The recovery folder with this program's lock; absent when it cannot be had.
    std::unique_ptr<RecoveryFolder> recovery_;
    // The copy being recovered: its files go once its project has ended.
    std::optional<LeftCopy> recovering_;
    int project_number_ = 0;
    int submits_ = 0;  // forms submitted, the unseen one for a picture too
    int exit_status_ = 0;
    bool ending_ = false;
    bool signalled_ = false;
};

// The form's configuration folder and the brush folder in it, made where
// missing, with what an earlier installation left removed. A folder that
// cannot be made is reported over the form and ends the program (none);
// without a configuration folder the program runs without brushes.
std::optional<ConfigPaths> set_up_configuration(Setup& form);

// The whole program, from the banner to the exit status.
int run_program(const std::string& picture = {});

}  // namespace vorlapad
