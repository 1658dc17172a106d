/*
 * Finds the recovery copies that ended programs left in a shared folder, with file locks deciding
 * whose each copy is. Opening the folder picks a fresh id and holds its lock until the object
 * goes; the program's own files are named after that id. left_copies() gathers ids from the file
 * names, takes each lock that is free and hands the copies on still locked, so the caller can
 * read, discard or put aside one while no other program does the same.
 */
#include "recovery/recovery_folder.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <system_error>

namespace vorlapad {

namespace fs = std::filesystem;

namespace {

// The endings by which left_copies() finds an id, temporary files included, so one stray file is
// enough. Names are matched by their end: "abc.base.tmp" matches ".base.tmp" but not ".base".
constexpr const char* kExtensions[] = {".base", ".changes", ".lock", ".base.tmp", ".changes.tmp", ".base.spill"};

std::string joined(const std::string& folder, const std::string& id, const char* extension) {
    return (fs::path(folder) / (id + extension)).string();
}

// Ids are the program's own making: letters and digits, so that no name read
// from the folder can reach outside it.
bool valid_id(const std::string& id) {
    return !id.empty() && id.size() <= 64 &&
           std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

std::string new_id() {
    std::random_device random;
    std::uniform_int_distribution<std::uint64_t> any;
    // Two 64-bit numbers of 16 hex digits each make 32 characters, plus the closing zero. Such an
    // id passes valid_id().
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(any(random)),
                  static_cast<unsigned long long>(any(random)));
    return text;
}

fs::file_time_type modified(const std::string& path) {
    std::error_code error;
    // A file whose time cannot be read counts as the oldest possible, so a copy without changes is
    // dated by its base alone.
    const auto time = fs::last_write_time(fs::path(path), error);
    return error ? fs::file_time_type::min() : time;
}

}  // namespace

void LeftCopy::discard() {
    // The lock goes last, so that no other program takes the id while its files are being removed.
    // A file that is not there is no error here.
    std::error_code ignored;
    // Temporary files too: a program killed while writing leaves them.
    for (const std::string& path :
         {changes_path_, base_path_, changes_path_ + ".tmp", base_path_ + ".tmp", base_path_ + ".spill"})
        fs::remove(fs::path(path), ignored);
    lock_.remove();
}

void LeftCopy::move_aside() {
    std::error_code ignored;
    for (const std::string& path : {base_path_, changes_path_}) {
        // The link itself is looked at, not its target, so a dangling link is moved too. The new
        // name, such as "abc.base.refused", ends in none of kExtensions, and left_copies() passes
        // it over.
        if (fs::exists(fs::symlink_status(fs::path(path), ignored)))
            fs::rename(fs::path(path), fs::path(path + ".refused"), ignored);
    }
    lock_.remove();
}

Result<std::unique_ptr<RecoveryFolder>> RecoveryFolder::open(const std::string& folder) {
    std::error_code error;
    const fs::path path(folder);
    fs::create_directories(path, error);
    if (error) return Error{"Cannot make the recovery folder " + folder + ": " + error.message()};
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::is_directory(status)) return Error{"The recovery folder " + folder + " is not a folder"};
    // Copies of a person's work are theirs alone.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, error);
    // An empty answer means the lock of this id is held elsewhere, so another id is tried; an
    // error ends the attempts at once.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::string id = new_id();
        auto lock = FileLock::try_take(joined(folder, id, ".lock"));
        if (!lock) return Error{lock.error()};
        if (lock->has_value())
            return std::unique_ptr<RecoveryFolder>(new RecoveryFolder(folder, id, std::move(*std::move(lock).value())));
    }
    return Error{"Cannot lock a recovery copy in " + folder};
}

RecoveryFolder::~RecoveryFolder() { own_.remove(); }

std::string RecoveryFolder::base_path() const { return joined(folder_, id_, ".base"); }
std::string RecoveryFolder::changes_path() const { return joined(folder_, id_, ".changes"); }

std::vector<LeftCopy> RecoveryFolder::left_copies() {
    std::set<std::string> ids;
    std::error_code error;
    // An error while listing ends the loop, but the ids found so far are still used. The set makes
    // one entry of an id's several files.
    for (fs::directory_iterator it(fs::path(folder_), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        for (const char* extension : kExtensions) {
            const std::string ext(extension);
            if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
                const std::string id = name.substr(0, name.size() - ext.size());
                if (valid_id(id) && id != id_) ids.insert(id);
            }
        }
    }
    std::vector<LeftCopy> copies;
    for (const std::string& id : ids) {
        const std::string lock_path = joined(folder_, id, ".lock");
        auto lock = FileLock::try_take(lock_path);
        if (!lock) {
            // Not a file we could lock (a folder, a link): it goes aside, the copy waits for the next start.
            fs::rename(fs::path(lock_path), fs::path(lock_path + ".refused"), error);
            continue;
        }
        if (!lock->has_value()) continue;  // its program runs
        LeftCopy copy(id, joined(folder_, id, ".base"), joined(folder_, id, ".changes"),
                      std::move(*std::move(lock).value()));
        if (!fs::exists(fs::symlink_status(fs::path(copy.base_path()), error))) {
            // Without a base nothing can be recovered: its program ended cleanly, never
            // wrote a whole copy, or was killed while writing its first.
            copy.discard();
            continue;
        }
        copies.push_back(std::move(copy));
    }
    auto newest = [](const LeftCopy& copy) {
        return std::max(modified(copy.base_path()), modified(copy.changes_path()));
    };
    std::stable_sort(copies.begin(), copies.end(),
                     [&](const LeftCopy& a, const LeftCopy& b) { return newest(a) > newest(b); });
    while (copies.size() > kMaxLeftCopies) {
        copies.back().discard();
        copies.pop_back();
    }
    prune_refused();
    return copies;
}

void RecoveryFolder::prune_refused() {
    std::vector<fs::path> refused;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(folder_), error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".refused") refused.push_back(it->path());
    // Files are counted, not copies: a refused base and its changes take two of the three places.
    // With five files, numbers 3 and 4, counted from 0 and newest first, are removed.
    if (refused.size() <= kMaxRefused) return;
    std::sort(refused.begin(), refused.end(),
              [](const fs::path& a, const fs::path& b) { return modified(a.string()) > modified(b.string()); });
    for (std::size_t i = kMaxRefused; i < refused.size(); ++i) fs::remove_all(refused[i], error);
}

}  // namespace vorlapad
