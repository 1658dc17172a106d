// Textured brush stamps. Every stamp looks at the brush's files afresh, so an
// edit to a brush shows on the very next stamp; what was parsed or decoded is
// kept, keyed by path, file size and modification time, and used again while
// those are unchanged.
#pragma once

#include "brushes/properties.h"
#include "canvas/raster/raster.h"

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace vorlapad {

// What one stamp needs to know, read under the canvas lock at its start.
struct StampSettings {
    std::string brushDirectory;
    std::string pentexture;  // brush key, also the folder's name
    int pen_size = 4;
    Rgb pencolour;
    Rgb bgcolour;
    bool eraser = false;
};

class BrushStamper {
public:
    // Largest texture accepted, checked from the file's header before decoding.
    static constexpr int kMaxTextureSide = 16384;
    static constexpr std::uint64_t kMaxTexturePixels = 16u << 20;
    // Largest stamp edge; a bigger pen would need gigabytes per stamp.
    static constexpr int kMaxStampSide = 4096;

    // `caching` false decodes every file on every stamp (for comparison only).
    explicit BrushStamper(bool caching = true);

    // Paints one stamp at `position` onto `target` and moves `last_pos` there.
    // Returns the rectangle that may have changed. On failure paints nothing,
    // leaves `last_pos` alone and prints one "Error: " line per stroke.
    SDL_Rect stamp(SDL_Surface* target, const StampSettings& settings, SDL_Point position,
                   std::optional<SDL_Point>& last_pos);

    // A new stroke may print its own error line.
    void new_stroke() { error_reported_ = false; }
    void seed(std::uint32_t seed) { random_.seed(seed); }

private:
    struct FileStamp {
        std::uintmax_t size = 0;
        std::int64_t mtime = 0;  // nanoseconds
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };
    struct CachedProperties {
        FileStamp stamp;
        Result<brushes::DrawingProperties> properties;
    };
    struct CachedTexture {
        FileStamp stamp;
        SurfacePtr converted;  // null when the file could not be used
        std::string error;
        int scaled_side = 0;
        SurfacePtr scaled;  // `converted` scaled to scaled_side squared
        Rgb tinted_with;
        SurfacePtr tinted;  // `scaled` tinted with tinted_with
    };

    static std::optional<FileStamp> file_stamp(const std::filesystem::path& file);
    Result<brushes::DrawingProperties> properties_of(const std::filesystem::path& file);
    // The texture at `side` squared, tinted when `tint` is given; the cached
    // copy, not to be changed.
    Result<SDL_Surface*> texture_of(const std::filesystem::path& file, int side, std::optional<Rgb> tint);
    void report(const std::string& key, const std::string& reason);

    bool caching_;
    std::mt19937 random_;
    bool error_reported_ = false;
    std::map<std::filesystem::path, CachedProperties> properties_;
    std::map<std::filesystem::path, CachedTexture> textures_;
    std::filesystem::path current_folder_;
};

// The width and height an image file declares in its header, for the formats
// whose header says so in fixed places (PNG, GIF, BMP, JPEG); absent otherwise.
std::optional<std::pair<std::uint64_t, std::uint64_t>> declared_image_size(const std::filesystem::path& file);

}  // namespace vorlapad
