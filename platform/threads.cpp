#include "platform/threads.h"

#include <cstdio>
#include <cstdlib>

namespace vorlapad {

namespace {

// Static initialisation runs on the main thread, before any other starts.
const std::thread::id main_thread = std::this_thread::get_id();

}  // namespace

bool on_gtk_thread() { return std::this_thread::get_id() == main_thread; }

void wrong_thread(const char* expected, const char* file, int line, const char* function) noexcept {
    std::fprintf(stderr, "Error: %s:%d: %s must run on %s\n", file, line, function, expected);
    std::fflush(stderr);
    std::abort();
}

}  // namespace vorlapad
