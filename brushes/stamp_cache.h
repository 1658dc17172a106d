// Brush stamps made ready from the brush's files. Every stamp looks at the
// files afresh, so an edit to a brush shows on the very next stamp; what was
// parsed or decoded is kept, keyed by path, file size and modification time,
// and used again while those are unchanged. Decoded textures are kept within a
// byte budget, the least recently used going first.
#pragma once

#include "brushes/properties.h"
#include "platform/result.h"
#include "raster/image_file.h"
#include "raster/raster.h"

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace vorlapad::brushes {

// What one stamp needs to know, read under the canvas lock at its start.
struct StampSettings {
    std::string brushDirectory;
    std::string pentexture;  // brush key, also the folder's name
    int pen_size = 4;
    Rgb pencolour;
    Rgb bgcolour;
    bool eraser = false;
};

// One stamp, scaled, tinted, rotated and (for the eraser) filled as the brush
// and the pen ask: all that is left is to paint it.
struct ReadyStamp {
    SDL_Surface* surface = nullptr;  // the cache's copy, or `made`
    SurfacePtr made;
};

// The line joining a stroke's positions, when the brush draws one.
struct StampLine {
    Rgb colour;
    int width = 0;  // 0: no line
};

class StampCache {
public:
    // Largest stamp edge; a bigger pen would need gigabytes per stamp.
    static constexpr int kMaxStampSide = 4096;
    // Decoded, scaled and tinted copies together. The texture of the stamp being
    // drawn is kept even when it alone is larger (then without its full-size copy).
    static constexpr std::size_t kTextureCacheBytes = std::size_t(64) << 20;
    // Full-size copies kept besides the scaled one: textures up to 512 x 512.
    static constexpr std::size_t kFullCopyBytes = std::size_t(1) << 20;

    // `caching` false decodes every file on every stamp (for comparison only).
    explicit StampCache(bool caching = true, std::size_t texture_budget = kTextureCacheBytes);

    // The next stamp of the pen in `settings`, or why it cannot be made. A
    // ready stamp's `surface` is valid until the next call.
    Result<ReadyStamp> next(const StampSettings& settings);
    // The joining line of the pen in `settings`, or why the brush cannot be used.
    Result<StampLine> line(const StampSettings& settings);

    void seed(std::uint32_t seed) { random_.seed(seed); }
    // What the kept textures hold, in bytes of pixels.
    std::size_t texture_bytes() const { return texture_bytes_; }

private:
    struct FileStamp {
        std::uintmax_t size = 0;
        std::int64_t mtime = 0;  // nanoseconds
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };
    struct CachedProperties {
        FileStamp stamp;
        Result<DrawingProperties> properties;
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
    Result<DrawingProperties> properties_of(const std::filesystem::path& file);
    // The properties of the brush in `settings`; only that brush's files are kept.
    Result<DrawingProperties> brush_properties(const StampSettings& settings);
    // The texture at `side` squared, tinted when `tint` is given; the cached
    // copy, not to be changed.
    Result<SDL_Surface*> texture_of(const std::filesystem::path& file, int side, std::optional<Rgb> tint);
    Result<SDL_Surface*> prepare(CachedTexture& entry, int side, std::optional<Rgb> tint);
    void forget_texture(const std::filesystem::path& file);
    void forget_all_textures();
    // Recounts `entry` and drops the least recently used others until the budget holds.
    void account(TextureList::iterator entry);

    bool caching_;
    std::mt19937 random_;
    std::map<std::filesystem::path, CachedProperties> properties_;
    std::size_t texture_budget_;
    TextureList textures_;  // most recently used first
    std::map<std::filesystem::path, TextureList::iterator> texture_index_;
    std::size_t texture_bytes_ = 0;
    std::filesystem::path current_folder_;
};

}  // namespace vorlapad::brushes
