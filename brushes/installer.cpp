// A brush package comes from anywhere, so unpacking it is defensive throughout:
// entry names are reduced to plain relative paths inside the staging folder,
// links and other special entries are skipped, sizes are counted as they are
// actually inflated, and the brush folder appears under its key only by one
// rename of a complete copy.
#include "brushes/installer.h"

#include "app/platform/file.h"

#include <zip.h>

#ifdef __linux__
#include <fcntl.h>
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
constexpr const char* kStagingFolder = ".temp";
constexpr std::string_view kCopyPrefix = ".install-";
constexpr std::size_t kMaxFolderNameBytes = 255;
constexpr std::size_t kChunk = 64 * 1024;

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

InstallOutcome outcome(InstallStatus status, std::string line, std::optional<std::string> dialog = std::nullopt) {
    InstallOutcome result;
    result.status = status;
    result.line = std::move(line);
    result.dialog = std::move(dialog);
    return result;
}

InstallOutcome failed(const std::string& why) { return outcome(InstallStatus::Failed, "An error occurred: " + why); }

// Limits and overlapping entries are the package's fault, not the machine's.
InstallOutcome refused_while_unpacking(const std::string& why) {
    return outcome(InstallStatus::Refused, "An error occurred: " + why);
}

InstallOutcome refused_with_dialog(const std::string& text) { return outcome(InstallStatus::Refused, text, text); }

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

// Removes the staging folder and an unfinished copy on every way out.
class Cleanup {
public:
    Cleanup(fs::path staging) : staging_(std::move(staging)) {}
    ~Cleanup() {
        std::error_code ec;
        if (!copy_.empty()) fs::remove_all(copy_, ec);
        fs::remove_all(staging_, ec);
    }
    void track_copy(fs::path copy) { copy_ = std::move(copy); }
    void keep_copy() { copy_.clear(); }

private:
    fs::path staging_;
    fs::path copy_;
};

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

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

struct Budget {
    const InstallLimits& limits;
    std::uint64_t total = 0;
};

// Inflates one entry into `target`, counting the bytes that actually come out.
std::optional<InstallOutcome> extract_file(zip_t* archive, zip_uint64_t index, const std::string& name,
                                           const fs::path& target, Budget& budget) {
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
        std::uint64_t want = std::min<std::uint64_t>(
            {kChunk, budget.limits.max_entry_bytes - entry_bytes, budget.limits.max_total_bytes - budget.total});
        if (want == 0) want = 1;
        zip_int64_t got = zip_fread(entry, buffer.data(), want);
        if (got < 0) return failed("'" + name + "': " + zip_file_strerror(entry));
        if (got == 0) break;
        entry_bytes += static_cast<std::uint64_t>(got);
        budget.total += static_cast<std::uint64_t>(got);
        if (entry_bytes > budget.limits.max_entry_bytes) {
            return refused_while_unpacking("'" + name + "' unpacks to more than " +
                                           std::to_string(budget.limits.max_entry_bytes) + " bytes");
        }
        if (budget.total > budget.limits.max_total_bytes) {
            return refused_while_unpacking("the package unpacks to more than " +
                                           std::to_string(budget.limits.max_total_bytes) + " bytes");
        }
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), out.get()) != static_cast<std::size_t>(got)) {
            return failed("cannot write '" + name + "': " + std::strerror(errno));
        }
    }
    // libzip reports a CRC mismatch on the last read; closing is checked too,
    // since it is the last word on whether the entry was whole.
    int closed = zip_fclose(entry_guard.release());
    if (closed != 0) return failed("'" + name + "': " + zip_error_text(closed));
    if (std::fclose(out.release()) != 0) {
        return failed("cannot write '" + name + "': " + std::strerror(errno));
    }
    return std::nullopt;
}

// Opens the package, checks its shape and unpacks it into `staging`.
std::optional<InstallOutcome> unpack(const fs::path& package, const fs::path& staging, const InstallLimits& limits) {
    const InstallOutcome not_an_archive =
        outcome(InstallStatus::NotAnArchive, "Error: The file is not a valid archive.");

    std::error_code ec;
    std::uint64_t archive_size = fs::file_size(package, ec);
    if (ec) return failed(package.string() + ": " + ec.message());
    // An empty file is a valid archive of nothing to some libzip versions.
    if (archive_size == 0) return not_an_archive;

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(package.string().c_str(), 0, -1, &error);
    zip_t* opened = source ? zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error) : nullptr;
    if (!opened) {
        if (source) zip_source_free(source);
        int code = zip_error_code_zip(&error);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        // Duplicate names are refused under ZIP_CHECKCONS with ZIP_ER_EXISTS.
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS || code == ZIP_ER_EXISTS || code == ZIP_ER_MULTIDISK) {
            return not_an_archive;
        }
        return failed(text);
    }
    zip_error_fini(&error);
    Archive archive(opened);

    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) return failed(zip_strerror(archive.get()));
    if (static_cast<std::uint64_t>(count) > limits.max_entries) {
        return refused_while_unpacking("the package has " + std::to_string(count) + " entries, more than " +
                                       std::to_string(limits.max_entries));
    }
    if (entries_overlap(archive.get(), count, archive_size)) {
        return refused_while_unpacking("the package's entries overlap");
    }

    fs::create_directory(staging, ec);
    if (ec) return failed("cannot create " + staging.string() + ": " + ec.message());

    Budget budget{limits};
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        // Control characters are looked for in the stored bytes: decoding a name
        // that is not marked UTF-8 as CP437 would turn them into symbols.
        const char* raw_name = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
        const char* decoded_name = zip_get_name(archive.get(), index, 0);
        if (!raw_name || !decoded_name) return failed(zip_strerror(archive.get()));
        if (std::any_of(raw_name, raw_name + std::strlen(raw_name),
                        [](char c) { return is_control(static_cast<unsigned char>(c)); })) {
            continue;
        }
        std::string name = decoded_name;
        EntryPath path = sanitise(name);
        if (path.relative.empty()) continue;
        EntryKind kind = entry_kind(archive.get(), index, path.directory);
        if (kind == EntryKind::Special) continue;
        fs::path target = staging / path.relative;
        if (kind == EntryKind::Directory) {
            fs::create_directories(target, ec);
            if (ec) return failed("cannot create the folder '" + name + "': " + ec.message());
            continue;
        }
        if (auto problem = extract_file(archive.get(), index, name, target, budget)) {
            return problem;
        }
    }
    return std::nullopt;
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

// A fresh, empty folder in brushDirectory for the copy.
std::optional<fs::path> make_copy_folder(const fs::path& brushDirectory, std::error_code& ec) {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::uint32_t> digits;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[9];
        std::snprintf(suffix, sizeof suffix, "%08x", digits(random));
        fs::path candidate = brushDirectory / (std::string(kCopyPrefix) + suffix);
        if (fs::create_directory(candidate, ec)) return candidate;
        if (ec) return std::nullopt;
    }
    ec = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

// Leftovers of an installation that ended early, or was killed mid-copy.
std::optional<InstallOutcome> remove_leftovers(const fs::path& brushDirectory, const fs::path& staging) {
    std::error_code ec;
    fs::remove_all(staging, ec);
    if (ec) return failed("cannot remove " + staging.string() + ": " + ec.message());
    std::vector<fs::path> copies;
    for (fs::directory_iterator it(brushDirectory, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with(kCopyPrefix)) copies.push_back(it->path());
    }
    for (const auto& copy : copies) fs::remove_all(copy, ec);
    return std::nullopt;
}

InstallOutcome install(const fs::path& package, const fs::path& brushDirectory, const InstallLimits& limits) {
    const fs::path staging = brushDirectory / kStagingFolder;
    if (auto problem = remove_leftovers(brushDirectory, staging)) return *problem;
    Cleanup cleanup(staging);

    if (!package.string().ends_with(kExtension)) {
        return outcome(InstallStatus::WrongExtension, "The selected file is not a .vorlabrush file.");
    }
    if (auto problem = unpack(package, staging, limits)) return *problem;

    std::error_code ec;
    const fs::path properties_file = staging / kPropertiesFile;
    if (!fs::is_regular_file(properties_file, ec)) {
        return refused_with_dialog(
            "Error: The brush package has no properties.json at its root, so it holds no brush.");
    }
    auto properties = read_properties(properties_file);
    if (!properties) {
        return refused_with_dialog("Error: The brush package's properties.json cannot be read: " + properties.error());
    }

    InstallOutcome result;
    result.brush = describe(*properties);
    result.key = brush_key(result.brush);
    const BrushDescription& brush = result.brush;
    const std::string who = "'" + brush.name + "' by '" + brush.author + "'";
    auto finish = [&](InstallStatus status, std::string line, std::optional<std::string> dialog) {
        result.status = status;
        result.line = std::move(line);
        result.dialog = std::move(dialog);
        return result;
    };

    if (auto why = unusable_folder_name(result.key)) {
        std::string text = "Error: The brush " + who + " cannot be installed: " + *why + ".";
        return finish(InstallStatus::Refused, text, text);
    }

    const fs::path target = brushDirectory / result.key;
    if (fs::is_directory(target, ec)) {
        std::string text = "The brush " + who + " is already installed.";
        return finish(InstallStatus::AlreadyInstalled, text, text);
    }
    if (fs::exists(fs::symlink_status(target, ec))) {
        return finish(InstallStatus::Failed, "An error occurred: " + target.string() + " exists and is not a folder.",
                      std::nullopt);
    }

    auto copy = make_copy_folder(brushDirectory, ec);
    if (!copy) {
        return finish(InstallStatus::Failed,
                      "An error occurred: cannot create a folder in " + brushDirectory.string() + ": " + ec.message(),
                      std::nullopt);
    }
    cleanup.track_copy(*copy);
    fs::copy(staging, *copy, fs::copy_options::recursive, ec);
    if (ec) {
        return finish(InstallStatus::Failed, "An error occurred: copying the brush failed: " + ec.message(),
                      std::nullopt);
    }
    if (auto renamed = rename_into_place(*copy, target)) {
        if (renamed == std::errc::file_exists || renamed == std::errc::directory_not_empty) {
            std::string text = "The brush " + who + " is already installed.";
            return finish(InstallStatus::AlreadyInstalled, text, text);
        }
        return finish(InstallStatus::Failed,
                      "An error occurred: cannot create " + target.string() + ": " + renamed.message(), std::nullopt);
    }
    cleanup.keep_copy();

    std::string installed = brush.name + " by " + brush.author + " - " + brush.description;
    return finish(InstallStatus::Installed, "Installed brush: " + installed,
                  "Success! Installed brush: \n\n" + installed);
}

}  // namespace

InstallOutcome install_package(const fs::path& package, const fs::path& brushDirectory, const InstallLimits& limits) {
    try {
        return install(package, brushDirectory, limits);
    } catch (const std::exception& e) {
        // Allocation failures and the like; the cleanup has already run.
        return failed(e.what());
    }
}

}  // namespace vorlapad::brushes
