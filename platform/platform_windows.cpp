// Windows: UTF-16 at the system boundary, UTF-8 everywhere else.
#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace vorlapad {

namespace {

// Serves the platform interface through the wide-character system calls, with texts converted on
// the way in and out. Each conversion runs twice: the first call, given no buffer, returns the
// length, and the second fills a string of that size. Empty text returns early because the system
// calls treat a zero length as an error. A child process goes from quoted command line to wide
// text to CreateProcessW, and its handles are then closed on every way out; failures carry the
// system's own message.
std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// The system allocates the text and stores its address through the cast pointer, so LocalFree must
// release it. If no message exists, the length is 0, the pointer stays null and code 5 reads
// "error 5".
std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length ? narrow(std::wstring_view(text, length)) : "error " + std::to_string(code);
    LocalFree(text);
    // System messages end in a line break, which would split the sentence the message is put into.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

// Owns one kernel handle and closes it once; copying is deleted because two owners would close the
// same handle twice. Null means nothing to close.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace

std::string platform_name() { return "Windows"; }

std::optional<std::string> environment(const char* name) {
    const wchar_t* value = _wgetenv(widen(name).c_str());
    if (!value) return std::nullopt;
    return narrow(value);
}

std::string home_folder() {
    if (auto profile = environment("USERPROFILE"); profile && !profile->empty()) return *profile;
    auto drive = environment("HOMEDRIVE");
    auto path = environment("HOMEPATH");
    // The two parts join without a separator: "C:" and "\Users\me" give "C:\Users\me".
    if (drive && path) return *drive + *path;
    return "C:\\";
}

Result<int> run_and_wait(const std::vector<std::string>& argv) {
    auto line = windows_command_line(argv);
    if (!line) return Error{line.error()};
    std::wstring command = widen(*line);  // CreateProcessW may write into it
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No application name: the system looks argv[0] up in PATH, as posix_spawnp does.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return Error{"could not start " + argv[0] + ": " + system_message(GetLastError())};
    }
    // Both handles are owned before the wait, so that each return below closes them. Closing them
    // does not end the child.
    Handle child(process.hProcess);
    Handle thread(process.hThread);
    if (WaitForSingleObject(child.get(), INFINITE) != WAIT_OBJECT_0) {
        return Error{"waiting for " + argv[0] + ": " + system_message(GetLastError())};
    }
    DWORD status = 0;
    if (!GetExitCodeProcess(child.get(), &status)) return -1;
    // Exit codes are unsigned 32-bit values, so large ones turn negative: 0xC0000005, an access
    // violation, becomes -1073741819.
    return static_cast<int>(status);
}

std::optional<std::string> executable_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A buffer that is too small gets a cut path and a length equal to its size, so only a
        // shorter length proves the path is whole. The size doubles from 260 up to 33280, the last
        // one tried.
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768) return std::nullopt;  // longer than any Windows path
        path.resize(path.size() * 2);
    }
    const auto cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return std::nullopt;
    return narrow(std::wstring_view(path).substr(0, cut));
}

// The task manager shows the executable's name; there is no title to set.
void set_process_title(const char*) {}

void return_freed_memory() {}

void map_large_blocks_apart() {}

std::optional<std::uint64_t> available_memory() {
    MEMORYSTATUSEX status{};
    // The system checks this size field and fails the call if it is not set first.
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    // Past the commit limit an allocation fails outright, whatever is free.
    return (std::min<std::uint64_t>)(status.ullAvailPhys, status.ullAvailPageFile);
}

}  // namespace vorlapad
