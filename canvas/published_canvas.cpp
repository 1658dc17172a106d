#include "canvas/published_canvas.h"

namespace vorlapad {

void PublishedCanvas::publish(std::shared_ptr<Canvas> canvas) {
    std::lock_guard lock(mutex_);
    if (!running_ && canvas) canvas->stop();
    canvas_ = std::move(canvas);
}

void PublishedCanvas::withdraw(const Canvas* canvas) {
    std::lock_guard lock(mutex_);
    if (canvas_.get() == canvas) canvas_.reset();
}

void PublishedCanvas::stop() {
    std::lock_guard lock(mutex_);
    running_ = false;
    if (canvas_) canvas_->stop();
}

std::shared_ptr<Canvas> PublishedCanvas::current() const {
    std::lock_guard lock(mutex_);
    return canvas_;
}

bool PublishedCanvas::set_pen_colour(Rgb colour) {
    auto canvas = current();
    if (!canvas) return false;
    canvas->with_sheet([&](Sheet& sheet) { sheet.set_pen_colour(colour); });
    return true;
}

bool PublishedCanvas::set_pen_size(int size) {
    auto canvas = current();
    if (!canvas) return false;
    canvas->with_sheet([&](Sheet& sheet) { sheet.set_pen_size(size); });
    return true;
}

bool PublishedCanvas::set_pentexture(const std::string& key) {
    auto canvas = current();
    if (!canvas) return false;
    canvas->with_sheet([&](Sheet& sheet) { sheet.set_pentexture(key); });
    return true;
}

std::optional<bool> PublishedCanvas::toggle_grid() {
    auto canvas = current();
    if (!canvas) return std::nullopt;
    return canvas->with_sheet([](Sheet& sheet) { return sheet.toggle_grid(); });
}

bool PublishedCanvas::clear() {
    auto canvas = current();
    if (!canvas) return false;
    canvas->with_sheet([](Sheet& sheet) { sheet.clear(); });
    return true;
}

bool PublishedCanvas::undo() {
    auto canvas = current();
    return canvas && canvas->with_sheet([](Sheet& sheet) { return sheet.undo().has_value(); });
}

bool PublishedCanvas::redo() {
    auto canvas = current();
    return canvas && canvas->with_sheet([](Sheet& sheet) { return sheet.redo().has_value(); });
}

std::optional<Picture> PublishedCanvas::copy_picture() const {
    auto canvas = current();
    if (!canvas) return std::nullopt;
    return canvas->read_sheet([](const Sheet& sheet) { return sheet.copy(); });
}

std::optional<bool> PublishedCanvas::has_unexported_changes() const {
    auto canvas = current();
    if (!canvas) return std::nullopt;
    return canvas->read_sheet([](const Sheet& sheet) { return sheet.has_unexported_changes(); });
}

bool PublishedCanvas::mark_exported(std::uint64_t generation) {
    auto canvas = current();
    if (!canvas) return false;
    canvas->with_sheet([&](Sheet& sheet) { sheet.set_exported(generation); });
    return true;
}

std::optional<std::string> PublishedCanvas::project_name() const {
    auto canvas = current();
    if (!canvas) return std::nullopt;
    return canvas->read_sheet([](const Sheet& sheet) { return sheet.settings().name; });
}

bool PublishedCanvas::set_tool(Sheet::Tool tool) {
    auto canvas = current();
    if (!canvas) return false;
    canvas->with_sheet([&](Sheet& sheet) { sheet.set_tool(tool); });
    return true;
}

}  // namespace vorlapad
