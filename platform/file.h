// An open C stream that closes itself; the one file handle type of the program.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace vorlapad {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// fopen with a path that may hold any characters, on every platform; `mode`
// as fopen's ("rb", or "wbx" to fail on anything already at that name).
// Null on failure, with errno set.
inline FilePtr open_file(const std::filesystem::path& file, const char* mode) {
#ifdef _WIN32
    const std::string narrow(mode);
    return FilePtr(_wfopen(file.c_str(), std::wstring(narrow.begin(), narrow.end()).c_str()));
#else
    return FilePtr(std::fopen(file.c_str(), mode));
#endif
}

}  // namespace vorlapad
