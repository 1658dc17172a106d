/*
 * Takes an exclusive lock on a file without waiting, once through the Windows API and once through
 * POSIX flock, and keeps it for as long as the handle stays open. try_take opens or creates the
 * file, locks it and wraps the handle in a FileLock; closing that handle in release() is what
 * gives the lock up. A handle_ of -1 means nothing is held, so a moved-from object has nothing to
 * close.
 */
#include "platform/file_lock.h"

#include <cerrno>
#include <cstring>
#include <utility>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vorlapad {

#ifdef _WIN32

namespace {

// Empty text returns early because MultiByteToWideChar fails on a length of zero. The first call
// only measures; with an explicit length, no terminator is counted.
std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

}  // namespace

Result<std::optional<FileLock>> FileLock::try_take(const std::string& path) {
    // A reparse point (a link) is opened as itself, never followed.
    HANDLE handle = CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Error{"Cannot open the lock " + path + ": error " + std::to_string(GetLastError())};
    OVERLAPPED whole{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        // Read before CloseHandle, which may overwrite the last error.
        const DWORD error = GetLastError();
        CloseHandle(handle);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return std::optional<FileLock>();
        return Error{"Cannot lock " + path + ": error " + std::to_string(error)};
    }
    return std::optional<FileLock>(FileLock(path, reinterpret_cast<std::intptr_t>(handle)));
}

void FileLock::release() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

void FileLock::remove() {
    if (handle_ == -1) return;
    // Opened with FILE_SHARE_DELETE: the name goes now, the file with the last handle.
    DeleteFileW(widen(path_).c_str());
    release();
}

#else

Result<std::optional<FileLock>> FileLock::try_take(const std::string& path) {
    // O_CLOEXEC matters for the lock itself: a child program that inherited the descriptor would
    // keep the lock held after release().
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return Error{"Cannot open the lock " + path + ": " + std::strerror(errno)};
    // From here the object owns the descriptor, so every early return below closes it.
    FileLock lock(path, fd);
    struct stat held {};
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) return Error{"The lock " + path + " is not a regular file"};
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return std::optional<FileLock>();
        return Error{"Cannot lock " + path + ": " + std::strerror(errno)};
    }
    // The holder before us may have removed the file between our open and our
    // lock: then what we hold is no longer the file at this name.
    struct stat named {};
    // Example: we open the file, its holder unlinks and releases it, and we lock the nameless
    // file. Another process could then create and lock a new file at this path, so both would seem
    // to hold it.
    if (lstat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino || named.st_dev != held.st_dev)
        return std::optional<FileLock>();
    return std::optional<FileLock>(std::move(lock));
}

void FileLock::release() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

void FileLock::remove() {
    if (handle_ == -1) return;
    ::unlink(path_.c_str());
    // Unlinking comes first: after a release another process could lock this file and then lose
    // its name to us.
    release();
}

#endif

FileLock::FileLock(FileLock&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // Gives up the lock held so far; overwriting handle_ first would leave it open with no
        // owner.
        release();
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

FileLock::~FileLock() { release(); }

}  // namespace vorlapad
