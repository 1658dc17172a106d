// The operating system, the configuration folder, resources and child processes.
// Paths and texts are UTF-8 on every platform; the Windows code converts at the
// system boundary.
#pragma once

#include "platform/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlapad {

// "Linux", "Darwin", "Windows", or the kernel's own name (possibly empty).
std::string platform_name();
bool platform_supported(std::string_view platform);
// "Your operating system ({platform}) is not supported! Please use Windows, macOS or Linux."
std::string unsupported_platform_text(std::string_view platform);

struct ConfigPaths {
    std::optional<std::string> config_dir;      // absent when it cannot be formed
    std::optional<std::string> brushDirectory;  // config_dir + "/brushes"
};

// Pure: where the configuration lives for a platform, home folder and APPDATA value.
ConfigPaths config_paths(std::string_view platform, std::string_view home, const std::optional<std::string>& appdata);

// Pure: the folder that keeps recovery copies of unexported work. Linux and
// others: $XDG_STATE_HOME (when absolute) else ~/.local/state, then
// Vorlapad/recovery; macOS beside the configuration; Windows
// %LOCALAPPDATA%\Vorlapad\recovery. Absent when it cannot be formed.
std::optional<std::string> recovery_folder(std::string_view platform, std::string_view home,
                                           const std::optional<std::string>& xdg_state_home,
                                           const std::optional<std::string>& local_appdata);
// The same for this system and its environment.
std::optional<std::string> recovery_folder();

// The user's home folder: $HOME (Windows: %USERPROFILE%), else what the system knows.
std::string home_folder();
std::optional<std::string> environment(const char* name);

// Creates the folder and its parents. Ok(true) when it was created, Ok(false)
// when something already exists at the path.
Result<bool> checkDirectory(const std::string& path);

// The file manager command that shows the configuration folder, argument by argument.
std::vector<std::string> open_config_command(std::string_view platform, const std::string& config_dir);

// Pure: one argument quoted so that the Microsoft C runtime (and
// CommandLineToArgvW) reads it back unchanged.
std::string windows_quote_argument(std::string_view argument);
// Pure: the command line CreateProcessW needs for `argv`. The program name
// follows simpler rules (no escapes), so one holding a double quote is refused.
Result<std::string> windows_command_line(const std::vector<std::string>& argv);

// Runs argv[0] (looked up in PATH) with the other arguments, no shell, and
// waits for it. Ok(exit status), or an error when it could not be started.
Result<int> run_and_wait(const std::vector<std::string>& argv);

// The folder that holds the running executable, when the system says.
std::optional<std::string> executable_folder();

// The folder holding gtk/ and assets/: beside the executable (the build
// tree), else `../share/vorlapad` from it (any installed prefix), else the
// current working directory.
std::string resource_base_for(const std::optional<std::string>& exe_folder, const std::string& working_dir);
std::string resource_base();
std::string get_resource_path(std::string_view relative_path);

// The program's version, from the build's project version ("1.1.0").
std::string_view program_version();

// What ps and /proc/PID/comm show.
void set_process_title(const char* title);

// Hands memory freed inside the allocator back to the system where the C library
// can: a project's picture buffers, freed when it ends, are otherwise kept
// resident for the next one.
void return_freed_memory();
// Large blocks (pictures, their reduced copies, undo steps) get mappings of
// their own from now on, whichever thread asks, so that freeing one returns it
// to the system. Call before any thread starts.
void map_large_blocks_apart();

// Bytes of memory the program could still get without pushing others out:
// Linux's MemAvailable, less than that under an address-space limit (ulimit -v);
// Windows' available physical memory, less than that when the commit limit is
// nearer. Absent when the system does not say.
std::optional<std::uint64_t> available_memory();
// Pure: MemAvailable of a /proc/meminfo text, in bytes.
std::optional<std::uint64_t> meminfo_available(std::string_view meminfo);

}  // namespace vorlapad
