#include "platform/threads.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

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

void run_behind_the_person() noexcept {
#if defined(_WIN32)
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(__linux__)
    // Linux keeps a nice value per thread: the id, not 0, which POSIX would
    // read as the whole process.
    const auto self = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && now < 19) setpriority(PRIO_PROCESS, self, std::min(now + 10, 19));
#endif
}

}  // namespace vorlapad
