// Installing a brush package (a ZIP archive ending in ".vorlabrush").
#pragma once

#include "brushes/properties.h"
#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vorlapad::brushes {

// Caps against archive bombs. Sizes count the bytes actually inflated, not the
// sizes the archive declares.
struct InstallLimits {
    std::size_t max_entries = 1000;
    std::uint64_t max_entry_bytes = 64ull << 20;
    std::uint64_t max_total_bytes = 64ull << 20;
};

enum class InstallStatus {
    Installed,
    AlreadyInstalled,
    WrongExtension,
    NotAnArchive,
    Refused,  // the package is readable but cannot be installed: over a cap, overlapping
              // entries, no readable properties.json at its root, a key that cannot name a folder
    Failed,   // I/O or archive failure while unpacking or copying (CRC errors included)
};

struct InstallOutcome {
    InstallStatus status = InstallStatus::Failed;
    BrushDescription brush;
    std::string key;
    std::string line;                   // printed on standard output
    std::optional<std::string> dialog;  // text of the "Installing brush..." dialog, if one is shown
};

// Installations unpack into private folders named ".install-" and six random
// characters; the catalogue skips every folder whose name starts with a dot.
inline constexpr const char* kPrivateFolderPrefix = ".install-";
// A lock file in brushDirectory that every installation holds shared for its
// whole run, so two program instances can install side by side, and that the
// removal of leftovers holds exclusively, so it never takes a running
// installation's folders for leftovers. It is never removed.
inline constexpr const char* kInstallLockFile = ".install.lock";

// The lock on kInstallLockFile (a no-op where flock is missing), released on destruction.
class InstallationLock {
public:
    // Shared waits (only ever for a removal of leftovers, which is quick);
    // exclusive does not wait and fails while any installation runs.
    static Result<InstallationLock> shared(const std::filesystem::path& brushDirectory);
    static Result<InstallationLock> exclusive(const std::filesystem::path& brushDirectory);

    InstallationLock(InstallationLock&& other) noexcept;
    InstallationLock& operator=(InstallationLock&& other) noexcept;
    ~InstallationLock();
    // From exclusive to shared, keeping the file locked in between.
    Result<void> share();

private:
    explicit InstallationLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Removes what installations that failed or were killed left behind (their
// private folders and a ".temp" of older versions), unless an installation is
// running. Called when the setup window starts and by every installation.
Result<void> remove_leftovers(const std::filesystem::path& brushDirectory);

// Unpacks into a private folder, reads the brush and renames the folder to
// brushDirectory/{key}. Never writes outside brushDirectory and never throws.
// The caller prints "Installing brush: {path}" before calling.
//
// - Every outcome has a `line`. A `dialog` comes with the outcomes that concern
//   the brush itself: installed, already installed, and the refusals of a
//   package's properties.json or key. A wrong extension, an archive that is not
//   one, and failures or caps met while unpacking ("An error occurred: ...")
//   have a line only.
// - Leftovers are removed first (see remove_leftovers); the private folder of
//   this installation is removed again on every way out.
// - Names, authors and descriptions are shortened in the texts: to
//   kDisplayTextLength code points in the dialog, kLineTextLength in the line.
// - Entry names: backslashes count as separators; a leading drive, separators
//   and "." and ".." components are dropped. Entries whose stored names hold
//   control characters, links and other special entries are skipped.
// - The brush folder appears only by renaming the complete private folder into
//   place, and never over anything already there.
// - The key is refused when it holds "/" or "\" (on every system, so a brush
//   installs alike everywhere), a control character, or more than 255 bytes.
InstallOutcome install_package(const std::filesystem::path& package, const std::filesystem::path& brushDirectory,
                               const InstallLimits& limits = {});

}  // namespace vorlapad::brushes
