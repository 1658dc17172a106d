#include "app/app.h"

#include "brushes/installer.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "platform/threads.h"
#include "raster/image_file.h"
#include "recovery/recovery_keeper.h"
#include "ui/export_watch.h"
#include "ui/recovery_offer.h"

#include <gtk/gtk.h>
#if defined(G_OS_UNIX)
#include <glib-unix.h>

#include <csignal>
#endif

#if defined(VORLAPAD_X11)
#include <gdk/gdkx.h>
#include <unistd.h>

#include <atomic>
#endif

#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

namespace vorlapad {

App::App(std::string picture) : first_picture_(std::move(picture)) {}

App::~App() {
    // Windows go before their builders; widgets must not outlive the display.
    end_project();
    setup_.reset();
}

int App::run() {
    VORLAPAD_ASSERT_GTK_THREAD();
    // Without it drawing goes on, with nothing to recover after a crash.
    if (const std::optional<std::string> folder = recovery_folder()) {
        auto opened = RecoveryFolder::open(*folder);
        if (opened)
            recovery_ = std::move(opened).value();
        else
            say("Error: " + opened.error() + " Work cannot be recovered after a crash.");
    }
    try {
        // Left work is offered first, over the form with the picture chosen,
        // which then starts at once unless a copy was recovered instead.
        const bool offering = recovery_ && !recovery_->left_copies().empty();
        show_setup(std::nullopt, first_picture_, !offering);
        if (offering && setup_)
            switch_to([this] {
                const bool recovered = offer_left_copies();
                if (!recovered && setup_ && !first_picture_.empty() && setup_->picture() == first_picture_)
                    setup_->on_submit_clicked();
            });
    } catch (const std::exception& error) {
        say_error(std::string("Error: ") + error.what());
        return 1;
    }
#if defined(G_OS_UNIX)
    // Taken by the main loop itself, so that they work whatever the windows are doing.
    struct Handled {
        int signal;
        const char* name;
    };
    static constexpr Handled kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    struct Source {
        App* app;
        const char* name;
    };
    std::vector<guint> sources;
    std::vector<std::unique_ptr<Source>> handled;
    for (const Handled& signal : kSignals) {
        handled.push_back(std::make_unique<Source>(Source{this, signal.name}));
        sources.push_back(g_unix_signal_add(
            signal.signal,
            [](gpointer data) -> gboolean {
                const auto* source = static_cast<const Source*>(data);
                try {
                    source->app->close_on_signal(source->name);
                } catch (...) {
                    // Without memory to close in order, the signal's own meaning.
                    std::_Exit(1);
                }
                return G_SOURCE_CONTINUE;
            },
            handled.back().get()));
    }
#endif
    if (!ending_) gtk_main();
#if defined(G_OS_UNIX)
    for (guint source : sources) g_source_remove(source);
#endif
    end_project();
    setup_.reset();
    return exit_status_;
}

void App::switch_to(std::function<void()> change, unsigned delay_ms) {
    post_to_gtk_thread(
        [this, change = std::move(change)]() mutable {
            // A dialog's loop (a main-loop depth above 1) may run under a
            // handler of the window this switch would close: wait for it to end.
            if (g_main_depth() > 1) return switch_to(std::move(change), 20);
            if (ending_) return;
            try {
                change();
            } catch (const std::exception& error) {
                // Half switched, there may be no window left to end the program from.
                say_error(std::string("Error: ") + error.what());
                end(1);
            }
        },
        delay_ms);
}

void App::show_setup(const std::optional<FailedProject>& failed, const std::string& picture, bool at_once,
                     std::shared_ptr<const ClipboardFile> temporary) {
    end_project();
    SetupHooks hooks;
    hooks.start_project = [this](const ProjectParams& params) {
        ++submits_;
        switch_to([this, params] { open_project(params); });
    };
    hooks.closed = [this] { switch_to([this] { end(0); }); };
    hooks.folders = set_up_configuration;
    setup_ = std::make_unique<Setup>(std::move(hooks));
    say("Setup window started");
    if (auto status = setup_->exit_status()) return end(*status);
    GtkWidget* window = setup_->window();
    if (!window) return end(1);
    if (!failed && at_once && start_from_picture(picture, temporary)) return;
    gtk_widget_show_all(window);
    if (failed) {
        setup_->fill(failed->params);
        setup_->show_error(failed->error);
    }
    if (!picture.empty()) setup_->choose_picture(picture, std::move(temporary));
}

// A person who opened a picture expects it on screen, ready to draw on: the
// form's defaults with the picture's size and name, submitted unseen. False
// when the picture is refused or the form is not valid, to show the form.
bool App::start_from_picture(const std::string& picture, std::shared_ptr<const ClipboardFile> temporary) {
    if (picture.empty() || !read_image_header(picture)) return false;
    if (!setup_->choose_picture(picture, std::move(temporary))) return false;
    const int before = submits_;
    setup_->on_submit_clicked();
    return submits_ != before;
}

void App::end_project() {
    project_.reset();
    // Recovered work whose project ended by the person's choice is settled.
    if (recovering_ && !signalled_) recovering_->discard();
    recovering_.reset();
}

bool App::offer_left_copies() {
    std::vector<LeftCopy> copies = recovery_->left_copies();
    for (LeftCopy& copy : copies) {
        if (!setup_ || ending_) return false;
        auto read = copy.read();
        if (!read) {
            say("Error: The recovery copy " + read.error() + "; it is moved aside.");
            copy.move_aside();
            continue;
        }
        const RecoverySettings& settings = read->settings;
        const std::int64_t now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        const std::string age = age_text(now - read->saved_at);
        say("Recovery copy found: " + recovery_offer_text(settings.name, settings.width, settings.height, age));
        switch (offer_recovery(setup_->window(), settings.name, settings.width, settings.height, age)) {
            case RecoveryChoice::Recover: {
                say("Recovering '" + settings.name + "'");
                auto recovered = std::make_shared<const RecoveryCopy>(std::move(read).value());
                recovering_ = std::move(copy);
                // The rest wait for the next start.
                const ProjectParams params = recovered_parameters(recovered->settings);
                open_project(params, std::move(recovered));
                return true;
            }
            case RecoveryChoice::Discard:
                say("Recovery copy discarded");
                copy.discard();
                break;
            case RecoveryChoice::Later:
                say("Recovery copy kept for later");
                break;
        }
    }
    return false;
}

void App::open_project(const ProjectParams& params, std::shared_ptr<const RecoveryCopy> recovered) {
    if (!setup_) return;  // a second submit of the same form
    const std::string brush_folder = setup_->folders().brushDirectory.value_or("");
    setup_.reset();
    say("Creating project '" + params.name + "'");
    // A request counts only while its project is still the one running.
    const int project = ++project_number_;
    auto current = [this, project] { return project_ && project_number_ == project; };
    ProjectRequests requests;
    requests.end_program = [this, current] {
        switch_to([this, current] {
            if (current()) end(0);
        });
    };
    requests.new_project = [this, current] {
        switch_to([this, current] {
            if (current()) show_setup(std::nullopt, {});
        });
    };
    // As the command line's picture: at once, or the form with the reason.
    requests.open_picture = [this, current](std::string path, std::shared_ptr<const ClipboardFile> temporary) {
        switch_to([this, current, path = std::move(path), temporary = std::move(temporary)] {
            if (current()) show_setup(std::nullopt, path, true, temporary);
        });
    };
    requests.failed = [this, current](FailedProject failed) {
        switch_to([this, current, failed = std::move(failed)] {
            if (current()) show_setup(failed, {});
        });
    };
    std::optional<Project::Recovery> recovery;
    if (recovery_)
        recovery = Project::Recovery{recovery_->base_path(), recovery_->changes_path(), std::move(recovered)};
    project_ = std::make_unique<Project>(params, brush_folder, std::move(requests), std::move(recovery));
    // Without its options window the project cannot run.
    if (!project_->show()) end(1);
}

void App::close_on_signal(const char* name) {
    if (ending_ || signalled_) return;
    signalled_ = true;
    say(std::string("Closing on ") + name);
    // Nobody chose to drop the work: it stays recoverable, and so does a copy being recovered.
    if (project_) project_->keep_recovery_copy();
    // A copy being recovered stays too, unless the project's own copy has replaced it.
    if (recovering_ && project_ && project_->recovery_copy_written()) recovering_->discard();
    recovering_.reset();
    auto finish = [this](bool lost) {
        if (lost) say("Error: the picture's changes since it was last exported are lost.");
        end_when_no_dialog_runs(lost ? 1 : 0);
    };
    if (project_)
        project_->ask_unexported_changes(finish);
    else
        finish(false);
}

void App::end_when_no_dialog_runs(int status) {
    // A question open over a window would wait for an answer that never
    // comes: each is answered as its window's close button would.
    if (g_main_depth() > 1) {
        GList* windows = gtk_window_list_toplevels();
        for (GList* each = windows; each; each = each->next)
            if (GTK_IS_DIALOG(each->data) && gtk_widget_get_visible(GTK_WIDGET(each->data)))
                gtk_dialog_response(GTK_DIALOG(each->data), GTK_RESPONSE_DELETE_EVENT);
        g_list_free(windows);
    }
    post_to_gtk_thread(
        [this, status] {
            if (ending_) return;
            if (g_main_depth() > 1) return end_when_no_dialog_runs(status);
            end(status);
        },
        g_main_depth() > 1 ? 20 : 0);
}

void App::end(int status) {
    ending_ = true;
    if (status != 0) exit_status_ = status;
    end_project();
    setup_.reset();
    if (gtk_main_level() > 0) gtk_main_quit();
}

std::optional<ConfigPaths> set_up_configuration(Setup& form) {
    // A person who started the program from a menu sees no standard error: the
    // reason is shown before the program ends.
    auto failed = [&form](const std::string& reason) -> std::optional<ConfigPaths> {
        say_error("Error: " + reason);
        form.show_error(reason);
        return std::nullopt;
    };
    ConfigPaths paths = config_paths(form.platform(), home_folder(), environment("APPDATA"));
    if (!paths.config_dir) {
        say("APPDATA is not set, so there is no configuration folder: brushes cannot be installed or used.");
        return paths;
    }
    if (auto made = checkDirectory(*paths.config_dir); !made) return failed(made.error());
    say("Using configuration directory: " + *paths.config_dir);

    auto made = checkDirectory(*paths.brushDirectory);
    if (!made) return failed(made.error());
    if (*made) say("Directory '" + *paths.brushDirectory + "' not found - created.");
    // What a failed or killed installation left must not linger until the next one.
    if (auto cleared = brushes::remove_leftovers(*paths.brushDirectory); !cleared) {
        say("Error: cannot remove what an earlier installation left: " + cleared.error());
    }
    return paths;
}

#if defined(VORLAPAD_X11)
namespace {

// The display's connection broke (the X server ended, the session went):
// no window can show again, but an export under way ends, or is said to have
// failed, before the program does. Either thread may be the first to find
// out; Xlib ends the program if this returns.
int on_display_lost(Display*) {
    static std::atomic_flag taken = ATOMIC_FLAG_INIT;
    if (taken.test_and_set())
        for (;;) pause();
    say("Error: the display was lost; Vorlapad ends.");
    finish_export_at_exit(std::chrono::seconds(60));
    std::_Exit(1);
}

}  // namespace
#endif

namespace {

// The default theme draws the marks of checked boxes and chosen radio buttons
// from SVG files, PNG where SVG cannot be read; reading one loads librsvg and
// its libraries, about 8 MB resident, for three 16-pixel marks. Its PNG marks
// instead, built into GTK beside the SVG ones; another theme keeps its own.
void use_png_marks() {
    gchar* theme = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &theme, nullptr);
    const char* chosen = g_getenv("GTK_THEME");  // it overrides the setting
    const bool adwaita = std::string_view(chosen ? chosen : theme ? theme : "").starts_with("Adwaita");
    g_free(theme);
    GdkScreen* screen = gdk_screen_get_default();
    if (!adwaita || !screen) return;
    static constexpr char kCss[] =
        "check:checked { -gtk-icon-source: -gtk-recolor(url(\"resource:///org/gtk/libgtk/theme/Adwaita/assets/"
        "check-symbolic.symbolic.png\")); }\n"
        "check:indeterminate, radio:indeterminate { -gtk-icon-source: -gtk-recolor(url(\"resource:///org/gtk/libgtk/"
        "theme/Adwaita/assets/dash-symbolic.symbolic.png\")); }\n"
        "radio:checked { -gtk-icon-source: -gtk-recolor(url(\"resource:///org/gtk/libgtk/theme/Adwaita/assets/"
        "bullet-symbolic.symbolic.png\")); }\n";
    GtkCssProvider* provider = gtk_css_provider_new();
    if (gtk_css_provider_load_from_data(provider, kCss, -1, nullptr))
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

}  // namespace

int run_program(const std::string& picture) {
    map_large_blocks_apart();
    // A line each: a line break inside a line is written escaped.
    say("");
    say("# Vorlapad - A simple bitmap drawing program created with GTK 3 and SDL2");
    say("# Version " + std::string(program_version()) + ", written by the Vorlapad developers");
    say("# Created on 10/07/2024");
    say("");
    set_process_title("Vorlapad");
    // One X11 class for the GTK windows and the SDL window, so the desktop
    // groups them under the launcher's StartupWMClass. Set before any thread starts.
    g_setenv("SDL_VIDEO_X11_WMCLASS", "Vorlapad", TRUE);
    // Nothing here draws with OpenGL, yet GDK's probe for a GL visual loads the
    // software driver (libLLVM), about 43 MB resident. A person's own choice stands.
    g_setenv("GDK_GL", "disable", FALSE);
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
#if defined(VORLAPAD_X11)
    // In place of GDK's, which ends the program at once, abandoning an export.
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(on_display_lost);
#endif
    use_png_marks();
    // The drawing window's icon on the GTK windows too; a missing file only leaves them without.
    gtk_window_set_default_icon_from_file(get_resource_path("assets/icon.png").c_str(), nullptr);
    App app(picture);
    return app.run();
}

}  // namespace vorlapad
