// Start-up and the project lifecycle. The GTK thread and a project's canvas
// thread meet only at `canvasWindow` (GTK to canvas) and run_on_gtk_thread
// below (canvas to GTK), both described in canvas/published_canvas.h.
#include "app/lifecycle.h"

#include "app/platform/output.h"
#include "app/platform/platform.h"
#include "canvas/canvas.h"
#include "canvas/published_canvas.h"
#include "canvas/raster/image_file.h"
#include "ui/options.h"
#include "ui/placement.h"
#include "ui/setup.h"
#include "ui/validation.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace vorlapad {

namespace {

// The four process-wide values. The first two are used on the GTK thread only.
std::unique_ptr<Setup> setupWindow;
Options* optionsWindow = nullptr;
std::atomic<bool> canvasRunning{false};

// The current project's canvas, the one way from the GTK thread to the canvas thread.
PublishedCanvas canvasWindow{canvasRunning};

// GTK-thread bookkeeping. A handler of an old Setup or Options may still be on
// the stack below a nested main loop, so replaced objects are kept until exit.
std::vector<std::unique_ptr<Setup>> retired_setups;
std::map<int, std::unique_ptr<Options>> project_options;  // by project number
int current_project = 0;
std::thread canvas_thread;
bool program_ending = false;
int exit_status = 0;

void run_on_gtk_thread(std::function<void()> work) {
    auto* task = new std::function<void()>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* task = static_cast<std::function<void()>*>(data);
            try {
                (*task)();
            } catch (const std::exception& error) {
                say(std::string("Error: ") + error.what());
            } catch (...) {
                say("Error: unexpected failure");
            }
            return G_SOURCE_REMOVE;
        },
        task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Runs a nested main loop; once the program is ending, every level that
// returns quits the one around it, so all of them unwind.
void run_main_loop() {
    gtk_main();
    if (program_ending && gtk_main_level() > 0) gtk_main_quit();
}

void stop_canvas() { canvasWindow.stop(); }

void end_program(int status = 0) {
    program_ending = true;
    if (status != 0) exit_status = status;
    stop_canvas();
}

Options* options_of(int project) {
    auto found = project_options.find(project);
    if (found == project_options.end() || !found->second->window()) return nullptr;
    return found->second.get();
}

void join_canvas_thread() {
    if (canvas_thread.joinable()) canvas_thread.join();
}

// The canvas could not be made: back to a setup form, with the reason shown.
void canvas_failed(int project, FailedProject failed) {
    if (project != current_project || program_ending) return;
    stop_canvas();
    if (Options* options = options_of(project)) options->destroy();
    setupProject(failed);
}

// The canvas thread's ways to the options window: each only queues work for
// the GTK thread.
void connect_drawing_window(CanvasHooks& hooks, int project) {
    hooks.window_opened = [project](std::uint64_t native_id) {
        run_on_gtk_thread([=] {
            if (Options* options = options_of(project)) options->drawing_window_opened(native_id);
        });
    };
    hooks.history_changed = [project](bool can_undo, bool can_redo) {
        run_on_gtk_thread([=] {
            if (Options* options = options_of(project)) options->set_history(can_undo, can_redo);
        });
    };
}

void startCanvas(ProjectParams params, int project, std::string brushDirectory,
                 std::optional<SDL_Point> position) noexcept {
    try {
        Result<CanvasSettings> settings = convert_parameters(params);
        if (!settings) {
            say("Error: " + settings.error());
            run_on_gtk_thread(
                [project, failed = FailedProject{settings.error(), params}] { canvas_failed(project, failed); });
            return;
        }
        CanvasHooks hooks;
        hooks.set_mode_controls = [project](bool grid_mode, int pen_size) {
            run_on_gtk_thread([=] {
                if (Options* options = options_of(project)) options->set_mode_controls(grid_mode, pen_size);
            });
        };
        hooks.brushDirectory = std::move(brushDirectory);
        hooks.close_requested = [project] {
            run_on_gtk_thread([project] {
                if (Options* options = options_of(project)) options->on_canvas_close_requested();
            });
        };
        hooks.export_requested = [project] {
            run_on_gtk_thread([project] {
                if (Options* options = options_of(project)) options->on_canvas_export_requested();
            });
        };
        hooks.position = position;
        hooks.fullscreen = params.fullscreen;
        connect_drawing_window(hooks, project);
        hooks.pen_colour_used = [project](Rgb colour, bool picked) {
            run_on_gtk_thread([=] {
                if (Options* options = options_of(project)) options->on_pen_colour_used(colour, picked);
            });
        };
        hooks.tool_chosen = [project](Sheet::Tool tool) {
            run_on_gtk_thread([=] {
                if (Options* options = options_of(project)) options->on_tool_chosen(tool);
            });
        };

        // Decoded before the window exists, so that a file changed since it was
        // chosen sends the user back to the form, and the decoder's working copy
        // is gone before the picture's own surfaces are made.
        SurfacePtr picture;
        if (!params.picture.empty()) {
            auto loaded = load_image(params.picture);
            if (!loaded) {
                const std::string text = "Cannot open the picture " + params.picture + ": " + loaded.error();
                say("Error: " + text);
                run_on_gtk_thread([project, failed = FailedProject{text, params}] { canvas_failed(project, failed); });
                return;
            }
            picture = std::move(loaded).value();
        }

        std::shared_ptr<Canvas> canvas;
        try {
            canvas = std::make_shared<Canvas>(*settings, std::move(hooks));
        } catch (const std::exception& error) {
            say(std::string("Error: ") + error.what());
            run_on_gtk_thread(
                [project, failed = FailedProject{error.what(), params}] { canvas_failed(project, failed); });
            return;
        }
        if (picture) {
            // Not yet published: no other thread can reach the sheet.
            canvas->sheet().start_from(picture.get());
            picture.reset();
        }
        canvasWindow.publish(canvas);
        // A close request goes through the hook to the GTK thread, so the loop
        // ends here only when it was stopped.
        canvas->run();
        canvasWindow.withdraw(canvas.get());
        canvas->shutdown();
        // Whether the options window still exists is decided on the GTK thread.
        run_on_gtk_thread([project] {
            if (Options* options = options_of(project)) options->destroy();
        });
    } catch (const std::exception& error) {
        say(std::string("Error: ") + error.what());
    } catch (...) {
        say("Error: the drawing window stopped unexpectedly");
    }
}

// The drawing window and the panel side by side inside the work area when
// they fit, else the panel floats above the drawing window. Returns where the
// drawing window's frame goes; absent for the system's choice.
std::optional<SDL_Point> place_windows(Options& options, const ProjectParams& params) {
    GtkWidget* panel = options.window();
    std::optional<SideBySide> pair;
    const Result<CanvasSettings> settings = convert_parameters(params);
    const std::optional<WorkArea> work = primary_work_area();
    GtkRequisition size{};
    if (panel) {
        // Hidden widgets take no room: the panel's contents are shown (the window itself not yet).
        if (GtkWidget* contents = gtk_bin_get_child(GTK_BIN(panel))) gtk_widget_show_all(contents);
        gtk_widget_get_preferred_size(panel, nullptr, &size);
    }
    if (panel && settings && work && !params.fullscreen) {
        // The picture is in device pixels, the work area in the desktop's.
        pair = side_by_side(work->area, (settings->width + work->scale - 1) / work->scale,
                            (settings->height + work->scale - 1) / work->scale, size.width, size.height);
    }
    if (!pair) {
        options.float_above_drawing();
        // In the top right corner, where it hides the least of a picture drawn from the left.
        if (panel && work)
            gtk_window_move(GTK_WINDOW(panel),
                            work->area.x + std::max(0, work->area.width - size.width - 2 * FrameAllowance{}.sides),
                            work->area.y);
        return std::nullopt;
    }
    gtk_window_move(GTK_WINDOW(panel), pair->panel.x, pair->panel.y);
    return SDL_Point{pair->drawing.x, pair->drawing.y};
}

// Called from inside the setup window's submit handler with a valid form.
void start_project(const ProjectParams& params) {
    if (GtkWidget* window = setupWindow->window()) gtk_widget_destroy(window);
    while (gtk_events_pending()) gtk_main_iteration();
    say("Creating project '" + params.name + "'");

    // An earlier project's thread may still be shutting SDL down; SDL is
    // process-wide, so the next canvas starts only after it has finished.
    join_canvas_thread();
    canvasRunning = true;
    const int project = ++current_project;

    OptionsHooks hooks;
    hooks.canvas = &canvasWindow;
    hooks.end_program = [] { end_program(); };
    hooks.new_project = [] {
        stop_canvas();
        setupProject();
    };
    hooks.brushDirectory = setupWindow->brushDirectory.value_or("");
    // The recent colours last for the program's run, from one project's panel to the next.
    static RecentColours recent_colours;
    hooks.recent_colours = &recent_colours;
    hooks.picture = params.picture;
    auto options = std::make_unique<Options>(std::move(hooks));
    optionsWindow = options.get();
    project_options[project] = std::move(options);
    say("Options window started");
    const std::optional<SDL_Point> position = place_windows(*optionsWindow, params);

    canvas_thread = std::thread(startCanvas, params, project, setupWindow->brushDirectory.value_or(""), position);
    say("Canvas thread started");

    if (GtkWidget* window = optionsWindow->window()) {
        gtk_widget_show_all(window);
        run_main_loop();
    } else {
        // Without its options window the project cannot run.
        end_program(1);
    }
}

// A person who opened a picture expects it on screen, ready to draw on: the
// form's defaults with the picture's size and name, submitted unseen. False
// when the picture is refused or the form is not valid, to show the form.
bool start_from_picture(const std::string& picture) {
    if (picture.empty() || !read_image_header(picture)) return false;
    Setup* form = setupWindow.get();  // kept until exit even when a new project replaces it
    if (!form->choose_picture(picture)) return false;
    form->on_submit_clicked();
    // Submitted, the form is gone and the project has run.
    return !form->window();
}

}  // namespace

Result<CanvasSettings> convert_parameters(const ProjectParams& params) {
    std::optional<int> width = decimal_value(params.width);
    std::optional<int> height = decimal_value(params.height);
    if (!width || !height) return Error{"The picture size " + params.width + " x " + params.height + " is too large."};
    int cell_size = 1;
    if (params.gridMode) {
        std::optional<int> size =
            valid_decimal_digits(params.pixelSize) ? decimal_value(params.pixelSize) : std::nullopt;
        if (!size || *size < 1)
            return Error{"The cell size '" + params.pixelSize + "' is not a whole number of at least 1."};
        cell_size = *size;
    } else if (valid_decimal_digits(params.pixelSize)) {
        // Freehand mode does not use cells; an unusable size must not stop it.
        cell_size = std::max(1, decimal_value(params.pixelSize).value_or(1));
    }
    auto colour = [](const auto& real) {
        return Rgb{channel_from_real(real.red), channel_from_real(real.green), channel_from_real(real.blue)};
    };
    CanvasSettings settings;
    settings.name = params.name;
    settings.width = *width;
    settings.height = *height;
    settings.background = colour(params.background);
    settings.grid_mode = params.gridMode;
    settings.cell_size = cell_size;
    settings.grid_colour = colour(params.grid);
    return settings;
}

void setupProject(const std::optional<FailedProject>& failed, const std::string& picture) {
    if (setupWindow) retired_setups.push_back(std::move(setupWindow));
    SetupHooks hooks;
    hooks.start_project = start_project;
    setupWindow = std::make_unique<Setup>(std::move(hooks));
    say("Setup window started");
    if (auto status = setupWindow->exit_status()) {
        end_program(*status);
        return;
    }
    if (!failed && start_from_picture(picture)) return;
    if (GtkWidget* window = setupWindow->window()) {
        gtk_widget_show_all(window);
        if (failed) {
            setupWindow->fill(failed->params);
            setupWindow->show_error(failed->error);
        }
        if (!picture.empty()) setupWindow->choose_picture(picture);
        run_main_loop();
    } else {
        end_program(1);
    }
}

int run_program(const std::string& picture) {
    say("\n# Vorlapad - A simple bitmap drawing program created with GTK 3 and SDL2\n"
        "# Version " +
        std::string(program_version()) +
        ", written by the Vorlapad developers\n"
        "# Created on 10/07/2024\n");
    set_process_title("Vorlapad");
    // One X11 class for the GTK windows and the SDL window, so the desktop
    // groups them under the launcher's StartupWMClass. Set before any thread starts.
    g_setenv("SDL_VIDEO_X11_WMCLASS", "Vorlapad", TRUE);
    g_set_prgname("Vorlapad");
    g_set_application_name("Vorlapad");
    if (!gtk_init_check(nullptr, nullptr)) {
        say_error("Error: cannot open a display; Vorlapad needs a graphical session.");
        return 1;
    }
    if (const char* mismatch = gtk_check_version(3, 0, 0)) {
        say_error(std::string("Error: GTK 3 is required: ") + mismatch);
        return 1;
    }
    // The drawing window's icon on the GTK windows too; a missing file only leaves them without.
    gtk_window_set_default_icon_from_file(get_resource_path("assets/icon.png").c_str(), nullptr);
    try {
        setupProject(std::nullopt, picture);
    } catch (const std::exception& error) {
        say_error(std::string("Error: ") + error.what());
        exit_status = 1;
    }
    stop_canvas();
    join_canvas_thread();
    // Windows go before their builders; widgets must not outlive the display.
    project_options.clear();
    retired_setups.clear();
    setupWindow.reset();
    return exit_status;
}

}  // namespace vorlapad
