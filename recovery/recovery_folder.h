// The folder of recovery copies, shared by every running program. Each
// program holds the lock of its own id (<id>.lock) open while it runs, so
// that a copy whose lock can be taken is one whose program is gone, and a
// program that takes it holds it while it offers, reads or removes the copy:
// two programs never take each other's copy, nor both the same left one.
#pragma once

#include "platform/file_lock.h"
#include "platform/result.h"
#include "recovery/recovery_copy.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vorlapad {

// A copy left by a program that is gone, locked for this one while it lives.
// Dropping it (the person's "Later") lets the lock go and keeps the files.
class LeftCopy {
public:
    const std::string& id() const { return id_; }
    const std::string& base_path() const { return base_path_; }
    const std::string& changes_path() const { return changes_path_; }

    Result<RecoveryCopy> read() const { return read_recovery_copy(base_path_, changes_path_); }
    // The files and the lock go.
    void discard();
    // A copy that was refused: its files are renamed with ".refused" (to be
    // looked at, never offered again) and the lock goes.
    void move_aside();

private:
    friend class RecoveryFolder;
    LeftCopy(std::string id, std::string base, std::string changes, FileLock lock)
        : id_(std::move(id)), base_path_(std::move(base)), changes_path_(std::move(changes)), lock_(std::move(lock)) {}

    std::string id_, base_path_, changes_path_;
    FileLock lock_;
};

class RecoveryFolder {
public:
    // Copies of programs that are gone kept at most, and refused files; the oldest go first.
    static constexpr std::size_t kMaxLeftCopies = 3;
    static constexpr std::size_t kMaxRefused = 3;

    // Makes the folder (only the user may enter it) and takes a new id's lock.
    static Result<std::unique_ptr<RecoveryFolder>> open(const std::string& folder);

    const std::string& folder() const { return folder_; }
    // This program's own copy.
    const std::string& id() const { return id_; }
    std::string base_path() const;
    std::string changes_path() const;

    // The copies of programs that are gone, newest first, each locked for this
    // program; beyond kMaxLeftCopies the oldest are removed. Copies of running
    // programs and this program's own are never among them.
    std::vector<LeftCopy> left_copies();

    // The lock file goes; this program's copy, if any is left, is then a left copy.
    ~RecoveryFolder();
    RecoveryFolder(const RecoveryFolder&) = delete;
    RecoveryFolder& operator=(const RecoveryFolder&) = delete;

private:
    RecoveryFolder(std::string folder, std::string id, FileLock own)
        : folder_(std::move(folder)), id_(std::move(id)), own_(std::move(own)) {}
    void prune_refused();

    std::string folder_;
    std::string id_;
    FileLock own_;
};

}  // namespace vorlapad
