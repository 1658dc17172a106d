// Textured brush stamps. Every stamp looks at the brush's files afresh, so an
// edit to a brush shows on the very next stamp; what was parsed or decoded is
// kept, keyed by path, file size and modification time, and used again while
// those are unchanged. Decoded textures are kept within a byte budget, the
// least recently used going first.
#pragma once

#include "brushes/properties.h"
#include "canvas/raster/image_file.h"
#include "canvas/raster/raster.h"

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <list>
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
    // Largest stamp edge; a bigger pen would need gigabytes per stamp.
    static constexpr int kMaxStampSide = 4096;
    // Decoded, scaled and tinted copies together. The texture of the stamp being
    // drawn is kept even when it alone is larger (then without its full-size copy).
    static constexpr std::size_t kTextureCacheBytes = std::size_t(64) << 20;

    // `caching` false decodes every file on every stamp (for comparison only).
    explicit BrushStamper(bool caching = true, std::size_t texture_budget = kTextureCacheBytes);

    // Paints one stamp at `position` onto `target` and moves `last_pos` there.
    // Returns the rectangle that may have changed. On failure paints nothing,
    // leaves `last_pos` alone and prints one "Error: " line per stroke.
    SDL_Rect stamp(SDL_Surface* target, const StampSettings& settings, SDL_Point position,
                   std::optional<SDL_Point>& last_pos);

    // A new stroke may print its own error line.
    void new_stroke() { error_reported_ = false; }
    void seed(std::uint32_t seed) { random_.seed(seed); }
    // What the kept textures hold, in bytes of pixels.
    std::size_t texture_cache_bytes() const { return texture_bytes_; }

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
        std::filesystem::path file;
        FileStamp stamp;
        std::string error;     // not empty when the file cannot be used
        SurfacePtr converted;  // full size; null when given up to stay within the budget
        int scaled_side = 0;
        SurfacePtr scaled;  // `converted` scaled to scaled_side squared
        Rgb tinted_with;
        SurfacePtr tinted;  // `scaled` tinted with tinted_with
        std::size_t bytes = 0;
    };
    using TextureList = std::list<CachedTexture>;

    static std::optional<FileStamp> file_stamp(const std::filesystem::path& file);
    Result<brushes::DrawingProperties> properties_of(const std::filesystem::path& file);
    // The texture at `side` squared, tinted when `tint` is given; the cached
    // copy, not to be changed.
    Result<SDL_Surface*> texture_of(const std::filesystem::path& file, int side, std::optional<Rgb> tint);
    Result<SDL_Surface*> prepare(CachedTexture& entry, int side, std::optional<Rgb> tint);
    void forget_texture(const std::filesystem::path& file);
    void forget_all_textures();
    // Recounts `entry` and drops the least recently used others until the budget holds.
    void account(TextureList::iterator entry);
    void report(const std::string& key, const std::string& reason);

    bool caching_;
    std::mt19937 random_;
    bool error_reported_ = false;
    std::map<std::filesystem::path, CachedProperties> properties_;
    std::size_t texture_budget_;
    TextureList textures_;  // most recently used first
    std::map<std::filesystem::path, TextureList::iterator> texture_index_;
    std::size_t texture_bytes_ = 0;
    std::filesystem::path current_folder_;
};

}  // namespace vorlapad
