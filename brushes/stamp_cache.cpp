/*
 * Makes a brush stamp ready to paint. next() reads the brush's properties, picks a texture file
 * and passes it to texture_of(), which finds or creates the cache entry; prepare() fills that
 * entry in stages, full size, then scaled, then tinted, and account() afterwards settles the byte
 * total. Rotation and the eraser's fill come last, on a surface outside the cache. The texture
 * list, its index and the byte total must change together. line() shares just the properties step.
 */
#include "brushes/stamp_cache.h"

#include "brushes/texture_decode.h"

#include <algorithm>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#endif

namespace vorlapad::brushes {

namespace {

namespace fs = std::filesystem;

// The stamp's side is pen_size + 4, so pen sizes from -3 (side 1) to 4092 (side 4096) pass. This
// has to come before texture_of(), which allocates surfaces of that side.
Result<void> side_fits(const StampSettings& settings) {
    const int side = settings.pen_size + 4;
    if (side < 1 || side > StampCache::kMaxStampSide)
        return Error{"the pen size " + std::to_string(settings.pen_size) + " is too large for a texture"};
    return {};
}

// Pitch times height counts row padding as well. A stage not yet made is null and counts 0, so
// account() can add up all three.
std::size_t surface_bytes(const SDL_Surface* surface) {
    return surface ? std::size_t(surface->pitch) * std::size_t(surface->h) : 0;
}

}  // namespace

StampCache::StampCache(bool caching, std::size_t texture_budget) : caching_(caching), texture_budget_(texture_budget) {}

std::optional<StampCache::FileStamp> StampCache::file_stamp(const fs::path& file) {
#if defined(__unix__) || defined(__APPLE__)
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
#if defined(__APPLE__)
    const auto& time = info.st_mtimespec;
#else
    const auto& time = info.st_mtim;
#endif
    // Whole seconds alone would miss a second edit within one second that leaves the size
    // unchanged.
    return FileStamp{std::uintmax_t(info.st_size), std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec};
#else
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    const auto size = fs::file_size(file, error);
    if (error) return std::nullopt;
    const auto time = fs::last_write_time(file, error);
    if (error) return std::nullopt;
    // This clock's epoch need not be the Unix one; stamps are compared just with each other, so
    // that does not matter.
    return FileStamp{
        size, std::int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count())};
#endif
}

// A failed parse is kept like a good one, so a broken file costs one parse until its size or time
// changes.
Result<DrawingProperties> StampCache::properties_of(const fs::path& file) {
    const auto stamp = file_stamp(file);
    if (!stamp) {
        properties_.erase(file);
        std::error_code error;
        if (!fs::is_directory(file.parent_path(), error))
            return Error{"there is no brush folder " + file.parent_path().string()};
        return Error{std::string(kPropertiesFile) + " is missing"};
    }
    if (caching_) {
        auto found = properties_.find(file);
        if (found != properties_.end() && found->second.stamp == *stamp) return found->second.properties;
    }
    Result<DrawingProperties> result = [&]() -> Result<DrawingProperties> {
        const auto json = read_properties(file);
        if (!json) return Error{std::string(kPropertiesFile) + ": " + json.error()};
        auto drawing = drawing_properties(*json);
        if (!drawing) return Error{std::string(kPropertiesFile) + ": " + drawing.error()};
        return drawing;
    }();
    // The stamp was taken before the file was read. If the file is edited in between, the entry
    // carries the older stamp and the next call reads again.
    properties_.insert_or_assign(file, CachedProperties{*stamp, result});
    return result;
}

// `file` may refer into the entry itself, as when account() passes oldest->file, so it must not be
// read once the list node is erased. The index is therefore erased by iterator, not by key.
void StampCache::forget_texture(const fs::path& file) {
    auto found = texture_index_.find(file);
    if (found == texture_index_.end()) return;
    texture_bytes_ -= found->second->bytes;
    textures_.erase(found->second);
    texture_index_.erase(found);
}

void StampCache::forget_all_textures() {
    textures_.clear();
    texture_index_.clear();
    texture_bytes_ = 0;
}

// The entry's old count leaves the total before the new one enters, so the total stays the sum of
// every entry's `bytes`.
void StampCache::account(TextureList::iterator entry) {
    texture_bytes_ -= entry->bytes;
    entry->bytes =
        surface_bytes(entry->converted.get()) + surface_bytes(entry->scaled.get()) + surface_bytes(entry->tinted.get());
    texture_bytes_ += entry->bytes;
    // texture_of() has put `entry` at the front, so the others go first from the back. `entry`
    // itself must survive: the caller is about to use a surface it owns.
    while (texture_bytes_ > texture_budget_ && textures_.size() > 1) {
        auto oldest = std::prev(textures_.end());
        if (oldest == entry) break;
        forget_texture(oldest->file);
    }
    if (texture_bytes_ > texture_budget_ && entry->converted) {
        // The stamp needs only its scaled copy; a new pen size decodes again.
        texture_bytes_ -= surface_bytes(entry->converted.get());
        // Lowered by the same amount as the total, or forget_texture() would later subtract too
        // much and wrap the unsigned total.
        entry->bytes -= surface_bytes(entry->converted.get());
        entry->converted.reset();
    }
}

Result<SDL_Surface*> StampCache::texture_of(const fs::path& file, int side, std::optional<Rgb> tint_colour) {
    const auto stamp = file_stamp(file);
    if (!stamp) {
        forget_texture(file);
        return Error{"the texture " + file.filename().string() + " is missing"};
    }
    auto found = texture_index_.find(file);
    // With caching off every call counts as a miss, and the entry is replaced.
    if (!caching_ || found == texture_index_.end() || found->second->stamp != *stamp) {
        forget_texture(file);
        CachedTexture fresh;
        fresh.file = file;
        fresh.stamp = *stamp;
        textures_.push_front(std::move(fresh));
        found = texture_index_.insert_or_assign(file, textures_.begin()).first;
    } else {
        // Splicing moves the node without copying it, so the iterators in the index stay valid.
        textures_.splice(textures_.begin(), textures_, found->second);
    }
    const auto entry = found->second;
    // The sizes are known only after prepare(), and a failed entry is accounted too, with what it
    // holds.
    auto result = prepare(*entry, side, tint_colour);
    account(entry);
    return result;
}

Result<SDL_Surface*> StampCache::prepare(CachedTexture& entry, int side, std::optional<Rgb> tint_colour) {
    const std::string name = entry.file.filename().string();
    // A decoding failure stays with the entry until the entry is replaced or dropped, so a bad
    // file is not decoded for each stamp.
    if (!entry.error.empty()) return Error{entry.error};
    const bool rescale = !entry.scaled || entry.scaled_side != side;
    if (rescale && !entry.converted) {
        // The walk refuses what is too large before decoding, and every format
        // it cannot size up front; colour keys come back as alpha. A large
        // texture comes at the stamp's size already: its full copy would push
        // the other textures out of the budget, and each stamp of theirs would
        // decode again. Another pen size decodes it once more.
        auto decoded = decode_texture(entry.file, side, kFullCopyBytes);
        if (!decoded) {
            entry.error = "the texture " + name + " cannot be used: " + decoded.error();
            return Error{entry.error};
        }
        // The tinted copy was made from the scaled one being replaced. When the decoder gives a
        // full copy, `scaled` becomes null here and the next step fills it.
        entry.tinted.reset();
        entry.converted = std::move(decoded.value().full);
        entry.scaled = std::move(decoded.value().scaled);
        entry.scaled_side = side;
    }
    if (rescale && entry.converted) {
        entry.tinted.reset();
        entry.scaled = scale_nearest(entry.converted.get(), side, side);
        entry.scaled_side = side;
        // Not stored in entry.error: `scaled` is null now, so the next stamp tries again.
        if (!entry.scaled) return Error{"the texture " + name + " could not be scaled (" + SDL_GetError() + ")"};
        if (surface_bytes(entry.converted.get()) > kFullCopyBytes) entry.converted.reset();
    }
    if (!tint_colour) return entry.scaled.get();
    // A new pen colour redoes just the tint, starting from the untinted scaled copy so that
    // colours do not build up.
    if (!entry.tinted || !(entry.tinted_with == *tint_colour)) {
        entry.tinted.reset(SDL_DuplicateSurface(entry.scaled.get()));
        if (!entry.tinted) return Error{std::string("out of memory for the stamp (") + SDL_GetError() + ")"};
        tint(entry.tinted.get(), *tint_colour);
        entry.tinted_with = *tint_colour;
    }
    return entry.tinted.get();
}

Result<DrawingProperties> StampCache::brush_properties(const StampSettings& settings) {
    const fs::path folder = fs::path(settings.brushDirectory) / settings.pentexture;
    // Only the brush in use is kept; a brush switched away from is read afresh later anyway.
    if (folder != current_folder_) {
        properties_.clear();
        forget_all_textures();
        current_folder_ = folder;
    }
    return properties_of(folder / kPropertiesFile);
}

Result<StampLine> StampCache::line(const StampSettings& settings) {
    const auto properties = brush_properties(settings);
    if (!properties) return Error{properties.error()};
    if (auto fits = side_fits(settings); !fits) return Error{fits.error()};
    StampLine line;
    line.colour = settings.eraser ? settings.bgcolour : settings.pencolour;
    // Pen size 4 with lineSize 3 gives 11; with lineSize -10 it gives -2, raised to 1, because 0
    // means no line.
    if (properties->drawLine) line.width = std::max(1, 2 * settings.pen_size + properties->lineSize);
    return line;
}

Result<ReadyStamp> StampCache::next(const StampSettings& settings) {
    const auto properties = brush_properties(settings);
    if (!properties) return Error{properties.error()};
    const fs::path folder = current_folder_;
    const int side = settings.pen_size + 4;
    if (auto fits = side_fits(settings); !fits) return Error{fits.error()};
    const bool tinted = properties->useColour && !settings.eraser;
    // The texture number and the angle below come from the same generator, so seed() fixes the
    // whole sequence of stamps.
    const auto texture = texture_of(folder / texture_file(properties->textureAmount, random_), side,
                                    tinted ? std::optional(settings.pencolour) : std::nullopt);
    if (!texture) return Error{texture.error()};

    // The cached texture stays as it is; rotation makes a new surface, the eraser fills a copy.
    ReadyStamp ready;
    ready.surface = *texture;
    if (properties->rotate) {
        const int degrees = std::uniform_int_distribution<int>(0, 360)(random_);
        ready.made = rotate_degrees(ready.surface, degrees);
    } else if (settings.eraser) {
        ready.made.reset(SDL_DuplicateSurface(ready.surface));
    }
    if ((properties->rotate || settings.eraser) && !ready.made)
        return Error{std::string("the stamp could not be made (") + SDL_GetError() + ")"};
    if (ready.made) ready.surface = ready.made.get();
    // By now `surface` is `made`, so the fill leaves the cached texture alone. With rotation it
    // covers the turned surface.
    if (settings.eraser) fill_opaque(ready.surface, settings.bgcolour);
    return ready;
}

}  // namespace vorlapad::brushes
