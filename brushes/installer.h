// Installing a brush package (a ZIP archive ending in ".vorlabrush").
#pragma once

#include "brushes/properties.h"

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

// Unpacks into brushDirectory/.temp, reads the brush and copies it into
// brushDirectory/{key}. Never writes outside brushDirectory and never throws.
// The caller prints "Installing brush: {path}" before calling.
//
// - Every outcome has a `line`. A `dialog` comes with the outcomes that concern
//   the brush itself: installed, already installed, and the refusals of a
//   package's properties.json or key. A wrong extension, an archive that is not
//   one, and failures or caps met while unpacking ("An error occurred: ...")
//   have a line only.
// - ".temp", and any ".install-*" copy left by an interrupted run, are removed
//   first; ".temp" is removed again on every way out, early failures included.
// - Entry names: backslashes count as separators; a leading drive, separators
//   and "." and ".." components are dropped. Entries whose stored names hold
//   control characters, links and other special entries are skipped.
// - The brush folder appears only by renaming a complete copy into place, and
//   never over anything already there.
// - The key is refused when it holds "/" or "\" (on every system, so a brush
//   installs alike everywhere), a control character, or more than 255 bytes.
InstallOutcome install_package(const std::filesystem::path& package, const std::filesystem::path& brushDirectory,
                               const InstallLimits& limits = {});

}  // namespace vorlapad::brushes
