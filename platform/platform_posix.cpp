// Linux and macOS.
#include "platform/platform.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#include <pthread.h>
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

// Answers questions about the running system from the environment, the password database, /proc
// and macOS's own calls, and starts child processes without a shell. A lookup that fails yields an
// empty string, an absent optional or a fallback, while a child that cannot be started or waited
// for is reported as an Error. No state is kept here between calls. Features tied to glibc, Linux
// or macOS compile to nothing, or to an absent answer, elsewhere.
extern char** environ;

namespace vorlapad {

namespace fs = std::filesystem;

std::string platform_name() {
    utsname name{};
    if (uname(&name) != 0) return "";
    return name.sysname;
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string home_folder() {
    // An empty HOME counts as unset, so the password entry of the real user id is tried next.
    if (auto home = environment("HOME"); home && !home->empty()) return *home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

Result<int> run_and_wait(const std::vector<std::string>& argv) {
    if (argv.empty()) return Error{"no command"};
    std::vector<char*> args;
    // These pointers borrow argv's strings, which must outlive the spawn; the list has to end in a
    // null pointer.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp returns its error number instead of setting errno, unlike waitpid below.
    if (int error = posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ); error != 0) {
        return Error{"could not start " + argv[0] + ": " + std::strerror(error)};
    }
    int status = 0;
    // A handled signal interrupts the wait with EINTR; giving up then would leave the child
    // unreaped.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return Error{std::string("waiting for ") + argv[0] + ": " + std::strerror(errno)};
    }
    // A child that exits with 3 gives 3; one killed by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::string> executable_folder() {
    std::error_code error;
#if defined(__APPLE__)
    std::uint32_t size = 0;
    // With no room offered, this call only stores the needed size, terminator included; the resize
    // below drops the trailing nulls.
    _NSGetExecutablePath(nullptr, &size);
    std::string path(size, '\0');
    if (_NSGetExecutablePath(path.data(), &size) != 0) return std::nullopt;
    path.resize(std::strlen(path.c_str()));
    fs::path exe = fs::canonical(path, error);
#else
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
#endif
    if (error || exe.empty()) return std::nullopt;
    return exe.parent_path().string();
}

void set_process_title(const char* title) {
#if defined(__linux__)
    // The kernel keeps 15 bytes of the title and names the calling thread only.
    prctl(PR_SET_NAME, title, 0, 0, 0);
#elif defined(__APPLE__)
    pthread_setname_np(title);
#else
    (void)title;
#endif
}

void return_freed_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// glibc raises its mapping threshold as large blocks are freed, after which a
// thread's arena serves them, and the top of a thread's arena is never trimmed:
// each 4096 × 4096 project left 21 MiB resident. A fixed threshold stays put.
void map_large_blocks_apart() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

std::optional<std::uint64_t> available_memory() {
    std::optional<std::uint64_t> available;
#if defined(__linux__)
    std::ifstream file("/proc/meminfo");
    std::stringstream text;
    text << file.rdbuf();
    available = meminfo_available(text.str());
    // Under ulimit -v an allocation fails long before the machine runs short.
    rlimit limit{};
    // An unlimited address space leaves the machine-wide figure as it is.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        std::ifstream status("/proc/self/status");
        std::uint64_t used_kib = 0;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) used_kib = std::strtoull(line.c_str() + 7, nullptr, 10);
        const std::uint64_t cap = limit.rlim_cur, used = used_kib << 10;
        // With a cap of 1,000,000 KiB and VmSize at 300,000 kB, 700,000 KiB remain. Usage above
        // the cap gives 0, since the unsigned subtraction would wrap to a huge number.
        const std::uint64_t headroom = cap > used ? cap - used : 0;
        // When meminfo gave no figure, the headroom alone is the answer.
        available = available ? std::min(*available, headroom) : headroom;
    }
#endif
    return available;
}

}  // namespace vorlapad
