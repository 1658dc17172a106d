/*
 * Works out the folders, command lines and resource paths that differ between Windows, macOS and
 * Linux, and reads the available memory out of meminfo text. Most functions take the platform name
 * and environment values as arguments and build paths as plain strings, so the answer for one
 * system can be computed on another. The overloads without arguments feed them the running
 * system's values. Strings are UTF-8 throughout and pass through to_path and to_utf8 wherever the
 * filesystem library is used.
 */
#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace vorlapad {

namespace fs = std::filesystem;

namespace {

// Our strings are UTF-8; a plain std::string would be read in the ANSI code
// page on Windows.
fs::path to_path(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string to_utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Windows paths are computed on any host, so this drops the last component
// by hand rather than with the host's path rules.
std::string windows_parent(std::string path) {
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    auto cut = path.find_last_of("\\/");
    // A path without a separator has no parent and gives an empty string; "C:\a\b\" gives "C:\a".
    if (cut == std::string::npos) return "";
    return path.substr(0, cut);
}

// Backslashes only, without "." parts or doubled separators.
std::string windows_normal(const std::string& path) {
    std::string normal;
    std::size_t start = 0;
    // A trailing separator leaves one last empty part, which is skipped; the loop ends once start
    // passes size().
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        // Drops the part before it, so "C:\a\..\b" becomes "C:\b". The first part stays, having no
        // separator before it: "C:\.." gives "C:".
        if (part == "..") {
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

bool platform_supported(std::string_view platform) {
    return platform == "Linux" || platform == "Darwin" || platform == "Windows";
}

std::string unsupported_platform_text(std::string_view platform) {
    return "Your operating system (" + std::string(platform) +
           ") is not supported! Please use Windows, macOS or Linux.";
}

ConfigPaths config_paths(std::string_view platform, std::string_view home, const std::optional<std::string>& appdata) {
    ConfigPaths paths;
    if (platform == "Windows") {
        // Without a usable value both paths stay unset, so callers must check them before use.
        if (!appdata || appdata->empty()) return paths;
        std::string parent = windows_parent(*appdata);
        // Local is reached as a sibling of the given folder: "C:\U\AppData\Roaming" leads to
        // "C:\U\AppData\Local\Vorlapad".
        paths.config_dir = (parent.empty() ? std::string() : parent + "\\") + "Local\\Vorlapad";
    } else {
        // Joined by hand: the host's path rules must not decide a Linux or macOS path.
        std::string base(home);
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        // A home of "/" keeps its single slash and gets no second one. An empty home gets none
        // either, which leaves a relative path.
        if (!base.empty() && base.back() != '/') base += '/';
        paths.config_dir = base + (platform == "Darwin" ? "Library/Application Support/Vorlapad" : ".config/Vorlapad");
    }
    // Reading config_dir is valid here because both branches have set it; the one case that does
    // not has already returned.
    paths.brushDirectory = *paths.config_dir + "/brushes";
    return paths;
}

std::optional<std::string> recovery_folder(std::string_view platform, std::string_view home,
                                           const std::optional<std::string>& xdg_state_home,
                                           const std::optional<std::string>& local_appdata) {
    if (platform == "Windows") {
        if (!local_appdata || local_appdata->empty()) return std::nullopt;
        // Separators are trimmed only down to three characters, so the root "C:\" keeps its own
        // and gives "C:\Vorlapad\recovery".
        std::string base = *local_appdata;
        while (base.size() > 3 && (base.back() == '\\' || base.back() == '/')) base.pop_back();
        if (base.back() != '\\' && base.back() != '/') base += '\\';
        return base + "Vorlapad\\recovery";
    }
    // Joined by hand, as above. A relative $XDG_STATE_HOME is invalid and ignored, as the
    // base directory rules say: it would follow the working directory.
    auto joined = [](std::string base, std::string_view rest) -> std::optional<std::string> {
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        // Unlike config_paths, an empty base gives no folder at all rather than a relative one.
        if (base.empty()) return std::nullopt;
        if (base.back() != '/') base += '/';
        return base + std::string(rest);
    };
    if (platform == "Darwin") return joined(std::string(home), "Library/Application Support/Vorlapad/recovery");
    if (xdg_state_home && !xdg_state_home->empty() && xdg_state_home->front() == '/')
        return joined(*xdg_state_home, "Vorlapad/recovery");
    return joined(std::string(home), ".local/state/Vorlapad/recovery");
}

std::optional<std::string> recovery_folder() {
    return recovery_folder(platform_name(), home_folder(), environment("XDG_STATE_HOME"), environment("LOCALAPPDATA"));
}

// True means the folder was made now, false that something already had the name. The link itself
// is looked at, so a link whose target is gone counts as present and nothing is created through
// it.
Result<bool> checkDirectory(const std::string& path) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(to_path(path), error))) return false;
    if (fs::create_directories(to_path(path), error); error) {
        return Error{"Could not create '" + path + "': " + error.message()};
    }
    return true;
}

std::vector<std::string> open_config_command(std::string_view platform, const std::string& config_dir) {
    if (platform == "Windows") {
        // Explorer wants backslashes after /select, while config_dir may mix both kinds. This and
        // "open -R" show the folder selected in its parent; xdg-open opens the folder itself.
        return {"explorer", "/select,", windows_normal(config_dir)};
    }
    if (platform == "Darwin") return {"open", "-R", config_dir};
    return {"xdg-open", config_dir};
}

std::string windows_quote_argument(std::string_view argument) {
    // An empty argument must be quoted too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    // Backslashes are literal unless a run of them ends at a double quote,
    // where each one must be doubled; the closing quote counts too.
    std::string quoted = "\"";
    // Length of the current run of backslashes, held back until the next character shows whether
    // they need doubling.
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Twice the run, plus one to escape the quote itself: one backslash before a quote
            // comes out as three, then the quote.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

Result<std::string> windows_command_line(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return Error{"no command"};
    // The program name has no escape for a quote, so such a name could not be written.
    if (argv[0].find('"') != std::string::npos) return Error{"a program name cannot hold a double quote"};
    // The program name ends at the first blank unless quoted, and a backslash
    // in it is always literal.
    std::string line = argv[0].find_first_of(" \t") == std::string::npos ? argv[0] : "\"" + argv[0] + "\"";
    // appended piece by piece: GCC 12 warns falsely (-Wrestrict) of " " + a temporary
    for (std::size_t i = 1; i < argv.size(); ++i) (line += ' ') += windows_quote_argument(argv[i]);
    return line;
}

std::string resource_base_for(const std::optional<std::string>& exe_folder, const std::string& working_dir) {
    std::error_code error;
    if (exe_folder) {
        const fs::path exe = to_path(*exe_folder);
        // The folder of the program is tried first, then an installed layout: /usr/bin leads to
        // /usr/share/vorlapad once normalised. A candidate counts only if it holds gtk/setup.xml;
        // the working directory is returned unchecked when neither does.
        for (const fs::path& base : {exe, exe / ".." / "share" / "vorlapad"}) {
            if (fs::exists(base / "gtk" / "setup.xml", error)) return to_utf8(base.lexically_normal());
        }
    }
    return working_dir;
}

std::string resource_base() {
    std::error_code error;
    return resource_base_for(executable_folder(), to_utf8(fs::current_path(error)));
}

std::string get_resource_path(std::string_view relative_path) {
    // Worked out once, at the first call, so a later change of working directory does not move the
    // resources. An absolute relative_path would replace the base in the join below.
    static const std::string base = resource_base();
    return to_utf8(to_path(base) / to_path(relative_path));
}

std::string_view program_version() { return VORLAPAD_VERSION; }

// Returns bytes from the first line that starts with the key: "MemAvailable: 2048 kB" gives
// 2097152. A missing key, no digits or any other ending gives no value rather than a guess.
std::optional<std::uint64_t> meminfo_available(std::string_view meminfo) {
    constexpr std::string_view key = "MemAvailable:";
    for (std::size_t at = 0; at < meminfo.size();) {
        // find returns npos on a last line without a newline; min turns that into the end of the
        // text.
        const std::size_t end = std::min(meminfo.find('\n', at), meminfo.size());
        std::string_view line = meminfo.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, key.size()) != key) continue;
        line.remove_prefix(key.size());
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        std::uint64_t kib = 0;
        std::size_t digits = 0;
        for (; digits < line.size() && line[digits] >= '0' && line[digits] <= '9'; ++digits) {
            if (kib > (UINT64_MAX >> 10) / 10) return std::nullopt;
            kib = kib * 10 + std::uint64_t(line[digits] - '0');
        }
        if (digits == 0 || line.substr(digits) != " kB") return std::nullopt;
        return kib << 10;
    }
    return std::nullopt;
}

}  // namespace vorlapad
