#include "app/project.h"

#include "canvas/canvas.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "platform/threads.h"
#include "raster/image_file.h"
#include "raster/opened_picture.h"
#include "raster/picture_limits.h"
#include "recovery/recovery_keeper.h"
#include "ui/dialogs.h"
#include "ui/placement.h"
#include "ui/recent_files.h"
#include "ui/validation.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

namespace vorlapad {

void post_to_gtk_thread(std::function<void()> work, unsigned delay_ms) {
    auto* task = new std::function<void()>(std::move(work));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, delay_ms,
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

Project::Project(const ProjectParams& params, std::string brush_folder, ProjectRequests requests,
                 std::optional<Recovery> recovery)
    : requests_(std::move(requests)), self_(std::make_shared<Project*>(this)) {
    VORLAPAD_ASSERT_GTK_THREAD();
    if (recovery) {
        recovered_ = recovery->recovered;
        // A copy that cannot be written is said once (and again only after one
        // was written since); drawing goes on.
        recovery_writer_ = std::make_unique<RecoveryWriter>(
            recovery->base_path, recovery->changes_path, [this](const std::string& error) {
                post([error](Project& project) {
                    say("Error: " + error);
                    message_dialog(project.options_->window(), GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "Recovery Copy",
                                   error + "\nDrawing goes on, but this work cannot be recovered after a crash.");
                });
            });
    }
    OptionsHooks hooks;
    hooks.canvas = &canvas_;
    hooks.end_program = [this] { requests_.end_program(); };
    hooks.new_project = [this] { requests_.new_project(); };
    hooks.open_picture = [this](std::string path, std::shared_ptr<const ClipboardFile> temporary) {
        requests_.open_picture(std::move(path), std::move(temporary));
    };
    hooks.brushDirectory = brush_folder;
    // The recent colours last for the program's run, from one project's panel to the next.
    static RecentColours recent_colours;
    hooks.recent_colours = &recent_colours;
    // The clipboard's file goes once read: nothing is proposed beside it, nor remembered.
    const std::string document = params.temporary ? std::string() : params.picture;
    hooks.picture = document;
    hooks.post = [this](std::function<void()> work) { post([work = std::move(work)](Project&) { work(); }); };
    if (recovery_writer_) {
        recovery_document_ = std::make_shared<std::string>(document);
        // A copy recovered later exports where this one last did.
        hooks.exported = [this](const std::string& path) {
            canvas_.send([document = recovery_document_, path](Sheet&) { *document = path; });
        };
    }
    // The canvas thread's answers come back the same way.
    canvas_.set_poster(hooks.post);
    options_ = std::make_unique<Options>(std::move(hooks));
    say("Options window started");
    const Placement placement = place_windows(*options_, params);

    thread_ = std::thread(&Project::run_canvas, this, params, std::move(brush_folder), placement);
    say("Canvas thread started");
}

Project::~Project() {
    VORLAPAD_ASSERT_GTK_THREAD();
    canvas_.stop();
    if (thread_.joinable()) thread_.join();
    if (recovery_writer_) {
        // A project that ends by a person's choice leaves nothing to recover.
        if (!keep_recovery_copy_) recovery_writer_->remove();
        recovery_writer_->wait_idle();
        recovery_writer_.reset();
    }
    *self_ = nullptr;
    options_.reset();
    // The picture's surfaces and history went with the thread.
    return_freed_memory();
}

bool Project::show() {
    VORLAPAD_ASSERT_GTK_THREAD();
    GtkWidget* window = options_->window();
    if (!window) return false;
    gtk_widget_show_all(window);
    return true;
}

void Project::ask_unexported_changes(std::function<void(bool)> answer) {
    VORLAPAD_ASSERT_GTK_THREAD();
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(answer));
    if (!canvas_.ask([](const Sheet& sheet) { return sheet.has_unexported_changes(); },
                     [shared](bool changed) { (*shared)(changed); }))
        (*shared)(false);
}

void Project::post(std::function<void(Project&)> work) {
    post_to_gtk_thread([self = self_, work = std::move(work)] {
        if (*self) work(**self);
    });
}

// The drawing window and the panel side by side inside the work area when
// they fit, else the panel floats above the drawing window.
Project::Placement Project::place_windows(Options& options, const ProjectParams& params) {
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
    SDL_Point screen{0, 0};
    if (work) screen = SDL_Point{work->area.width * work->scale, work->area.height * work->scale};
    const int panel_width = (size.width + 2 * FrameAllowance{}.sides) * (work ? work->scale : 1);
    if (!pair) {
        options.float_above_drawing();
        // In the top right corner, where it hides the least of a picture drawn from the left.
        if (panel && work)
            gtk_window_move(GTK_WINDOW(panel),
                            work->area.x + std::max(0, work->area.width - size.width - 2 * FrameAllowance{}.sides),
                            work->area.y);
        return {{}, {}, screen, true, panel_width};
    }
    gtk_window_move(GTK_WINDOW(panel), pair->panel.x, pair->panel.y);
    // Here the desktop's logical pixels meet SDL's device pixels: the drawing
    // window's place and room go to SDL in device pixels.
    const GdkRectangle& room = pair->drawing_room;
    const int scale = work->scale;
    return {SDL_Point{pair->drawing.x * scale, pair->drawing.y * scale},
            SDL_Rect{room.x * scale, room.y * scale, room.width * scale, room.height * scale}, screen, false,
            panel_width};
}

void Project::keep_panel_beside(SDL_Rect frame) {
    VORLAPAD_ASSERT_GTK_THREAD();
    GtkWidget* panel = options_->window();
    GdkWindow* shown = panel ? gtk_widget_get_window(panel) : nullptr;
    const std::optional<WorkArea> work = primary_work_area();
    if (!shown || !work || !gtk_widget_get_visible(panel)) return;
    GdkRectangle panel_frame;
    gdk_window_get_frame_extents(shown, &panel_frame);
    // The drawing window's frame comes in SDL's device pixels.
    const int scale = work->scale;
    const GdkRectangle drawing{frame.x / scale, frame.y / scale, (frame.w + scale - 1) / scale,
                               (frame.h + scale - 1) / scale};
    if (const std::optional<Point> to = panel_beside(work->area, drawing, panel_frame))
        gtk_window_move(GTK_WINDOW(panel), to->x, to->y);
}

void Project::run_canvas(ProjectParams params, std::string brush_folder, Placement placement) noexcept {
    auto fail = [&](const std::string& text) {
        say("Error: " + text);
        post([failed = FailedProject{text, params}](Project& project) { project.requests_.failed(failed); });
    };
    // Until the loop runs, a failure sends the person back to the form rather
    // than leave the panel without a drawing window.
    bool running = false;
    try {
        Result<CanvasSettings> settings = convert_parameters(params);
        if (!settings) return fail(settings.error());
        if (auto memory = check_project_memory(*settings, placement.screen, available_memory()); !memory)
            return fail(memory.error());

        // Each only queues work for the GTK thread: the canvas thread never waits for it.
        CanvasHooks hooks;
        hooks.set_mode_controls = [this](bool grid_mode, int pen_size) {
            post([=](Project& project) { project.options_->set_mode_controls(grid_mode, pen_size); });
        };
        hooks.brushDirectory = std::move(brush_folder);
        hooks.close_requested = [this] {
            post([](Project& project) { project.options_->on_canvas_close_requested(); });
        };
        hooks.export_requested = [this] {
            post([](Project& project) { project.options_->on_canvas_export_requested(); });
        };
        hooks.open_requested = [this] { post([](Project& project) { project.options_->on_canvas_open_requested(); }); };
        hooks.position = placement.position;
        hooks.room = placement.room;
        hooks.window_grown = [this](SDL_Rect frame) {
            post([=](Project& project) { project.keep_panel_beside(frame); });
        };
        hooks.refused = [this](const std::string& reason) {
            post([reason](Project& project) { project.options_->show_refusal(reason); });
        };
        hooks.window_maximised = [this] { post([](Project& project) { project.options_->keep_above_drawing(); }); };
        hooks.fullscreen = params.fullscreen;
        hooks.panel_floats = placement.panel_floats;
        hooks.panel_margin = placement.panel_width;
        if (!params.picture.empty()) {
            gchar* shown = g_filename_display_basename(params.picture.c_str());
            hooks.document = shown;
            g_free(shown);
        }
        hooks.window_opened = [this](std::uint64_t native_id) {
            post([=](Project& project) { project.options_->drawing_window_opened(native_id); });
        };
        hooks.history_changed = [this](bool can_undo, bool can_redo) {
            post([=](Project& project) { project.options_->set_history(can_undo, can_redo); });
        };
        hooks.pen_colour_used = [this](Rgb colour, bool picked) {
            post([=](Project& project) { project.options_->on_pen_colour_used(colour, picked); });
        };
        hooks.tool_chosen = [this](ToolId tool) {
            post([=](Project& project) { project.options_->on_tool_chosen(tool); });
        };
        hooks.copy_requested = [this](std::shared_ptr<const Picture> picture) {
            post([picture](Project& project) { project.options_->on_canvas_copied(picture); });
        };
        hooks.paste_requested = [this] { post([](Project& project) { project.options_->on_paste_requested(); }); };
        hooks.paste_new_requested = [this] {
            post([](Project& project) { project.options_->on_canvas_paste_new_requested(); });
        };
        hooks.fit_to_display = !params.fullscreen;
        if (recovery_writer_) hooks.pass_done = recovery_hook();
        // A drag moves the pointer every event: the panel shows the latest
        // text a quarter of a second after the first of a burst, so a drag
        // costs it four label updates a second at most. Each costs the panel
        // and the X server about a millisecond.
        struct LatestStatus {
            std::mutex mutex;
            std::optional<std::string> text;
        };
        hooks.view_changed = [this, latest = std::make_shared<LatestStatus>()](const ViewStatus& status) {
            std::lock_guard lock(latest->mutex);
            const bool posted = latest->text.has_value();
            latest->text = status_text(status);
            if (posted) return;
            post_to_gtk_thread(
                [self = self_, latest] {
                    std::optional<std::string> text;
                    {
                        std::lock_guard lock(latest->mutex);
                        text.swap(latest->text);
                    }
                    if (*self && text) (*self)->options_->set_view_status(*text);
                },
                250);
        };

        // Decoded before the window exists, so that a file changed since it was
        // chosen sends the user back to the form, and the decoder's working copy
        // is gone before the picture's own surfaces are made.
        SurfacePtr picture;
        const bool temporary = params.temporary != nullptr;
        if (recovered_) {
            picture = recovered_picture(*recovered_);
            if (!picture) return fail("There is not enough memory to recover the project.");
        } else if (!params.picture.empty()) {
            auto loaded = load_image(params.picture);
            if (!loaded) return fail("Cannot open the picture " + params.picture + ": " + loaded.error());
            picture = std::move(loaded).value();
            if (auto changed = picture_unchanged(params, picture->w, picture->h); !changed)
                return fail(changed.error());
            // Transparency is kept, not made up: a picture with no pixel that is
            // not opaque opens as before, unless its own project was transparent.
            if (settings->transparent && !has_transparency(picture.get())) {
                auto header = read_image_header(params.picture);
                if (!header || !header->project || !header->project->transparent) settings.value().transparent = false;
            }
            // Read: the clipboard's file and its folder go now, unless the form still shows them.
            params.temporary.reset();
        }

        auto opened = Canvas::open(*settings, std::move(hooks));
        if (!opened) return fail(opened.error());
        std::shared_ptr<Canvas> canvas = std::move(opened).value();
        if (picture) {
            // Not yet published: no other thread can reach the sheet.
            try {
                canvas->sheet().start_from(picture.get());
            } catch (const std::bad_alloc&) {
                canvas->shutdown();
                return fail("There is not enough memory to start from the picture " + params.picture + ".");
            }
            picture.reset();
            // Recovered work was never exported: an export is proposed and Close asks.
            if (recovered_)
                canvas->sheet().set_exported(~std::uint64_t(0));
            else if (!temporary)
                post([path = params.picture](Project&) { remember_recent_file(path); });
        }
        canvas_.publish(canvas);
        running = true;
        // A close request goes through the hook to the GTK thread, so the loop
        // ends here only when it was stopped.
        canvas->run();
        canvas_.withdraw(canvas.get());
        canvas->shutdown();
    } catch (const std::exception& error) {
        try {
            const std::string text = dynamic_cast<const std::bad_alloc*>(&error)
                                         ? "There is not enough memory to start the project."
                                         : std::string(error.what());
            if (!running) return fail(text);
            say("Error: " + text);
        } catch (...) {
            say("Error: the drawing window stopped for want of memory");
        }
    } catch (...) {
        say("Error: the drawing window stopped unexpectedly");
    }
}

Result<void> check_project_memory(const CanvasSettings& settings, SDL_Point screen,
                                  std::optional<std::uint64_t> available) {
    if (auto size = check_picture_size(settings.width, settings.height); !size) return size;
    ProjectShape shape;
    shape.width = settings.width;
    shape.height = settings.height;
    shape.grid_mode = settings.grid_mode;
    shape.cell_size = settings.cell_size;
    // Unknown, the screen is taken as large as the picture: no reduced copies at the start.
    shape.screen_width = screen.x > 0 ? screen.x : settings.width;
    shape.screen_height = screen.y > 0 ? screen.y : settings.height;
    shape.undo_budget = UndoHistory::kDefaultBudget;
    const MemoryVerdict verdict = judge_memory(shape, project_memory(shape), available);
    if (verdict.refused) return Error{verdict.message};
    if (!verdict.message.empty()) say("Warning: " + verdict.message);
    return {};
}

CanvasHooks::PassDone Project::recovery_hook() {
    // Made on the canvas thread at its first pass, when the sheet's pixel format is known.
    auto keeper = std::make_shared<std::unique_ptr<RecoveryKeeper>>();
    return [this, keeper, document = recovery_document_](
               const Sheet& sheet, const Damage& damage) -> std::optional<std::chrono::steady_clock::time_point> {
        const CanvasSettings& settings = sheet.settings();
        const int cell = sheet.grid_mode() ? std::max(1, settings.cell_size) : 1;
        if (!*keeper) {
            std::optional<PixelLayout> layout;
            if (!sheet.grid_mode()) {
                const SDL_PixelFormat* format = sheet.surface()->format;
                layout = PixelLayout{format->Rshift, format->Gshift, format->Bshift,
                                     format->Amask ? int(format->Ashift) : -1};
            }
            *keeper =
                std::make_unique<RecoveryKeeper>(*recovery_writer_, recovery_settings(settings, *document), layout);
        }
        RecoveryKeeper& keep = **keeper;
        keep.set_settings(recovery_settings(settings, *document));
        // In grid mode the copy keeps the cells: a pixel rectangle becomes the cells it touches.
        for (const SDL_Rect& r : damage.rects()) {
            const int left = r.x / cell, top = r.y / cell;
            keep.changed(left, top, (r.x + r.w + cell - 1) / cell - left, (r.y + r.h + cell - 1) / cell - top);
        }
        static_assert(sizeof(Cell) == 4, "cells are kept as R G B A");
        if (sheet.grid_mode()) {
            const CellGrid& cells = sheet.cells();
            keep.after_pass(std::chrono::steady_clock::now(), sheet.has_unexported_changes(),
                            reinterpret_cast<const std::uint8_t*>(cells.cells.data()), std::size_t(cells.width) * 4);
        } else {
            SDL_Surface* surface = sheet.surface();
            keep.after_pass(std::chrono::steady_clock::now(), sheet.has_unexported_changes(),
                            static_cast<const std::uint8_t*>(surface->pixels), std::size_t(surface->pitch));
        }
        return keep.next_due();
    };
}

SurfacePtr Project::recovered_picture(const RecoveryCopy& copy) {
    const Plane& plane = copy.plane;
    const Uint32 format = plane.bytes_per_pixel == 4 ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24;
    SurfacePtr kept(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(plane.bytes.data()), plane.width,
                                                       plane.height, plane.bytes_per_pixel * 8, int(plane.row_bytes()),
                                                       format));
    if (!kept) return nullptr;
    // The sheet starts from ARGB8888; in grid mode a picture of one pixel a cell gives the cells.
    return SurfacePtr(SDL_ConvertSurfaceFormat(kept.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}

RecoverySettings recovery_settings(const CanvasSettings& settings, const std::string& document) {
    RecoverySettings kept;
    kept.name = settings.name;
    kept.width = settings.width;
    kept.height = settings.height;
    kept.background = {settings.background.r, settings.background.g, settings.background.b};
    kept.grid_mode = settings.grid_mode;
    kept.cell_size = settings.cell_size;
    kept.grid_colour = {settings.grid_colour.r, settings.grid_colour.g, settings.grid_colour.b};
    kept.transparent = settings.transparent;
    kept.document = document;
    return kept;
}

ProjectParams recovered_parameters(const RecoverySettings& settings) {
    auto real = [](const Colour3& c) { return RealColour{c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, 1}; };
    ProjectParams params;
    params.name = settings.name;
    params.width = std::to_string(settings.width);
    params.height = std::to_string(settings.height);
    params.background = real(settings.background);
    params.grid_mode = settings.grid_mode;
    params.pixel_size = std::to_string(settings.cell_size);
    params.grid = real(settings.grid_colour);
    params.transparent = settings.transparent;
    // Export proposes its folder and name; the pixels come from the copy, not from it.
    params.picture = settings.document;
    return params;
}

Result<void> picture_unchanged(const ProjectParams& params, int width, int height) {
    if (params.picture_width < 1 || params.picture_height < 1) return {};
    if (width == params.picture_width && height == params.picture_height) return {};
    return Error{"The picture " + params.picture + " changed after it was chosen: it is now " +
                 size_text(width, height) + " pixels, not " + size_text(params.picture_width, params.picture_height) +
                 ". Choose it again."};
}

Result<CanvasSettings> convert_parameters(const ProjectParams& params) {
    std::optional<int> width = decimal_value(params.width);
    std::optional<int> height = decimal_value(params.height);
    if (!width || !height) return Error{"The picture size " + params.width + " x " + params.height + " is too large."};
    int cell_size = 1;
    if (params.grid_mode) {
        std::optional<int> size =
            valid_decimal_digits(params.pixel_size) ? decimal_value(params.pixel_size) : std::nullopt;
        if (!size || *size < 1)
            return Error{"The cell size '" + params.pixel_size + "' is not a whole number of at least 1."};
        cell_size = *size;
        // A picture narrower or lower than one cell holds none: nothing would ever paint.
        if (*width >= 1 && *height >= 1 && (cell_size > *width || cell_size > *height))
            return Error{"The cell size " + std::to_string(cell_size) + " is larger than the picture of " +
                         size_text(*width, *height) + " pixels, which would then hold no cell."};
    } else if (valid_decimal_digits(params.pixel_size)) {
        // Freehand mode does not use cells; an unusable size must not stop it.
        cell_size = std::max(1, decimal_value(params.pixel_size).value_or(1));
    }
    auto colour = [](const auto& real) {
        return Rgb{channel_from_real(real.red), channel_from_real(real.green), channel_from_real(real.blue)};
    };
    CanvasSettings settings;
    settings.name = params.name;
    settings.width = *width;
    settings.height = *height;
    settings.background = colour(params.background);
    settings.grid_mode = params.grid_mode;
    settings.cell_size = cell_size;
    settings.grid_colour = colour(params.grid);
    settings.transparent = params.transparent;
    return settings;
}

}  // namespace vorlapad
