// The list of brushes the options window offers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vorlapad::brushes {

struct CatalogueEntry {
    std::string key;
    std::string description;
    friend bool operator==(const CatalogueEntry&, const CatalogueEntry&) = default;
};

struct Catalogue {
    std::vector<CatalogueEntry> entries;  // "Default" first, then folders in listing order
    std::vector<std::string> messages;    // lines to print, e.g. "Error reading {path}: {error}"
};

// Never throws: an unlistable folder gives "Default" alone and one message.
// Hidden folders (names starting with ".") are skipped.
Catalogue scan_catalogue(const std::filesystem::path& brushDirectory);

}  // namespace vorlapad::brushes
