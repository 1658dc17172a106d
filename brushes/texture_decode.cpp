#include "brushes/texture_decode.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vorlapad::brushes {

namespace {

namespace fs = std::filesystem;

struct RwClose {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};

// libpng longjmps out of every failure, so all it touches lives here, outside
// the frame that calls it.
struct PngStream {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::unique_ptr<SDL_RWops, RwClose> rw;
    char message[256] = "";
    int width = 0, height = 0;  // wanted
    int source_width = 0, source_height = 0;
    bool whole_only = false;  // a kind this reading cannot give as the whole decode does
    std::vector<png_byte> row;
    std::vector<int> columns;
    SDL_Surface* scaled = nullptr;

    PngStream() = default;
    PngStream(const PngStream&) = delete;
    PngStream& operator=(const PngStream&) = delete;
    ~PngStream() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        SDL_FreeSurface(scaled);
    }
};

void png_failed(png_structp png, png_const_charp message) {
    auto* stream = static_cast<PngStream*>(png_get_error_ptr(png));
    std::snprintf(stream->message, sizeof stream->message, "%s", message);
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

void png_read(png_structp png, png_bytep data, std::size_t length) {
    auto* stream = static_cast<PngStream*>(png_get_io_ptr(png));
    if (SDL_RWread(stream->rw.get(), data, 1, length) != length) png_error(png, "the file ends early");
}

// Target pixel centre (t + 0.5) lands on source pixel floor((t + 0.5) * source / target),
// as in scale_nearest.
int sample(long long t, long long source_size, long long target_size) {
    return int((2 * t + 1) * source_size / (2 * target_size));
}

// Only plain data lives in this frame: a longjmp out of libpng skips it.
bool run_png(PngStream& s, ImageLimits limits) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_set_read_fn(s.png, &s, png_read);
    png_set_user_limits(s.png, png_uint_32(limits.max_side), png_uint_32(limits.max_side));
    // Each chunk's CRC already tells a damaged file; zlib's own sum over every
    // decoded byte cost a fifth of a large texture's decoding.
    png_set_option(s.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info(s.png, s.info);
    s.source_width = int(png_get_image_width(s.png, s.info));
    s.source_height = int(png_get_image_height(s.png, s.info));
    if (std::uint64_t(s.source_width) * std::uint64_t(s.source_height) > limits.max_pixels) {
        std::snprintf(s.message, sizeof s.message, "it has more than %llu pixels",
                      static_cast<unsigned long long>(limits.max_pixels));
        return false;
    }
    // Interlaced rows come in seven passes over the whole picture. SDL_image
    // compares a 16-bit picture's transparent colour after dropping the low
    // bytes, libpng before: another set of holes.
    if (png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE) {
        s.whole_only = true;
        std::snprintf(s.message, sizeof s.message, "it is interlaced");
        return false;
    }
    if (png_get_bit_depth(s.png, s.info) == 16 && png_get_valid(s.png, s.info, PNG_INFO_tRNS)) {
        s.whole_only = true;
        std::snprintf(s.message, sizeof s.message, "it is a 16-bit picture with a transparent colour");
        return false;
    }
    // What SDL_image and the conversion to ARGB make of every colour type:
    // 8 bits a channel, palettes and grey expanded, a transparent colour or
    // index as alpha 0, opaque alpha where there is none. Plain RGB and RGBA
    // need none of it: only the pixels kept are rearranged.
    const auto colour_type = png_get_color_type(s.png, s.info);
    const bool plain = png_get_bit_depth(s.png, s.info) == 8 && !png_get_valid(s.png, s.info, PNG_INFO_tRNS) &&
                       (colour_type == PNG_COLOR_TYPE_RGB || colour_type == PNG_COLOR_TYPE_RGBA);
    if (!plain) {
        png_set_strip_16(s.png);
        png_set_packing(s.png);
        png_set_expand(s.png);
        png_set_gray_to_rgb(s.png);
        png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
    }
    png_read_update_info(s.png, s.info);
    const int channels = png_get_channels(s.png, s.info);
    if ((channels != 3 && channels != 4) ||
        png_get_rowbytes(s.png, s.info) != std::size_t(s.source_width) * std::size_t(channels)) {
        std::snprintf(s.message, sizeof s.message, "its pixels do not come as 8-bit RGB");
        return false;
    }
    s.row.resize(std::size_t(s.source_width) * std::size_t(channels));
    s.columns.resize(std::size_t(s.width));
    for (int x = 0; x < s.width; ++x) s.columns[std::size_t(x)] = sample(x, s.source_width, s.width) * channels;
    int y = 0;
    for (int source_y = 0; source_y < s.source_height; ++source_y) {
        png_read_row(s.png, s.row.data(), nullptr);
        for (; y < s.height && sample(y, s.source_height, s.height) == source_y; ++y) {
            auto* out = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(s.scaled->pixels) +
                                                  std::size_t(y) * std::size_t(s.scaled->pitch));
            for (int x = 0; x < s.width; ++x) {
                const png_byte* p = s.row.data() + s.columns[std::size_t(x)];
                const Uint32 alpha = channels == 4 ? p[3] : 0xFF;
                out[x] = alpha << 24 | Uint32(p[0]) << 16 | Uint32(p[1]) << 8 | p[2];
            }
        }
    }
    // The rest of the file as the whole decode reads it: a damaged end is refused alike.
    png_read_end(s.png, s.info);
    return true;
}

Result<SurfacePtr> stream_png(const fs::path& file, int width, int height, ImageLimits limits, bool& whole_only) {
    whole_only = false;
    if (width < 1 || height < 1) return Error{"no size to scale it to"};
    PngStream s;
    s.width = width;
    s.height = height;
    s.rw.reset(SDL_RWFromFile(file.string().c_str(), "rb"));
    if (!s.rw) return Error{std::string("it cannot be read (") + SDL_GetError() + ")"};
    png_byte signature[8];
    if (SDL_RWread(s.rw.get(), signature, 1, sizeof signature) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0)
        return Error{"it is not a PNG picture"};
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, png_failed, png_warned);
    if (s.png) s.info = png_create_info_struct(s.png);
    if (!s.png || !s.info) return Error{"there is not enough memory for its decoder"};
    png_set_sig_bytes(s.png, sizeof signature);
    s.scaled = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s.scaled) return Error{std::string("there is not enough memory for its pixels (") + SDL_GetError() + ")"};
    if (!run_png(s, limits)) {
        whole_only = s.whole_only;
        return Error{std::string("its PNG data cannot be decoded (") + s.message + ")"};
    }
    SDL_SetSurfaceBlendMode(s.scaled, SDL_BLENDMODE_BLEND);
    return SurfacePtr(std::exchange(s.scaled, nullptr));
}

}  // namespace

Result<SurfacePtr> decode_png_scaled(const fs::path& file, int width, int height, ImageLimits limits) {
    bool whole_only = false;
    return stream_png(file, width, height, limits, whole_only);
}

Result<DecodedTexture> decode_texture(const fs::path& file, int side, std::size_t keep_whole_bytes) {
    // The walk refuses, before any decoding, what the whole decode would refuse.
    const auto header = read_image_header(file, kTextureLimits);
    if (!header) return Error{header.error()};
    const auto pixels = std::uint64_t(header->width) * std::uint64_t(header->height);
    DecodedTexture decoded;
    if (header->format == "PNG" && pixels > std::uint64_t(side) * std::uint64_t(side) &&
        pixels * 4 > keep_whole_bytes) {
        bool whole_only = false;
        auto scaled = stream_png(file, side, side, kTextureLimits, whole_only);
        if (scaled) {
            decoded.scaled = std::move(scaled).value();
            return decoded;
        }
        if (!whole_only) return Error{scaled.error()};
    }
    auto whole = load_image(file, kTextureLimits);
    if (!whole) return Error{whole.error()};
    decoded.full = std::move(whole).value();
    return decoded;
}

}  // namespace vorlapad::brushes
