#include "brushes/catalogue.h"

#include "brushes/display_text.h"
#include "brushes/properties.h"

#include <string>
#include <system_error>

namespace vorlapad::brushes {
namespace fs = std::filesystem;

namespace {

// A folder that holds a regular file "properties.json"; links are followed, and
// anything that cannot be examined counts as not a brush.
bool is_brush_folder(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder, ec) && fs::is_regular_file(folder / kPropertiesFile, ec);
}

void scan_into(const fs::path& brushDirectory, Catalogue& catalogue, const std::stop_token& stop) {
    std::error_code ec;
    fs::directory_iterator entry(brushDirectory, ec);
    if (ec) {
        catalogue.messages.push_back("Cannot list the brush folder " + brushDirectory.string() + ": " + ec.message());
        return;
    }
    std::size_t examined = 0;
    for (; entry != fs::directory_iterator(); entry.increment(ec)) {
        if (ec || stop.stop_requested()) break;
        if (++examined > kMaxBrushFolderEntries) {
            catalogue.messages.push_back("Listed the brushes among the first " +
                                         std::to_string(kMaxBrushFolderEntries) + " entries of " +
                                         brushDirectory.string() + " only");
            return;
        }
        const fs::path folder = entry->path();
        // Brush keys start with "[": a hidden folder is an installation's private
        // folder, finished or not, and never a brush.
        if (folder.filename().string().starts_with('.') || !is_brush_folder(folder)) continue;
        if (catalogue.entries.size() > kMaxListedBrushes) {
            catalogue.messages.push_back("Listed the first " + std::to_string(kMaxListedBrushes) + " brushes of " +
                                         brushDirectory.string() + " only");
            return;
        }
        const fs::path file = folder / kPropertiesFile;
        auto brush = read_description(file);
        if (!brush) {
            catalogue.messages.push_back("Error reading " + file.string() + ": " +
                                         shorten_text(brush.error(), kLineTextLength));
            continue;
        }
        catalogue.entries.push_back({brush_key(*brush), brush->description});
    }
    if (ec) {
        catalogue.messages.push_back("Stopped listing the brush folder " + brushDirectory.string() + ": " +
                                     ec.message());
    }
}

}  // namespace

Catalogue scan_catalogue(const fs::path& brushDirectory, std::stop_token stop) {
    Catalogue catalogue;
    try {
        catalogue.entries.push_back({kDefaultKey, kDefaultDescription});
        scan_into(brushDirectory, catalogue, stop);
    } catch (const std::exception& e) {
        // Only allocation can throw here; keep what was found so far.
        try {
            catalogue.messages.push_back(std::string("Error scanning the brush folder: ") + e.what());
        } catch (...) {}
    }
    return catalogue;
}

}  // namespace vorlapad::brushes
