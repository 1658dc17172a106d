// Installing a brush package (a ZIP archive ending in ".vorlabrush").
#pragma once

#include "brushes/properties.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vorlapad::brushes {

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
    Refused,  // the package is readable but cannot be installed (no properties, bad key, ...)
    Failed,   // I/O or archive failure while unpacking or copying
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
InstallOutcome install_package(const std::filesystem::path& package,
                               const std::filesystem::path& brushDirectory,
                               const InstallLimits& limits = {});

}  // namespace vorlapad::brushes
