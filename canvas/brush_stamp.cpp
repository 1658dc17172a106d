/*
 * Paints one textured brush stamp and, for brushes that ask for it, a line joining it to the
 * previous one. stamp() gets the brush's properties, then a texture at the pen's size, works on a
 * copy where it must alter pixels, and blits the result. Each check that can end a stamp early
 * comes before the first pixel is painted. textures_ holds the decoded images in order of use,
 * texture_index_ finds them by path, and texture_bytes_ is their total, so these three must change
 * together.
 */
#include "canvas/brush_stamp.h"

#include "app/platform/output.h"
#include "brushes/display_text.h"

#include <algorithm>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#endif

namespace vorlapad {

namespace {

namespace fs = std::filesystem;

// Counts by pitch, so row padding is included: a pitch of 256 and a height of 64 give 16384 bytes.
// The factors are widened before multiplying, so the product is not limited to int. A copy not
// made yet counts as 0.
std::size_t surface_bytes(const SDL_Surface* surface) {
    return surface ? std::size_t(surface->pitch) * std::size_t(surface->h) : 0;
}

}  // namespace

BrushStamper::BrushStamper(bool caching, std::size_t texture_budget)
    : caching_(caching), texture_budget_(texture_budget) {}

std::optional<BrushStamper::FileStamp> BrushStamper::file_stamp(const fs::path& file) {
#if defined(__unix__) || defined(__APPLE__)
    struct stat info {};
    // Follows symbolic links, so it is the target's size and time that count. A directory or a
    // pipe is treated like a missing file.
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
#if defined(__APPLE__)
    const auto& time = info.st_mtimespec;
#else
    const auto& time = info.st_mtim;
#endif
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    return FileStamp{std::uintmax_t(info.st_size), std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec};
#else
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    const auto size = fs::file_size(file, error);
    if (error) return std::nullopt;
    const auto time = fs::last_write_time(file, error);
    if (error) return std::nullopt;
    return FileStamp{
        size, std::int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count())};
#endif
}

Result<brushes::DrawingProperties> BrushStamper::properties_of(const fs::path& file) {
    // Taken before the file is read: if the file is changed during the read, the older stamp is
    // stored, and the next call sees a difference and reads again.
    const auto stamp = file_stamp(file);
    if (!stamp) {
        properties_.erase(file);
        std::error_code error;
        if (!fs::is_directory(file.parent_path(), error))
            return Error{"there is no brush folder " + file.parent_path().string()};
        return Error{std::string(brushes::kPropertiesFile) + " is missing"};
    }
    if (caching_) {
        auto found = properties_.find(file);
        if (found != properties_.end() && found->second.stamp == *stamp) return found->second.properties;
    }
    Result<brushes::DrawingProperties> result = [&]() -> Result<brushes::DrawingProperties> {
        const auto json = brushes::read_properties(file);
        if (!json) return Error{std::string(brushes::kPropertiesFile) + ": " + json.error()};
        auto drawing = brushes::drawing_properties(*json);
        if (!drawing) return Error{std::string(brushes::kPropertiesFile) + ": " + drawing.error()};
        return drawing;
    }();
    // Failures are stored too, so a broken properties file is not parsed again until its size or
    // time changes.
    properties_.insert_or_assign(file, CachedProperties{*stamp, result});
    return result;
}

void BrushStamper::forget_texture(const fs::path& file) {
    auto found = texture_index_.find(file);
    if (found == texture_index_.end()) return;
    texture_bytes_ -= found->second->bytes;
    textures_.erase(found->second);
    // Erased by iterator, not by path: account() passes the path held in the list entry, which the
    // line above has just destroyed.
    texture_index_.erase(found);
}

void BrushStamper::forget_all_textures() {
    textures_.clear();
    texture_index_.clear();
    texture_bytes_ = 0;
}

// Call this after any change to the entry's surfaces. It takes the entry's old count off the total
// and adds the new one, then drops entries from the back of the list. With a budget of 100, an
// entry now at 60 and an older one at 50 make 110, so the older goes and 60 remain.
void BrushStamper::account(TextureList::iterator entry) {
    texture_bytes_ -= entry->bytes;
    entry->bytes =
        surface_bytes(entry->converted.get()) + surface_bytes(entry->scaled.get()) + surface_bytes(entry->tinted.get());
    texture_bytes_ += entry->bytes;
    while (texture_bytes_ > texture_budget_ && textures_.size() > 1) {
        auto oldest = std::prev(textures_.end());
        if (oldest == entry) break;
        forget_texture(oldest->file);
    }
    if (texture_bytes_ > texture_budget_ && entry->converted) {
        // The stamp needs only its scaled copy; a new pen size decodes again.
        texture_bytes_ -= surface_bytes(entry->converted.get());
        entry->bytes -= surface_bytes(entry->converted.get());
        entry->converted.reset();
    }
}

Result<SDL_Surface*> BrushStamper::texture_of(const fs::path& file, int side, std::optional<Rgb> tint_colour) {
    const auto stamp = file_stamp(file);
    if (!stamp) {
        forget_texture(file);
        return Error{"the texture " + file.filename().string() + " is missing"};
    }
    auto found = texture_index_.find(file);
    // A stored decoding error lives in the entry as well, so a changed file also gets a new
    // attempt.
    if (!caching_ || found == texture_index_.end() || found->second->stamp != *stamp) {
        forget_texture(file);
        CachedTexture fresh;
        fresh.file = file;
        fresh.stamp = *stamp;
        textures_.push_front(std::move(fresh));
        found = texture_index_.insert_or_assign(file, textures_.begin()).first;
    } else {
        // Splicing moves the node without invalidating iterators, so texture_index_ needs no
        // update.
        textures_.splice(textures_.begin(), textures_, found->second);
    }
    const auto entry = found->second;
    auto result = prepare(*entry, side, tint_colour);
    // Runs even when prepare() failed, since surfaces may have been made or released by then. It
    // never releases this entry's scaled or tinted copy, so the pointer in the result stays valid.
    account(entry);
    return result;
}

// Works in up to three steps, decode, scale and tint, and skips those whose result still fits.
// Only a decoding failure is remembered in the entry; a failed scaling or duplication leaves a
// null surface, so the next call tries again.
Result<SDL_Surface*> BrushStamper::prepare(CachedTexture& entry, int side, std::optional<Rgb> tint_colour) {
    const std::string name = entry.file.filename().string();
    if (!entry.error.empty()) return Error{entry.error};
    const bool rescale = !entry.scaled || entry.scaled_side != side;
    if (rescale && !entry.converted) {
        // The loader refuses what is too large before decoding, and every format
        // it cannot size up front; colour keys come back as alpha.
        auto loaded = load_image(entry.file, kTextureLimits);
        if (!loaded) {
            entry.error = "the texture " + name + " cannot be used: " + loaded.error();
            return Error{entry.error};
        }
        entry.converted = std::move(loaded).value();
    }
    if (rescale) {
        // The tinted copy was made from the old size and would otherwise be returned at the wrong
        // one.
        entry.tinted.reset();
        entry.scaled = scale_nearest(entry.converted.get(), side, side);
        entry.scaled_side = side;
        if (!entry.scaled) return Error{"the texture " + name + " could not be scaled (" + SDL_GetError() + ")"};
    }
    if (!tint_colour) return entry.scaled.get();
    if (!entry.tinted || !(entry.tinted_with == *tint_colour)) {
        entry.tinted.reset(SDL_DuplicateSurface(entry.scaled.get()));
        if (!entry.tinted) return Error{std::string("out of memory for the stamp (") + SDL_GetError() + ")"};
        tint(entry.tinted.get(), *tint_colour);
        entry.tinted_with = *tint_colour;
    }
    return entry.tinted.get();
}

void BrushStamper::report(const std::string& key, const std::string& reason) {
    // The flag stays set until new_stroke(), so a brush that fails at each stamp does not flood
    // the output.
    if (error_reported_) return;
    error_reported_ = true;
    say("Error: cannot draw with the brush '" + brushes::shorten_text(key, brushes::kLineTextLength) +
        "': " + brushes::shorten_text(reason, brushes::kLineTextLength));
}

SDL_Rect BrushStamper::stamp(SDL_Surface* target, const StampSettings& settings, SDL_Point position,
                             std::optional<SDL_Point>& last_pos) {
    SDL_Rect changed{0, 0, 0, 0};
    const fs::path folder = fs::path(settings.brushDirectory) / settings.pentexture;
    // Only the brush in use is kept; a brush switched away from is read afresh later anyway.
    if (folder != current_folder_) {
        properties_.clear();
        forget_all_textures();
        current_folder_ = folder;
    }

    const auto properties = properties_of(folder / brushes::kPropertiesFile);
    if (!properties) {
        report(settings.pentexture, properties.error());
        return changed;
    }
    const int side = settings.pen_size + 4;
    // A pen size of 4 gives a side of 8; 4092 gives 4096, the largest accepted.
    if (side < 1 || side > kMaxStampSide) {
        report(settings.pentexture,
               "the pen size " + std::to_string(settings.pen_size) + " is too large for a texture");
        return changed;
    }
    // The eraser needs no tint, because its copy is filled with the background colour before the
    // blit.
    const bool tinted = properties->useColour && !settings.eraser;
    const auto texture = texture_of(folder / brushes::texture_file(properties->textureAmount, random_), side,
                                    tinted ? std::optional(settings.pencolour) : std::nullopt);
    if (!texture) {
        report(settings.pentexture, texture.error());
        return changed;
    }
    // The cached texture stays as it is; rotation makes a new surface, the eraser paints a copy.
    SDL_Surface* work = *texture;
    SurfacePtr made;
    if (properties->rotate) {
        const int degrees = std::uniform_int_distribution<int>(0, 360)(random_);
        made = rotate_degrees(work, degrees);
    } else if (settings.eraser) {
        made.reset(SDL_DuplicateSurface(work));
    }
    // A null copy is an error only where one was needed; a plain pen stamp blits the cached
    // surface directly. Checked before the line is drawn, so a failure leaves the target
    // untouched.
    if ((properties->rotate || settings.eraser) && !made) {
        report(settings.pentexture, std::string("the stamp could not be made (") + SDL_GetError() + ")");
        return changed;
    }
    if (made) work = made.get();

    const Rgb colour = settings.eraser ? settings.bgcolour : settings.pencolour;
    if (properties->drawLine && last_pos) {
        // A pen size of 4 with a lineSize of 2 gives 10; a negative lineSize cannot bring the
        // width below 1.
        const int width = std::max(1, 2 * settings.pen_size + properties->lineSize);
        changed = rect_union(changed, wide_line(target, *last_pos, position, width, colour));
    }
    // Set only once nothing can fail any more, so after failed stamps the next line starts where
    // the last good one was painted.
    last_pos = position;
    // Here `work` is the rotated surface or the duplicate, never the cached texture, which later
    // pen stamps use again.
    if (settings.eraser) fill_opaque(work, settings.bgcolour);
    return rect_union(changed, blit_centred(work, target, position));
}

}  // namespace vorlapad
