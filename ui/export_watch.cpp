/*
 * Holds one record of the current export, guarded by a mutex, so that either the panel or the
 * exiting program says how it ended. The stage runs from copying through writing to ended. Whoever
 * takes or says the line sets it back to none, which keeps the other from repeating it.
 */
#include "ui/export_watch.h"

#include "platform/output.h"
#include "ui/export.h"

#include <condition_variable>
#include <mutex>

namespace vorlapad {

namespace {

enum class Stage { none, copying, writing, ended };

struct Watch {
    std::mutex mutex;
    std::condition_variable ended;
    Stage stage = Stage::none;
    std::string path;
    std::string line;
};

Watch& watch() {
    // Never destroyed: the last moments may come while statics are torn down.
    static Watch* const only = new Watch;
    return *only;
}

}  // namespace

void export_asked(const std::string& path) {
    Watch& w = watch();
    std::lock_guard lock(w.mutex);
    w.stage = Stage::copying;
    w.path = path;
    w.line.clear();
}

void export_writing() {
    Watch& w = watch();
    std::lock_guard lock(w.mutex);
    w.stage = Stage::writing;
}

void export_ended(std::string line) {
    Watch& w = watch();
    {
        std::lock_guard lock(w.mutex);
        w.stage = Stage::ended;
        w.line = std::move(line);
    }
    // Notified after the lock is released, so the woken waiter need not block on the mutex again.
    w.ended.notify_all();
}

std::optional<std::string> take_export_line() {
    Watch& w = watch();
    std::lock_guard lock(w.mutex);
    if (w.stage != Stage::ended) return std::nullopt;
    w.stage = Stage::none;
    return std::move(w.line);
}

void finish_export_at_exit(std::chrono::milliseconds limit) {
    Watch& w = watch();
    std::unique_lock lock(w.mutex);
    // Only the writing stage waits; while copying, the condition already holds and the error
    // follows at once. After a timeout the stage is still writing.
    w.ended.wait_for(lock, limit, [&w] { return w.stage != Stage::writing; });
    switch (w.stage) {
        case Stage::none:
            return;
        case Stage::copying:
            say("Error: " + export_failure(w.path, "the display was lost before the picture was copied"));
            break;
        case Stage::writing:
            say("Error: " + export_failure(w.path, "the display was lost, and the file was not written in time"));
            break;
        case Stage::ended:
            say(w.line);
            break;
    }
    // Still under the lock: a take_export_line() that waited meanwhile finds nothing to say.
    w.stage = Stage::none;
}

}  // namespace vorlapad
