// The export under way, for the program's last moments: when the display is
// lost the panel can no longer say how an export ended, so the program waits
// here for it and says it before it ends.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vorlapad {

// GTK thread: an export to `path` was asked for; its picture is being copied.
void export_asked(const std::string& path);
// The worker begins writing (the copy arrived).
void export_writing();
// The worker is done: the line that says how it ended, kept until said.
void export_ended(std::string line);
// GTK thread: the line of the export that ended, unless it was said already
// (the display was lost first); the export is no longer under way.
std::optional<std::string> take_export_line();
// Any thread, once the display is lost: waits up to `limit` for an export
// being written to end, then says its line; an export still being copied
// never will be, and that is said instead.
void finish_export_at_exit(std::chrono::milliseconds limit);

}  // namespace vorlapad
