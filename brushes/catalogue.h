// The list of brushes the options window offers.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stop_token>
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

// A folder of strangers' making is listed only so far: at most this many
// brushes, from at most `kMaxBrushFolderEntries` entries; a message says so.
inline constexpr std::size_t kMaxListedBrushes = 1000;
inline constexpr std::size_t kMaxBrushFolderEntries = 10000;

// Never throws: an unlistable folder gives "Default" alone and one message.
// Hidden folders (names starting with ".") are skipped. Reads every
// properties.json, so it belongs on a worker thread; a stop requested through
// `stop` ends the listing before the next folder, keeping what was found.
Catalogue scan_catalogue(const std::filesystem::path& brushDirectory, std::stop_token stop = {});

}  // namespace vorlapad::brushes
