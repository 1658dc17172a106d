#include "canvas/raster/image_file.h"

#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

namespace vorlapad {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAccepted = "a PNG, JPEG, BMP or GIF picture";

struct RwDeleter {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
using RwPtr = std::unique_ptr<SDL_RWops, RwDeleter>;

enum class Format { png, jpeg, bmp, gif };

const char* name_of(Format format) {
    switch (format) {
        case Format::png:
            return "PNG";
        case Format::jpeg:
            return "JPEG";
        case Format::bmp:
            return "BMP";
        case Format::gif:
            return "GIF";
    }
    return "";
}

// Sizes as declared, before they are known to fit an int.
struct Declared {
    Format format = Format::png;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // A grey PNG with a transparent grey level (see to_argb).
    bool grey_with_transparency = false;
};

// Forward-only reads and skips over a file or a block of memory, never past
// its end.
class Reader {
public:
    explicit Reader(SDL_RWops* rw) : rw_(rw), left_(std::max<Sint64>(SDL_RWsize(rw) - SDL_RWtell(rw), 0)) {}

    bool read(void* out, std::size_t count) {
        if (count > left_ || (count > 0 && SDL_RWread(rw_, out, 1, count) != count)) return false;
        left_ -= count;
        return true;
    }
    std::optional<std::uint8_t> byte() {
        std::uint8_t value = 0;
        if (!read(&value, 1)) return std::nullopt;
        return value;
    }
    bool skip(std::uint64_t count) {
        if (count > left_ || (count > 0 && SDL_RWseek(rw_, static_cast<Sint64>(count), RW_SEEK_CUR) < 0)) return false;
        left_ -= count;
        return true;
    }

private:
    SDL_RWops* rw_;
    std::uint64_t left_;
};

std::uint64_t big_endian(const std::uint8_t* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
    return value;
}

std::uint64_t little_endian(const std::uint8_t* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

Error truncated(Format format) {
    return Error{std::string("it is truncated: it ends inside its ") + name_of(format) + " header"};
}

Error damaged(Format format, std::string_view what) {
    return Error{std::string("its ") + name_of(format) + " header is damaged (" + std::string(what) + ")"};
}

std::string dimensions(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Why a declared size is refused, or empty when it fits.
std::string size_refusal(std::uint64_t width, std::uint64_t height, ImageLimits limits) {
    if (width == 0 || height == 0) return "it declares " + dimensions(width, height) + " pixels";
    const auto side = std::uint64_t(std::max(limits.max_side, 0));
    if (width > side || height > side)
        return "it declares " + dimensions(width, height) + " pixels, more than " + std::to_string(side) + " a side";
    if (width * height > limits.max_pixels)
        return "it declares " + dimensions(width, height) + " pixels, more than " + std::to_string(limits.max_pixels) +
               " in all";
    return {};
}

// Every chunk is walked up to the image end: SDL_image's reader ignores the end
// of the data and lets libpng parse stale bytes again and again, so a PNG cut
// short could keep the decoder busy for minutes.
Result<Declared> png_header(Reader& in, ImageLimits limits) {
    constexpr Format kPng = Format::png;
    std::array<std::uint8_t, 8 + 8 + 13 + 4> head{};  // signature, IHDR length and type, IHDR, checksum
    if (!in.read(head.data(), head.size())) return truncated(kPng);
    if (big_endian(&head[8], 4) != 13 || std::memcmp(&head[12], "IHDR", 4) != 0)
        return damaged(kPng, "it does not start with its image header");
    Declared declared{kPng, big_endian(&head[16], 4), big_endian(&head[20], 4)};
    // Said before the walk, which a file of only a header does not survive.
    if (auto refusal = size_refusal(declared.width, declared.height, limits); !refusal.empty()) return Error{refusal};
    const bool grey = head[25] == 0;
    bool image_data = false;
    for (;;) {
        std::array<std::uint8_t, 8> chunk{};  // length, type
        if (!in.read(chunk.data(), chunk.size()))
            return Error{"it is truncated: its PNG data ends before its image end"};
        const std::uint64_t length = big_endian(&chunk[0], 4);
        if (length > 0x7FFFFFFF) return damaged(kPng, "a chunk longer than PNG allows");
        const auto is = [&](const char* type) { return std::memcmp(&chunk[4], type, 4) == 0; };
        if (is("IEND")) break;
        if (is("IDAT")) image_data = true;
        // A transparent grey level, as SDL_image sees it: before the image data.
        if (grey && !image_data && is("tRNS")) declared.grey_with_transparency = true;
        if (!in.skip(length + 4)) return Error{"it is truncated: a chunk of its PNG data ends after the file does"};
    }
    if (!image_data) return damaged(kPng, "no image data");
    return declared;
}

bool start_of_frame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Any number of segments may precede the frame header; each is skipped by its
// length, so the walk is linear in the file.
Result<Declared> jpeg_header(Reader& in) {
    constexpr Format kJpeg = Format::jpeg;
    if (!in.skip(2)) return truncated(kJpeg);
    for (;;) {
        auto first = in.byte();
        if (!first) return Error{"it is truncated: it ends before its JPEG frame header"};
        if (*first != 0xFF) return damaged(kJpeg, "a segment does not start with a marker");
        auto marker = in.byte();
        while (marker && *marker == 0xFF) marker = in.byte();  // fill bytes
        if (!marker) return truncated(kJpeg);
        if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD7)) continue;  // no length
        if (*marker == 0xDA || *marker == 0xD9) return Error{"its JPEG data has no frame header before its image data"};
        if (*marker == 0x00 || *marker == 0xD8) return damaged(kJpeg, "an unexpected marker");
        std::array<std::uint8_t, 2> length_bytes{};
        if (!in.read(length_bytes.data(), 2)) return truncated(kJpeg);
        const std::uint64_t length = big_endian(length_bytes.data(), 2);
        if (length < 2) return damaged(kJpeg, "a segment shorter than its length field");
        if (start_of_frame(*marker)) {
            std::array<std::uint8_t, 5> frame{};  // precision, height, width
            if (length < 2 + frame.size()) return damaged(kJpeg, "a frame header too short for a size");
            if (!in.read(frame.data(), frame.size())) return truncated(kJpeg);
            return Declared{kJpeg, big_endian(&frame[3], 2), big_endian(&frame[1], 2)};
        }
        if (!in.skip(length - 2)) return truncated(kJpeg);
    }
}

Result<Declared> bmp_header(Reader& in) {
    constexpr Format kBmp = Format::bmp;
    std::array<std::uint8_t, 14 + 4> head{};  // file header, info header size
    if (!in.read(head.data(), head.size())) return truncated(kBmp);
    const std::uint64_t info_size = little_endian(&head[14], 4);
    if (info_size == 12) {  // the oldest header: unsigned 16-bit sides
        std::array<std::uint8_t, 4> sides{};
        if (!in.read(sides.data(), sides.size())) return truncated(kBmp);
        return Declared{kBmp, little_endian(&sides[0], 2), little_endian(&sides[2], 2)};
    }
    if (info_size < 16) return damaged(kBmp, "an unknown info header");
    std::array<std::uint8_t, 8> sides{};
    if (!in.read(sides.data(), sides.size())) return truncated(kBmp);
    const auto width = std::int64_t(std::int32_t(little_endian(&sides[0], 4)));
    const auto height = std::int64_t(std::int32_t(little_endian(&sides[4], 4)));  // negative: rows top-down
    if (width < 0) return damaged(kBmp, "a negative width");
    return Declared{kBmp, std::uint64_t(width), std::uint64_t(height < 0 ? -height : height)};
}

bool skip_block(Reader& in) {
    auto size = in.byte();
    return size && in.skip(*size);
}

bool skip_sub_blocks(Reader& in) {
    for (;;) {
        auto size = in.byte();
        if (!size) return false;
        if (*size == 0) return true;
        if (!in.skip(*size)) return false;
    }
}

// SDL_image's LZW decoder follows each code's prefix chain onto a fixed stack
// and only notices a chain that points at itself: an entry made while the
// previous code is not yet in the table can close a longer loop, and the
// decoder then writes past its stack. Streams any encoder writes never do that,
// so such a stream is refused. The decoder's own rules are followed exactly,
// quirks included, so that the codes checked are the codes it will read.
enum class LzwData { sound, truncated, looping };

LzwData check_lzw(Reader& in, int min_code_size) {
    constexpr int kTableSize = 1 << 12;
    const int clear = 1 << min_code_size;
    const int end = clear + 1;
    int code_size = min_code_size + 1;
    int next = clear + 2;
    int next_wider = 2 * clear;
    enum class Expect { first, after_clear, any } expect = Expect::first;
    int previous = 0;
    bool ended = false;
    std::uint32_t bits = 0;
    int bit_count = 0;
    std::array<std::uint8_t, 255> block{};
    for (;;) {
        const auto size = in.byte();
        if (!size) return LzwData::truncated;
        if (*size == 0) return LzwData::sound;
        if (!in.read(block.data(), *size)) return LzwData::truncated;
        for (std::size_t i = 0; i < *size && !ended; ++i) {
            bits |= std::uint32_t(block[i]) << bit_count;
            bit_count += 8;
            while (bit_count >= code_size && !ended) {
                const int code = int(bits & ((1u << code_size) - 1));
                bits >>= code_size;
                bit_count -= code_size;
                if (expect == Expect::first && code == clear) continue;
                if (expect != Expect::any) {
                    previous = code;
                    expect = Expect::any;
                } else if (code == clear) {
                    code_size = min_code_size + 1;
                    next = clear + 2;
                    next_wider = 2 * clear;
                    expect = Expect::after_clear;
                } else if (code == end) {
                    ended = true;
                } else {
                    if (next < kTableSize) {
                        if (previous >= next) return LzwData::looping;
                        if (++next >= next_wider && next_wider < kTableSize) {
                            next_wider *= 2;
                            ++code_size;
                        }
                    }
                    previous = code;
                }
            }
        }
    }
}

// SDL_image decodes the first frame at its own size, so that is the size
// declared. The logical screen and every frame are checked against the limits
// all the same, in case a decoder allocates one of them.
Result<Declared> gif_header(Reader& in, ImageLimits limits) {
    constexpr Format kGif = Format::gif;
    std::array<std::uint8_t, 6 + 7> head{};  // signature, logical screen descriptor
    if (!in.read(head.data(), head.size())) return truncated(kGif);
    if (auto refusal = size_refusal(little_endian(&head[6], 2), little_endian(&head[8], 2), limits); !refusal.empty())
        return Error{"its logical screen: " + refusal};
    if ((head[10] & 0x80) && !in.skip(3u << ((head[10] & 7) + 1))) return truncated(kGif);  // global colour table
    std::optional<Declared> first;
    for (int frame = 1;; ++frame) {
        auto introducer = in.byte();
        if (!introducer || *introducer == 0x3B) break;  // many writers leave out the trailer
        if (*introducer == 0x21) {                      // extension: label, then sub-blocks
            const auto label = in.byte();
            if (!label) return truncated(kGif);
            // SDL_image takes a graphic control extension's first block whatever its
            // size, then skips blocks up to an empty one: an empty first block does
            // not end the extension there. Walked otherwise, the frame seen here is
            // not the frame it decodes.
            if (*label == 0xF9 && !skip_block(in)) return truncated(kGif);
            if (!skip_sub_blocks(in)) return truncated(kGif);
            --frame;
            continue;
        }
        if (*introducer != 0x2C) return damaged(kGif, "an unknown block");
        std::array<std::uint8_t, 9> descriptor{};  // left, top, width, height, flags
        if (!in.read(descriptor.data(), descriptor.size())) return truncated(kGif);
        const Declared size{kGif, little_endian(&descriptor[4], 2), little_endian(&descriptor[6], 2)};
        if (auto refusal = size_refusal(size.width, size.height, limits); !refusal.empty())
            return Error{"its frame " + std::to_string(frame) + ": " + refusal};
        if (!first) first = size;
        if ((descriptor[8] & 0x80) && !in.skip(3u << ((descriptor[8] & 7) + 1)))  // local colour table
            return truncated(kGif);
        const auto code_size = in.byte();
        if (!code_size) return truncated(kGif);
        // A frame the decoder cannot read would make it show a later one instead.
        if (*code_size < 1 || *code_size > 11) return damaged(kGif, "a frame's LZW code size");
        switch (check_lzw(in, *code_size)) {
            case LzwData::sound:
                break;
            case LzwData::truncated:
                return truncated(kGif);
            case LzwData::looping:
                return damaged(kGif, "frame " + std::to_string(frame) + "'s LZW codes refer to codes not yet defined");
        }
    }
    if (!first) return Error{"it is truncated: its GIF data holds no frame"};
    return *first;
}

// Formats recognised only to name them in the refusal.
const char* other_format(std::span<const std::uint8_t> head) {
    auto starts = [&](std::string_view magic) {
        return head.size() >= magic.size() && std::memcmp(head.data(), magic.data(), magic.size()) == 0;
    };
    if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' && std::isspace(head[2])) return "PNM";
    if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return "TIFF";
    if (starts("RIFF") && head.size() >= 12 && std::memcmp(&head[8], "WEBP", 4) == 0) return "WebP";
    if (starts("qoif")) return "QOI";
    if (starts("gimp xcf")) return "XCF";
    if (starts("/* XPM */")) return "XPM";
    if (starts("FORM")) return "IFF";
    if (starts("<svg") || starts("<?xml")) return "SVG";
    if (starts(std::string_view("\0\0\1\0", 4))) return "ICO";
    if (head.size() >= 3 && head[0] == 0x0A && head[1] <= 5 && head[2] == 1) return "PCX";
    return nullptr;
}

Result<Declared> declared_header(SDL_RWops* rw, ImageLimits limits) {
    std::array<std::uint8_t, 16> head{};
    const std::size_t got = SDL_RWread(rw, head.data(), 1, head.size());
    if (got == 0) return Error{"it is empty"};
    SDL_RWseek(rw, 0, RW_SEEK_SET);
    const std::span<const std::uint8_t> start(head.data(), got);
    auto starts = [&](std::string_view magic) {
        return got >= magic.size() && std::memcmp(head.data(), magic.data(), magic.size()) == 0;
    };
    Reader in(rw);
    if (starts("\x89PNG\r\n\x1A\n")) return png_header(in, limits);
    if (starts("\xFF\xD8")) return jpeg_header(in);
    if (starts("BM")) return bmp_header(in);
    if (starts("GIF87a") || starts("GIF89a")) return gif_header(in, limits);
    if (const char* other = other_format(start))
        return Error{std::string("it is a ") + other + " picture, not " + std::string(kAccepted)};
    return Error{"it is not " + std::string(kAccepted)};
}

Result<RwPtr> open_file(const fs::path& file) {
    std::error_code error;
    const auto status = fs::status(file, error);
    if (error) return Error{"it cannot be read (" + error.message() + ")"};
    if (!fs::is_regular_file(status)) return Error{"it is not a file"};
    const auto utf8 = file.u8string();
    RwPtr rw(SDL_RWFromFile(reinterpret_cast<const char*>(utf8.c_str()), "rb"));
    if (!rw) return Error{std::string("it cannot be read (") + SDL_GetError() + ")"};
    return rw;
}

Result<RwPtr> open_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return Error{"it is empty"};
    if (bytes.size() > std::size_t(INT32_MAX)) return Error{"it has too many bytes to be read"};
    RwPtr rw(SDL_RWFromConstMem(bytes.data(), int(bytes.size())));
    if (!rw) return Error{std::string("it cannot be read (") + SDL_GetError() + ")"};
    return rw;
}

// The header, refused exactly as load_from would refuse it before decoding.
Result<Declared> checked_header(SDL_RWops* rw, ImageLimits limits) {
    auto declared = declared_header(rw, limits);
    if (!declared) return declared;
    if (auto refusal = size_refusal(declared->width, declared->height, limits); !refusal.empty()) return Error{refusal};
    return declared;
}

Result<ImageHeader> header_of(SDL_RWops* rw, ImageLimits limits) {
    auto declared = checked_header(rw, limits);
    if (!declared) return Error{declared.error()};
    return ImageHeader{name_of(declared->format), int(declared->width), int(declared->height)};
}

// Grey PNGs with a transparent grey level come back from SDL_image as 16-bit
// pixels labelled RGB565 that really hold a grey byte and then an alpha byte.
SurfacePtr grey_alpha_to_argb(SDL_Surface* pairs) {
    SurfacePtr result(SDL_CreateRGBSurfaceWithFormat(0, pairs->w, pairs->h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!result) return nullptr;
    SDL_LockSurface(pairs);
    for (int y = 0; y < pairs->h; ++y) {
        const auto* from = static_cast<const std::uint8_t*>(pairs->pixels) + std::size_t(y) * pairs->pitch;
        auto* to =
            reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(result->pixels) + std::size_t(y) * result->pitch);
        for (int x = 0; x < pairs->w; ++x) {
            const Uint32 grey = from[2 * x];
            const Uint32 alpha = from[2 * x + 1];
            to[x] = alpha << 24 | grey << 16 | grey << 8 | grey;
        }
    }
    SDL_UnlockSurface(pairs);
    return result;
}

Result<SurfacePtr> to_argb(SurfacePtr decoded, bool grey_with_transparency) {
    Uint32 key = 0;
    const bool keyed = SDL_GetColorKey(decoded.get(), &key) == 0;
    SurfacePtr result;
    if (grey_with_transparency && decoded->format->BytesPerPixel == 2) {
        result = grey_alpha_to_argb(decoded.get());
    } else if (decoded->format->format == SDL_PIXELFORMAT_ARGB8888 && !keyed) {
        result = std::move(decoded);
    } else {
        // Converting turns a colour key into alpha 0 and expands a palette.
        result.reset(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    }
    decoded.reset();
    if (!result) return Error{std::string("there is not enough memory for its pixels (") + SDL_GetError() + ")"};
    SDL_SetColorKey(result.get(), SDL_FALSE, 0);
    SDL_SetSurfaceBlendMode(result.get(), SDL_BLENDMODE_BLEND);
    return result;
}

SDL_Surface* decode(Format format, SDL_RWops* rw) {
    // The format's own loader: IMG_LoadTyped_RW would sniff the bytes itself.
    switch (format) {
        case Format::png:
            return IMG_LoadPNG_RW(rw);
        case Format::jpeg:
            return IMG_LoadJPG_RW(rw);
        case Format::bmp:
            return IMG_LoadBMP_RW(rw);
        case Format::gif:
            return IMG_LoadGIF_RW(rw);
    }
    return nullptr;
}

Result<SurfacePtr> load_from(SDL_RWops* rw, ImageLimits limits) {
    auto declared = checked_header(rw, limits);
    if (!declared) return Error{declared.error()};
    if (SDL_RWseek(rw, 0, RW_SEEK_SET) != 0) return Error{std::string("it cannot be read (") + SDL_GetError() + ")"};
    SurfacePtr decoded(decode(declared->format, rw));
    if (!decoded)
        return Error{std::string("its ") + name_of(declared->format) + " data cannot be decoded (" + IMG_GetError() +
                     ")"};
    // Another size means the walk and the decoder read the file differently.
    if (std::uint64_t(decoded->w) != declared->width || std::uint64_t(decoded->h) != declared->height)
        return Error{"its " + std::string(name_of(declared->format)) + " data decodes to " +
                     dimensions(std::uint64_t(decoded->w), std::uint64_t(decoded->h)) + " pixels, not the " +
                     dimensions(declared->width, declared->height) + " it declares"};
    return to_argb(std::move(decoded), declared->grey_with_transparency);
}

}  // namespace

Result<ImageHeader> read_image_header(const fs::path& file, ImageLimits limits) {
    auto rw = open_file(file);
    if (!rw) return Error{rw.error()};
    return header_of(rw->get(), limits);
}

Result<ImageHeader> read_image_header(std::span<const std::uint8_t> bytes, ImageLimits limits) {
    auto rw = open_bytes(bytes);
    if (!rw) return Error{rw.error()};
    return header_of(rw->get(), limits);
}

Result<SurfacePtr> load_image(const fs::path& file, ImageLimits limits) {
    auto rw = open_file(file);
    if (!rw) return Error{rw.error()};
    return load_from(rw->get(), limits);
}

Result<SurfacePtr> load_image(std::span<const std::uint8_t> bytes, ImageLimits limits) {
    auto rw = open_bytes(bytes);
    if (!rw) return Error{rw.error()};
    return load_from(rw->get(), limits);
}

}  // namespace vorlapad
