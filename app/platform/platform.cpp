/*
 * Answers what depends on the operating system: where settings and resources lie, and which
 * command shows a folder. The functions for settings paths and for that command take the
 * platform's name as an argument instead of asking the host, so each result can be computed on any
 * system. The rest act on the running system, and report failure through a Result, an empty value
 * or a fallback.
 */
#include "app/platform/platform.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace vorlapad {

namespace fs = std::filesystem;

std::string platform_name() {
#if defined(_WIN32)
    return "Windows";
#else
    utsname name{};
    // An empty name matches nothing in platform_supported(), so a failure here counts as
    // unsupported.
    if (uname(&name) != 0) return "";
    return name.sysname;
#endif
}

bool platform_supported(std::string_view platform) {
    return platform == "Linux" || platform == "Darwin" || platform == "Windows";
}

std::string unsupported_platform_text(std::string_view platform) {
    return "Your operating system (" + std::string(platform) +
           ") is not supported! Please use Windows, macOS or Linux.";
}

namespace {

// Windows paths are computed on any host, so this drops the last component
// by hand rather than with the host's path rules.
std::string windows_parent(std::string path) {
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    auto cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return "";
    return path.substr(0, cut);
}

// Backslashes only, without "." parts or doubled separators.
std::string windows_normal(const std::string& path) {
    std::string normal;
    std::size_t start = 0;
    // Start passes the size only after the last part, so an empty path or a trailing separator
    // costs one round with an empty part, which is dropped.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            // "C:\a\..\b/c" becomes "C:\b\c". The first part has no separator before it, so a
            // drive survives any number of "..".
            auto cut = normal.find_last_of('\\');
            if (cut != std::string::npos && cut > 0) normal.erase(cut);
        } else if (!part.empty() && part != ".") {
            if (!normal.empty()) normal += '\\';
            normal += part;
        }
        start = end + 1;
    }
    return normal;
}

}  // namespace

ConfigPaths config_paths(std::string_view platform, std::string_view home, const std::optional<std::string>& appdata) {
    ConfigPaths paths;
    if (platform == "Windows") {
        // Windows has no fallback: without APPDATA the paths go back unfilled.
        if (!appdata || appdata->empty()) return paths;
        std::string parent = windows_parent(*appdata);
        // APPDATA "C:\Users\me\AppData\Roaming" gives "C:\Users\me\AppData\Local\Vorlapad".
        paths.config_dir = (parent.empty() ? std::string() : parent + "\\") + "Local\\Vorlapad";
    } else if (platform == "Darwin") {
        paths.config_dir = (fs::path(home) / "Library/Application Support/Vorlapad").string();
    } else {
        paths.config_dir = (fs::path(home) / ".config/Vorlapad").string();
    }
    paths.brushDirectory = *paths.config_dir + "/brushes";
    return paths;
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string home_folder() {
    // An empty HOME counts as unset; the password entry comes next, then the root.
    if (auto home = environment("HOME"); home && !home->empty()) return *home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

Result<bool> checkDirectory(const std::string& path) {
    std::error_code error;
    // False means the name was already taken, by whatever kind of entry. The link itself is looked
    // at, so one whose target is gone counts too.
    if (fs::exists(fs::symlink_status(path, error))) return false;
    if (fs::create_directories(path, error); error) {
        return Error{"Could not create '" + path + "': " + error.message()};
    }
    return true;
}

std::vector<std::string> open_config_command(std::string_view platform, const std::string& config_dir) {
    if (platform == "Windows") {
        return {"explorer", "/select,", windows_normal(config_dir)};
    }
    if (platform == "Darwin") return {"open", "-R", config_dir};
    return {"xdg-open", config_dir};
}

Result<int> run_and_wait(const std::vector<std::string>& argv) {
    if (argv.empty()) return Error{"no command"};
    std::vector<char*> args;
    // The pointers borrow from argv, which outlives the call; posix_spawnp() does not write
    // through them.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    // The error number is the return value here, not errno.
    if (int error = posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ); error != 0) {
        return Error{"could not start " + argv[0] + ": " + std::strerror(error)};
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        // A signal may interrupt the wait; giving up then would leave the child unreaped.
        if (errno != EINTR) return Error{std::string("waiting for ") + argv[0] + ": " + std::strerror(errno)};
    }
    // A child ended by a signal has no exit status, so -1 stands apart from 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string resource_base() {
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    // The setup file marks the right folder: beside the executable first, then the built-in data
    // folder, else the working directory.
    if (!error && fs::exists(exe.parent_path() / "gtk/setup.xml", error)) return exe.parent_path().string();
    if (fs::exists(fs::path(VORLAPAD_DATA_DIR) / "gtk/setup.xml", error)) return VORLAPAD_DATA_DIR;
    return fs::current_path(error).string();
}

std::string get_resource_path(std::string_view relative_path) {
    // Found once, at the first call, so a later change of working directory does not move the
    // resources.
    static const std::string base = resource_base();
    return (fs::path(base) / relative_path).string();
}

std::string_view program_version() { return VORLAPAD_VERSION; }

// Linux names the calling thread and keeps at most 15 bytes.
void set_process_title(const char* title) { prctl(PR_SET_NAME, title, 0, 0, 0); }

}  // namespace vorlapad
