// A lock on a file that one holder at a time has, across processes, for as
// long as the object lives. The system drops it when the holder ends however
// it ends (a kill, a crash), so a lock that can be taken names a program gone.
#pragma once

#include "platform/result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorlapad {

class FileLock {
public:
    // Makes the file if it is missing and takes its lock without waiting.
    // Ok(lock), Ok(absent) when another holder has it (or the file went
    // meanwhile), an error when the file cannot be opened (a link, a folder, no
    // permission).
    static Result<std::optional<FileLock>> try_take(const std::string& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    const std::string& path() const { return path_; }
    // Removes the file while the lock is still held, then lets it go.
    void remove();

private:
    FileLock(std::string path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
    void release();

    std::string path_;
    std::intptr_t handle_ = -1;  // a descriptor, or a Windows HANDLE
};

}  // namespace vorlapad
