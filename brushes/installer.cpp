// A brush package comes from anywhere, so unpacking it is defensive throughout:
// entry names are reduced to plain relative paths inside the staging folder,
// links and other special entries are skipped, sizes are counted as they are
// actually inflated, and the brush folder appears under its key only by one
// rename of the complete private folder it was unpacked into.
#include "brushes/installer.h"

#include "brushes/display_text.h"
#include "platform/file.h"

#include <zip.h>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

namespace vorlapad::brushes {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kExtension = ".vorlabrush";
constexpr const char* kOldStagingFolder = ".temp";
constexpr std::size_t kMaxFolderNameBytes = 255;
constexpr std::size_t kChunk = 64 * 1024;
constexpr const char* kNotAnArchive = "Error: The file is not a valid archive.";

// Unix file types as stored in the upper half of a zip entry's external attributes.
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kTypeRegular = 0100000;
constexpr std::uint32_t kTypeDirectory = 0040000;
constexpr std::uint32_t kDosDirectory = 0x10;
constexpr std::uint8_t kOpsysOsX = 19;

// The fixed sizes of a local file header, a central directory record and the
// end-of-central-directory record.
constexpr std::uint64_t kLocalHeader = 30;
constexpr std::uint64_t kCentralRecord = 46;
constexpr std::uint64_t kEndRecord = 22;

std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

struct ArchiveCloser {
    // Opened read-only, so there is nothing to write back.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

// Removes this installation's private folder on every way out but success.
class Cleanup {
public:
    explicit Cleanup(fs::path folder) : folder_(std::move(folder)) {}
    ~Cleanup() {
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
    }
    Cleanup(const Cleanup&) = delete;
    Cleanup& operator=(const Cleanup&) = delete;
    void keep() { folder_.clear(); }

private:
    fs::path folder_;
};

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool is_private(const fs::path& entry) {
    const std::string name = entry.filename().string();
    return name.starts_with(kPrivateFolderPrefix) || name == kOldStagingFolder;
}

// A fresh folder only this installation knows, made like mkdtemp does.
Result<fs::path> make_private_folder(const fs::path& brushDirectory) {
    std::random_device seed;
    std::mt19937 random(seed());
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
    std::error_code ec;
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = kPrivateFolderPrefix;
        for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
        const fs::path candidate = brushDirectory / name;
        if (fs::create_directory(candidate, ec)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
            return candidate;
        }
        if (ec) return Error{"cannot create a folder in " + brushDirectory.string() + ": " + ec.message()};
    }
    return Error{"cannot create a folder in " + brushDirectory.string() + ": " +
                 std::make_error_code(std::errc::file_exists).message()};
}

void remove_private_folders(const fs::path& brushDirectory) {
    std::error_code ec;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(brushDirectory, ec), end; !ec && it != end; it.increment(ec)) {
        if (is_private(it->path())) found.push_back(it->path());
    }
    for (const auto& folder : found) fs::remove_all(folder, ec);
}

struct EntryPath {
    fs::path relative;  // empty: nothing is left of the name, skip the entry
    bool directory = false;
};

// Reduces an entry name to a path inside the staging folder: backslashes count
// as separators, a leading drive ("C:") and separators are dropped, and so are
// "." and ".." components. Names with control characters and components the
// file system would read as something other than a plain name are skipped whole.
// NUL cannot cut a name short: libzip reads it as a blank.
EntryPath sanitise(std::string name) {
    EntryPath result;
    for (char& c : name) {
        if (c == '\\') c = '/';
        if (is_control(static_cast<unsigned char>(c))) return result;
    }
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        name.erase(0, 2);
    }
    result.directory = !name.empty() && name.back() == '/';
    fs::path relative;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string component = name.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == "." || component == "..") continue;
        fs::path part(component);
        if (part.has_root_name() || part.has_root_directory() || part.filename() != part) {
            return {};
        }
        relative /= part;
    }
    result.relative = relative;
    return result;
}

enum class EntryKind { Regular, Directory, Special };

EntryKind entry_kind(zip_t* archive, zip_uint64_t index, bool named_as_directory) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0) {
        if (opsys == ZIP_OPSYS_UNIX || opsys == kOpsysOsX) {
            std::uint32_t type = (attributes >> 16) & kTypeMask;
            if (type == kTypeDirectory) return EntryKind::Directory;
            if (type != 0 && type != kTypeRegular) return EntryKind::Special;
        } else if (opsys == ZIP_OPSYS_DOS && (attributes & kDosDirectory)) {
            return EntryKind::Directory;
        }
    }
    return named_as_directory ? EntryKind::Directory : EntryKind::Regular;
}

// Entries that share bytes are the classic way to make a small archive inflate
// to a huge one. libzip does not expose where an entry's data lies, but entries
// that do not overlap need at least their headers and data laid end to end, so
// a sum larger than the file proves an overlap.
bool entries_overlap(zip_t* archive, zip_int64_t count, std::uint64_t archive_size) {
    std::uint64_t needed = kEndRecord;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat) != 0) continue;
        std::uint64_t name_length = (stat.valid & ZIP_STAT_NAME) ? std::strlen(stat.name) : 0;
        std::uint64_t compressed = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
        if (compressed > archive_size) return true;
        needed += kLocalHeader + compressed + kCentralRecord + name_length;
        if (needed > archive_size) return true;
    }
    return false;
}

// Why the key cannot name a folder, or nothing when it can.
std::optional<std::string> unusable_folder_name(const std::string& key) {
    if (key.find('/') != std::string::npos || key.find('\\') != std::string::npos) {
        return "its name or author contains a slash";
    }
    for (char c : key) {
        if (is_control(static_cast<unsigned char>(c))) {
            return "its name or author contains a control character";
        }
    }
    if (key.size() > kMaxFolderNameBytes) {
        return "its name and author are longer than " + std::to_string(kMaxFolderNameBytes) + " bytes together";
    }
    if (key.empty() || key == "." || key == "..") return "its key is not a folder name";
#ifdef _WIN32
    if (key.find_first_of("<>:\"|?*") != std::string::npos) {
        return "its name or author contains a character that Windows does not allow";
    }
    if (key.back() == '.' || key.back() == ' ') {
        return "its name ends in a character that Windows does not allow";
    }
#endif
    return std::nullopt;
}

// Renames only when nothing is at `to`, so an installed brush is never replaced,
// not even by a folder that appeared since it was checked.
std::error_code rename_into_place(const fs::path& from, const fs::path& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return {errno, std::generic_category()};
#endif
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) return std::make_error_code(std::errc::file_exists);
    fs::rename(from, to, ec);
    return ec;
}

// One installation, step by step. Each step returns a Result; a failed step
// also records how its failure is classed, which the outcome reports.
class Installation {
public:
    Installation(fs::path package, fs::path brushDirectory, const InstallLimits& limits)
        : package_(std::move(package)), brushDirectory_(std::move(brushDirectory)), limits_(limits) {}

    InstallOutcome run();

private:
    Error failed(std::string why) {
        status_ = InstallStatus::Failed;
        return Error{"An error occurred: " + std::move(why)};
    }
    // Limits and overlapping entries are the package's fault, not the machine's.
    Error refused(std::string why) {
        status_ = InstallStatus::Refused;
        return Error{"An error occurred: " + std::move(why)};
    }
    Error not_an_archive() {
        status_ = InstallStatus::NotAnArchive;
        return Error{kNotAnArchive};
    }

    Result<InstallationLock> lock();
    Result<Archive> open_archive();
    Result<void> unpack(zip_t* archive);
    Result<void> extract_file(zip_t* archive, zip_uint64_t index, const std::string& name, const fs::path& target);
    InstallOutcome finish(InstallStatus status, std::string line, bool dialog, std::string dialog_text = {});

    fs::path package_;
    fs::path brushDirectory_;
    const InstallLimits& limits_;
    fs::path staging_;
    std::uint64_t total_ = 0;
    InstallStatus status_ = InstallStatus::Failed;
    InstallOutcome outcome_;
};

// Leftovers go first, while no other installation runs; then the lock is
// held shared, so others may install beside this one.
Result<InstallationLock> Installation::lock() {
    auto alone = InstallationLock::exclusive(brushDirectory_);
    if (alone) {
        remove_private_folders(brushDirectory_);
        if (auto shared = alone.value().share(); !shared) return failed(shared.error());
        return std::move(alone).value();
    }
    auto shared = InstallationLock::shared(brushDirectory_);
    if (!shared) return failed(shared.error());
    return std::move(shared).value();
}

Result<Archive> Installation::open_archive() {
    std::error_code ec;
    std::uint64_t archive_size = fs::file_size(package_, ec);
    if (ec) return failed(package_.string() + ": " + ec.message());
    // An empty file is a valid archive of nothing to some libzip versions.
    if (archive_size == 0) return not_an_archive();

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(package_.string().c_str(), 0, -1, &error);
    zip_t* opened = source ? zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error) : nullptr;
    if (!opened) {
        if (source) zip_source_free(source);
        int code = zip_error_code_zip(&error);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        // Duplicate names are refused under ZIP_CHECKCONS with ZIP_ER_EXISTS.
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS || code == ZIP_ER_EXISTS || code == ZIP_ER_MULTIDISK) {
            return not_an_archive();
        }
        return failed(text);
    }
    zip_error_fini(&error);
    Archive archive(opened);

    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) return failed(zip_strerror(archive.get()));
    if (static_cast<std::uint64_t>(count) > limits_.max_entries) {
        return refused("the package has " + std::to_string(count) + " entries, more than " +
                       std::to_string(limits_.max_entries));
    }
    if (entries_overlap(archive.get(), count, archive_size)) return refused("the package's entries overlap");
    return archive;
}

// Inflates one entry into `target`, counting the bytes that actually come out.
Result<void> Installation::extract_file(zip_t* archive, zip_uint64_t index, const std::string& name,
                                        const fs::path& target) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return failed("cannot create the folder for '" + name + "': " + ec.message());
    // A later entry with the same sanitised name replaces an earlier one. The
    // exclusive open below then never follows anything already at that name.
    if (fs::is_regular_file(fs::symlink_status(target, ec))) fs::remove(target, ec);

    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (!entry) return failed("'" + name + "': " + zip_strerror(archive));
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> entry_guard(entry, zip_fclose);

    errno = 0;
    // Exclusive creation: fails on anything already at that name, links included.
    FilePtr out = open_file(target, "wbx");
    if (!out) return failed("cannot write '" + name + "': " + std::strerror(errno));

    std::vector<char> buffer(kChunk);
    std::uint64_t entry_bytes = 0;
    for (;;) {
        // Never ask for more than either cap leaves; at a cap, ask for one byte
        // so that going over is noticed without writing past it.
        std::uint64_t want =
            std::min<std::uint64_t>({kChunk, limits_.max_entry_bytes - entry_bytes, limits_.max_total_bytes - total_});
        if (want == 0) want = 1;
        zip_int64_t got = zip_fread(entry, buffer.data(), want);
        if (got < 0) return failed("'" + name + "': " + zip_file_strerror(entry));
        if (got == 0) break;
        entry_bytes += static_cast<std::uint64_t>(got);
        total_ += static_cast<std::uint64_t>(got);
        if (entry_bytes > limits_.max_entry_bytes) {
            return refused("'" + name + "' unpacks to more than " + std::to_string(limits_.max_entry_bytes) + " bytes");
        }
        if (total_ > limits_.max_total_bytes) {
            return refused("the package unpacks to more than " + std::to_string(limits_.max_total_bytes) + " bytes");
        }
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), out.get()) != static_cast<std::size_t>(got)) {
            return failed("cannot write '" + name + "': " + std::strerror(errno));
        }
    }
    // libzip reports a CRC mismatch on the last read; closing is checked too,
    // since it is the last word on whether the entry was whole.
    int closed = zip_fclose(entry_guard.release());
    if (closed != 0) return failed("'" + name + "': " + zip_error_text(closed));
    if (std::fclose(out.release()) != 0) return failed("cannot write '" + name + "': " + std::strerror(errno));
    return {};
}

Result<void> Installation::unpack(zip_t* archive) {
    const auto count = static_cast<zip_uint64_t>(zip_get_num_entries(archive, 0));
    std::error_code ec;
    for (zip_uint64_t index = 0; index < count; ++index) {
        // Control characters are looked for in the stored bytes: decoding a name
        // that is not marked UTF-8 as CP437 would turn them into symbols.
        const char* raw_name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        const char* decoded_name = zip_get_name(archive, index, 0);
        if (!raw_name || !decoded_name) return failed(zip_strerror(archive));
        if (std::any_of(raw_name, raw_name + std::strlen(raw_name),
                        [](char c) { return is_control(static_cast<unsigned char>(c)); })) {
            continue;
        }
        std::string name = decoded_name;
        EntryPath path = sanitise(name);
        if (path.relative.empty()) continue;
        EntryKind kind = entry_kind(archive, index, path.directory);
        if (kind == EntryKind::Special) continue;
        fs::path target = staging_ / path.relative;
        if (kind == EntryKind::Directory) {
            fs::create_directories(target, ec);
            if (ec) return failed("cannot create the folder '" + name + "': " + ec.message());
            continue;
        }
        if (auto written = extract_file(archive, index, name, target); !written) return written;
    }
    return {};
}

InstallOutcome Installation::finish(InstallStatus status, std::string line, bool dialog, std::string dialog_text) {
    outcome_.status = status;
    if (dialog) outcome_.dialog = dialog_text.empty() ? line : std::move(dialog_text);
    outcome_.line = std::move(line);
    return std::move(outcome_);
}

InstallOutcome Installation::run() {
    auto held = lock();
    if (!held) return finish(status_, held.error(), false);

    if (!package_.string().ends_with(kExtension)) {
        return finish(InstallStatus::WrongExtension, "The selected file is not a .vorlabrush file.", false);
    }
    auto archive = open_archive();
    if (!archive) return finish(status_, archive.error(), false);

    auto staging = make_private_folder(brushDirectory_);
    if (!staging) return finish(InstallStatus::Failed, "An error occurred: " + staging.error(), false);
    staging_ = staging.value();
    Cleanup cleanup(staging_);
    if (auto unpacked = unpack(archive.value().get()); !unpacked) return finish(status_, unpacked.error(), false);
    archive.value().reset();

    std::error_code ec;
    const fs::path properties_file = staging_ / kPropertiesFile;
    if (!fs::is_regular_file(properties_file, ec)) {
        return finish(InstallStatus::Refused,
                      "Error: The brush package has no properties.json at its root, so it holds no brush.", true);
    }
    auto properties = read_properties(properties_file);
    if (!properties) {
        return finish(InstallStatus::Refused,
                      "Error: The brush package's properties.json cannot be read: " + properties.error(), true);
    }

    outcome_.brush = describe(*properties);
    outcome_.key = brush_key(outcome_.brush);
    const BrushDescription& brush = outcome_.brush;
    // The same sentence for the line and the dialog, with the package's texts
    // cut to what each can carry.
    auto who = [&](std::size_t length) {
        return "'" + shorten_text(brush.name, length) + "' by '" + shorten_text(brush.author, length) + "'";
    };

    if (auto why = unusable_folder_name(outcome_.key)) {
        auto text = [&](std::size_t length) {
            return "Error: The brush " + who(length) + " cannot be installed: " + *why + ".";
        };
        return finish(InstallStatus::Refused, text(kLineTextLength), true, text(kDisplayTextLength));
    }

    const fs::path target = brushDirectory_ / outcome_.key;
    auto already = [&] {
        auto text = [&](std::size_t length) { return "The brush " + who(length) + " is already installed."; };
        return finish(InstallStatus::AlreadyInstalled, text(kLineTextLength), true, text(kDisplayTextLength));
    };
    if (fs::is_directory(target, ec)) return already();
    if (fs::exists(fs::symlink_status(target, ec))) {
        return finish(InstallStatus::Failed, "An error occurred: " + target.string() + " exists and is not a folder.",
                      false);
    }
    if (auto renamed = rename_into_place(staging_, target)) {
        if (renamed == std::errc::file_exists || renamed == std::errc::directory_not_empty) return already();
        return finish(InstallStatus::Failed,
                      "An error occurred: cannot create " + target.string() + ": " + renamed.message(), false);
    }
    cleanup.keep();

    auto installed = [&](std::size_t length) {
        return shorten_text(brush.name, length) + " by " + shorten_text(brush.author, length) + " - " +
               shorten_text(brush.description, length);
    };
    return finish(InstallStatus::Installed, "Installed brush: " + installed(kLineTextLength), true,
                  "Success! Installed brush: \n\n" + installed(kDisplayTextLength));
}

#if defined(__unix__) || defined(__APPLE__)
Result<int> open_lock_file(const fs::path& brushDirectory) {
    const fs::path file = brushDirectory / kInstallLockFile;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Error{"cannot open " + file.string() + ": " + std::strerror(errno)};
    return fd;
}

Result<void> flock_retrying(int fd, int operation) {
    while (::flock(fd, operation) != 0) {
        if (errno == EINTR) continue;
        return Error{std::strerror(errno)};
    }
    return {};
}
#endif

}  // namespace

#if defined(__unix__) || defined(__APPLE__)
Result<InstallationLock> InstallationLock::shared(const fs::path& brushDirectory) {
    auto fd = open_lock_file(brushDirectory);
    if (!fd) return Error{fd.error()};
    InstallationLock lock(fd.value());
    if (auto locked = flock_retrying(lock.fd_, LOCK_SH); !locked) {
        return Error{"cannot lock the brush folder: " + locked.error()};
    }
    return lock;
}

Result<InstallationLock> InstallationLock::exclusive(const fs::path& brushDirectory) {
    auto fd = open_lock_file(brushDirectory);
    if (!fd) return Error{fd.error()};
    InstallationLock lock(fd.value());
    if (auto locked = flock_retrying(lock.fd_, LOCK_EX | LOCK_NB); !locked) {
        return Error{"another installation is running: " + locked.error()};
    }
    return lock;
}

Result<void> InstallationLock::share() {
    if (auto locked = flock_retrying(fd_, LOCK_SH); !locked)
        return Error{"cannot lock the brush folder: " + locked.error()};
    return {};
}

InstallationLock::~InstallationLock() {
    if (fd_ >= 0) ::close(fd_);
}
#else
Result<InstallationLock> InstallationLock::shared(const fs::path&) { return InstallationLock(-1); }
Result<InstallationLock> InstallationLock::exclusive(const fs::path&) { return InstallationLock(-1); }
Result<void> InstallationLock::share() { return {}; }
InstallationLock::~InstallationLock() = default;
#endif

InstallationLock::InstallationLock(InstallationLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstallationLock& InstallationLock::operator=(InstallationLock&& other) noexcept {
    if (this != &other) {
        InstallationLock old(std::move(*this));
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Result<void> remove_leftovers(const fs::path& brushDirectory) {
    try {
        auto alone = InstallationLock::exclusive(brushDirectory);
        // A running installation's folders are not leftovers; the next start removes any.
        if (!alone) return {};
        remove_private_folders(brushDirectory);
        return {};
    } catch (const std::exception& e) {
        return Error{e.what()};
    }
}

InstallOutcome install_package(const fs::path& package, const fs::path& brushDirectory, const InstallLimits& limits) {
    try {
        return Installation(package, brushDirectory, limits).run();
    } catch (const std::exception& e) {
        // Allocation failures and the like; the cleanup has already run.
        InstallOutcome outcome;
        outcome.status = InstallStatus::Failed;
        outcome.line = std::string("An error occurred: ") + e.what();
        return outcome;
    }
}

}  // namespace vorlapad::brushes
