#include "canvas/brush_stamp.h"

#include "app/platform/output.h"
#include "brushes/display_text.h"

#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#endif

namespace vorlapad {

namespace {

namespace fs = std::filesystem;

// Decoding is refused for larger files of formats whose header we cannot read.
constexpr std::uintmax_t kMaxUncheckedFileBytes = 64u << 20;

std::uint64_t big_endian(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
    return value;
}

std::uint64_t little_endian(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> jpeg_size(std::ifstream& in) {
    // Walk the marker segments up to the first start-of-frame, which holds the size.
    in.seekg(2);
    for (int segments = 0; segments < 4096 && in; ++segments) {
        int byte = in.get();
        if (byte != 0xFF) return std::nullopt;
        int marker = in.get();
        while (marker == 0xFF) marker = in.get();
        if (marker == EOF) return std::nullopt;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) continue;
        unsigned char length_bytes[2];
        if (!in.read(reinterpret_cast<char*>(length_bytes), 2)) return std::nullopt;
        const auto length = big_endian(length_bytes, 2);
        if (length < 2) return std::nullopt;
        const bool start_of_frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (start_of_frame) {
            unsigned char frame[5];
            if (!in.read(reinterpret_cast<char*>(frame), 5)) return std::nullopt;
            return std::pair{big_endian(frame + 3, 2), big_endian(frame + 1, 2)};
        }
        in.seekg(std::streamoff(length - 2), std::ios::cur);
    }
    return std::nullopt;
}

std::string dimensions(std::uint64_t w, std::uint64_t h) { return std::to_string(w) + " × " + std::to_string(h); }

std::optional<std::string> size_refusal(std::uint64_t w, std::uint64_t h) {
    if (w == 0 || h == 0) return "its size is " + dimensions(w, h) + " pixels";
    if (w > std::uint64_t(BrushStamper::kMaxTextureSide) || h > std::uint64_t(BrushStamper::kMaxTextureSide) ||
        w * h > BrushStamper::kMaxTexturePixels)
        return "it declares " + dimensions(w, h) + " pixels, more than a texture may have (" +
               std::to_string(BrushStamper::kMaxTexturePixels) + " pixels, " +
               std::to_string(BrushStamper::kMaxTextureSide) + " a side)";
    return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::uint64_t, std::uint64_t>> declared_image_size(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 26> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    const auto got = std::size_t(in.gcount());
    in.clear();
    const unsigned char* p = head.data();

    static constexpr unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (got >= 24 && std::equal(std::begin(png), std::end(png), p) && std::equal(p + 12, p + 16, "IHDR"))
        return std::pair{big_endian(p + 16, 4), big_endian(p + 20, 4)};
    if (got >= 10 && (std::equal(p, p + 6, "GIF87a") || std::equal(p, p + 6, "GIF89a")))
        return std::pair{little_endian(p + 6, 2), little_endian(p + 8, 2)};
    if (got >= 26 && p[0] == 'B' && p[1] == 'M') {
        if (little_endian(p + 14, 4) == 12) return std::pair{little_endian(p + 18, 2), little_endian(p + 20, 2)};
        const auto w = std::int32_t(little_endian(p + 18, 4));
        const auto h = std::int32_t(little_endian(p + 22, 4));  // negative for top-down rows
        return std::pair{std::uint64_t(std::abs(std::int64_t(w))), std::uint64_t(std::abs(std::int64_t(h)))};
    }
    if (got >= 2 && p[0] == 0xFF && p[1] == 0xD8) return jpeg_size(in);
    return std::nullopt;
}

BrushStamper::BrushStamper(bool caching) : caching_(caching) {}

std::optional<BrushStamper::FileStamp> BrushStamper::file_stamp(const fs::path& file) {
#if defined(__unix__) || defined(__APPLE__)
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
#if defined(__APPLE__)
    const auto& time = info.st_mtimespec;
#else
    const auto& time = info.st_mtim;
#endif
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
    properties_.insert_or_assign(file, CachedProperties{*stamp, result});
    return result;
}

Result<SDL_Surface*> BrushStamper::texture_of(const fs::path& file, int side, std::optional<Rgb> tint_colour) {
    const std::string name = file.filename().string();
    const auto stamp = file_stamp(file);
    if (!stamp) {
        textures_.erase(file);
        return Error{"the texture " + name + " is missing"};
    }
    auto found = textures_.find(file);
    if (!caching_ || found == textures_.end() || found->second.stamp != *stamp) {
        CachedTexture entry{*stamp, nullptr, {}, 0, nullptr, {}, nullptr};
        // A tiny file can claim a huge picture; refuse it before the decoder allocates it.
        const auto declared = declared_image_size(file);
        std::optional<std::string> refusal;
        if (declared)
            refusal = size_refusal(declared->first, declared->second);
        else if (stamp->size > kMaxUncheckedFileBytes)
            refusal = "the file has " + std::to_string(stamp->size) + " bytes, too many for a texture";
        if (!refusal) {
            SurfacePtr decoded(IMG_Load(file.string().c_str()));
            if (!decoded)
                refusal = "it could not be read as an image (" + std::string(IMG_GetError()) + ")";
            else if (auto too_big = size_refusal(std::uint64_t(decoded->w), std::uint64_t(decoded->h)))
                refusal = too_big;
            else if (!(entry.converted = convert_with_alpha(decoded.get())))
                refusal = "it could not be converted (" + std::string(SDL_GetError()) + ")";
        }
        if (refusal) entry.error = "the texture " + name + " cannot be used: " + *refusal;
        found = textures_.insert_or_assign(file, std::move(entry)).first;
    }
    CachedTexture& entry = found->second;
    if (!entry.converted) return Error{entry.error};
    if (!entry.scaled || entry.scaled_side != side) {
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
        textures_.clear();
        current_folder_ = folder;
    }

    const auto properties = properties_of(folder / brushes::kPropertiesFile);
    if (!properties) {
        report(settings.pentexture, properties.error());
        return changed;
    }
    const int side = settings.pen_size + 4;
    if (side < 1 || side > kMaxStampSide) {
        report(settings.pentexture,
               "the pen size " + std::to_string(settings.pen_size) + " is too large for a texture");
        return changed;
    }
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
    if ((properties->rotate || settings.eraser) && !made) {
        report(settings.pentexture, std::string("the stamp could not be made (") + SDL_GetError() + ")");
        return changed;
    }
    if (made) work = made.get();

    const Rgb colour = settings.eraser ? settings.bgcolour : settings.pencolour;
    if (properties->drawLine && last_pos) {
        const int width = std::max(1, 2 * settings.pen_size + properties->lineSize);
        changed = rect_union(changed, wide_line(target, *last_pos, position, width, colour));
    }
    last_pos = position;
    if (settings.eraser) fill_opaque(work, settings.bgcolour);
    return rect_union(changed, blit_centred(work, target, position));
}

}  // namespace vorlapad
