#include "raster/image_file.h"

#include <SDL_image.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

// jpeglib.h needs stdio.h first, and jerror.h needs jpeglib.h.
#include <jerror.h>
#include <jpeglib.h>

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
    bool alpha = false;
    std::optional<std::string> project_text;
    std::string project_refused;
};

Declared declared_of(Format format, std::uint64_t width = 0, std::uint64_t height = 0) {
    Declared declared;
    declared.format = format;
    declared.width = width;
    declared.height = height;
    return declared;
}

// Forward-only reads and skips over a file or a block of memory, never past
// its end. Reads go through a large block: a file of millions of small chunks
// costs one system call per block, not one per chunk.
class Reader {
public:
    explicit Reader(SDL_RWops* rw)
        : rw_(rw), size_(std::uint64_t(std::max<Sint64>(SDL_RWsize(rw) - SDL_RWtell(rw), 0))), left_(size_) {}

    bool read(void* out, std::size_t count) {
        if (count > left_) return false;
        if (count <= end_ - pos_) {  // the usual case: a chunk's header inside the block
            std::memcpy(out, buffer_.data() + pos_, count);
            pos_ += count;
            left_ -= count;
            return true;
        }
        auto* to = static_cast<std::uint8_t*>(out);
        while (count > 0) {
            if (pos_ == end_ && !fill()) return false;
            const std::size_t n = std::min(count, end_ - pos_);
            std::memcpy(to, buffer_.data() + pos_, n);
            to += n;
            pos_ += n;
            left_ -= n;
            count -= n;
        }
        return true;
    }
    std::optional<std::uint8_t> byte() {
        if (pos_ == end_ && !fill()) return std::nullopt;
        --left_;
        return buffer_[pos_++];
    }
    bool skip(std::uint64_t count) {
        if (count > left_) return false;
        const std::size_t buffered = end_ - pos_;
        if (count <= buffered) {
            pos_ += std::size_t(count);
        } else {
            if (SDL_RWseek(rw_, static_cast<Sint64>(count - buffered), RW_SEEK_CUR) < 0) return false;
            pos_ = end_ = 0;
        }
        left_ -= count;
        return true;
    }
    // Skips to the next `value`, which the next read then returns; the count
    // skipped, or nothing when the data ends first.
    std::optional<std::uint64_t> skip_to(std::uint8_t value) {
        std::uint64_t skipped = 0;
        for (;;) {
            if (pos_ == end_ && !fill()) return std::nullopt;
            const std::uint8_t* from = buffer_.data() + pos_;
            const auto* found = static_cast<const std::uint8_t*>(std::memchr(from, value, end_ - pos_));
            const std::size_t n = found ? std::size_t(found - from) : end_ - pos_;
            pos_ += n;
            left_ -= n;
            skipped += n;
            if (found) return skipped;
        }
    }
    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return size_ - left_; }

private:
    static constexpr std::size_t kBlock = std::size_t(1) << 18;

    bool fill() {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(kBlock, left_));
        end_ = want > 0 ? SDL_RWread(rw_, buffer_.data(), 1, want) : 0;
        pos_ = 0;
        return end_ > 0;
    }

    SDL_RWops* rw_;
    std::uint64_t size_;  // the real size, whatever the data declares
    std::uint64_t left_;  // after the read position, buffered bytes included
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kBlock);
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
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

// Bytes of pixels as the rows hold them, filter bytes included, for a PNG of
// the given depth and colour type; at least what its image data inflates to.
std::uint64_t png_row_bytes(const Declared& declared, std::uint8_t depth, std::uint8_t colour_type) {
    const int channels = colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
    return declared.height * (1 + (declared.width * depth * channels + 7) / 8);
}

// Deflate writes a 258-byte match in two bits at best: no stream inflates to
// more than 1032 times its length.
constexpr std::uint64_t kDeflateRatio = 1032;

// Reads the start of a tEXt chunk of `length` bytes and, when its keyword is
// the project's, its text, up to kMaxProjectText; a longer text is not read.
// Answers the bytes read, or nothing when the file ends first.
std::optional<std::uint64_t> project_text_chunk(Reader& in, std::uint64_t length, Declared& declared) {
    std::array<char, kProjectKeyword.size() + 1> keyword{};
    if (length < keyword.size()) return 0;
    if (!in.read(keyword.data(), keyword.size())) return std::nullopt;
    if (std::string_view(keyword.data(), keyword.size()) != std::string(kProjectKeyword) + '\0') return keyword.size();
    const std::uint64_t text = length - keyword.size();
    if (declared.project_text || !declared.project_refused.empty()) {
        declared.project_text.reset();
        declared.project_refused = "the file holds more than one";
        return keyword.size();
    }
    if (text > kMaxProjectText) {
        declared.project_refused =
            "its text is " + std::to_string(text) + " bytes long, more than " + std::to_string(kMaxProjectText);
        return keyword.size();
    }
    std::string value(std::size_t(text), '\0');
    if (!in.read(value.data(), value.size())) return std::nullopt;
    declared.project_text = std::move(value);
    return length;
}

// Every chunk is walked up to the image end: SDL_image's reader ignores the end
// of the data and lets libpng parse stale bytes again and again, so a PNG cut
// short could keep the decoder busy for minutes. The image data must be long
// enough to inflate to every row, so that no decoder allocates the pixels of a
// file that cannot fill them; the chunks are at most about as many as the bytes
// of those rows, so that a file of millions of empty chunks is refused early.
Result<Declared> png_header(Reader& in, ImageLimits limits) {
    constexpr Format kPng = Format::png;
    std::array<std::uint8_t, 8 + 8 + 13 + 4> head{};  // signature, IHDR length and type, IHDR, checksum
    if (!in.read(head.data(), head.size())) return truncated(kPng);
    if (big_endian(&head[8], 4) != 13 || std::memcmp(&head[12], "IHDR", 4) != 0)
        return damaged(kPng, "it does not start with its image header");
    Declared declared = declared_of(kPng, big_endian(&head[16], 4), big_endian(&head[20], 4));
    // Said before the walk, which a file of only a header does not survive.
    if (auto refusal = size_refusal(declared.width, declared.height, limits); !refusal.empty()) return Error{refusal};
    const std::uint64_t rows = png_row_bytes(declared, head[24], head[25]);
    const std::uint64_t max_chunks = 4096 + 2 * rows;
    const bool grey = head[25] == 0;
    declared.alpha = head[25] == 4 || head[25] == 6;
    std::uint64_t image_data = 0;
    bool seen_image_data = false;
    for (std::uint64_t chunks = 0;; ++chunks) {
        if (chunks > max_chunks)
            return damaged(kPng, "more than " + std::to_string(max_chunks) + " chunks for " +
                                     dimensions(declared.width, declared.height) + " pixels");
        std::array<std::uint8_t, 8> chunk{};  // length, type
        if (!in.read(chunk.data(), chunk.size()))
            return Error{"it is truncated: its PNG data ends before its image end"};
        const std::uint64_t length = big_endian(&chunk[0], 4);
        if (length > 0x7FFFFFFF) return damaged(kPng, "a chunk longer than PNG allows");
        if (!std::all_of(chunk.begin() + 4, chunk.end(), [](std::uint8_t c) {
                const int lower = c | 0x20;
                return lower >= 'a' && lower <= 'z';
            }))
            return damaged(kPng, "a chunk type that is not four letters");
        const auto is = [&](const char* type) { return std::memcmp(&chunk[4], type, 4) == 0; };
        if (is("IEND")) break;
        if (is("IDAT")) {
            seen_image_data = true;
            image_data += length;
        }
        // A transparent grey level, as SDL_image sees it: before the image data.
        if (grey && !seen_image_data && is("tRNS")) declared.grey_with_transparency = true;
        if (is("tRNS")) declared.alpha = true;
        std::uint64_t read = 0;
        if (is("tEXt")) {
            auto got = project_text_chunk(in, length, declared);
            if (!got) return Error{"it is truncated: a chunk of its PNG data ends after the file does"};
            read = *got;
        }
        if (!in.skip(length - read + 4))
            return Error{"it is truncated: a chunk of its PNG data ends after the file does"};
    }
    if (!seen_image_data) return damaged(kPng, "no image data");
    if (image_data * kDeflateRatio < rows)
        return Error{"it is truncated: its " + std::to_string(image_data) +
                     " bytes of PNG image data cannot fill the " + dimensions(declared.width, declared.height) +
                     " pixels it declares"};
    return declared;
}

bool start_of_frame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Every real encoder writes at most a few dozen scans (libjpeg's own
// progressive script has ten), and each scan makes the decoder visit every
// block of its components again.
constexpr int kMaxJpegScans = 100;
// Segments before the frame header, whose size is not known yet.
constexpr std::uint64_t kMaxJpegSegmentsBeforeFrame = 1 << 16;

bool restart(std::uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

// The fewest blocks the frame's components take: every block's DC is coded at
// least once, in one bit at least with Huffman coding.
Result<std::uint64_t> jpeg_blocks(Reader& in, std::uint64_t length, const Declared& declared) {
    constexpr Format kJpeg = Format::jpeg;
    std::uint8_t count = 0;
    if (!in.read(&count, 1)) return truncated(kJpeg);
    if (count == 0 || length < 2 + 6 + 3u * count) return damaged(kJpeg, "a frame header too short for its components");
    std::vector<std::pair<int, int>> sampling;
    for (int i = 0; i < count; ++i) {
        std::array<std::uint8_t, 3> component{};  // id, sampling, table
        if (!in.read(component.data(), component.size())) return truncated(kJpeg);
        const int h = component[1] >> 4, v = component[1] & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4) return damaged(kJpeg, "a component's sampling factors");
        sampling.emplace_back(h, v);
    }
    int h_max = 1, v_max = 1;
    for (auto [h, v] : sampling) h_max = std::max(h_max, h), v_max = std::max(v_max, v);
    std::uint64_t blocks = 0;
    for (auto [h, v] : sampling) {
        const std::uint64_t width = (declared.width * h + h_max - 1) / h_max;
        const std::uint64_t height = (declared.height * v + v_max - 1) / v_max;
        blocks += ((width + 7) / 8) * ((height + 7) / 8);
    }
    if (!in.skip(length - 2 - 6 - 3u * count)) return truncated(kJpeg);
    return blocks;
}

// The whole file is walked to its end marker: segments by their length, scans'
// entropy-coded data up to the next marker. So a file cut anywhere, a frame
// whose data is far too short to fill it, and a progression of thousands of
// scans are all refused before the decoder allocates a pixel.
Result<Declared> jpeg_header(Reader& in, ImageLimits limits) {
    constexpr Format kJpeg = Format::jpeg;
    if (!in.skip(2)) return truncated(kJpeg);
    std::optional<Declared> declared;
    std::uint64_t blocks = 0, entropy_bytes = 0, segments = 0;
    bool huffman = true;
    int scans = 0;
    std::optional<std::uint8_t> pending;  // a marker that ended a scan's data
    for (;;) {
        std::uint8_t marker = 0;
        if (pending) {
            marker = *pending;
            pending.reset();
        } else {
            auto first = in.byte();
            if (!first && !declared) return Error{"it is truncated: it ends before its JPEG frame header"};
            if (!first) return Error{"it is truncated: its JPEG data ends before its end marker"};
            if (*first != 0xFF) return damaged(kJpeg, "a segment does not start with a marker");
            auto next = in.byte();
            while (next && *next == 0xFF) next = in.byte();  // fill bytes
            if (!next) return truncated(kJpeg);
            marker = *next;
        }
        if (++segments > (declared ? kMaxJpegSegmentsBeforeFrame + blocks : kMaxJpegSegmentsBeforeFrame))
            return damaged(kJpeg, "more than " + std::to_string(segments - 1) + " segments");
        if (marker == 0x01 || restart(marker)) continue;  // no length
        if ((marker == 0xDA || marker == 0xD9) && !declared)
            return Error{"its JPEG data has no frame header before its image data"};
        if (marker == 0xD9) break;
        if (marker == 0x00 || marker == 0xD8) return damaged(kJpeg, "an unexpected marker");
        std::array<std::uint8_t, 2> length_bytes{};
        if (!in.read(length_bytes.data(), 2)) return truncated(kJpeg);
        const std::uint64_t length = big_endian(length_bytes.data(), 2);
        if (length < 2) return damaged(kJpeg, "a segment shorter than its length field");
        if (start_of_frame(marker)) {
            if (declared) return damaged(kJpeg, "a second frame header");
            std::array<std::uint8_t, 5> frame{};  // precision, height, width
            if (length < 2 + frame.size()) return damaged(kJpeg, "a frame header too short for a size");
            if (!in.read(frame.data(), frame.size())) return truncated(kJpeg);
            declared = declared_of(kJpeg, big_endian(&frame[3], 2), big_endian(&frame[1], 2));
            if (auto refusal = size_refusal(declared->width, declared->height, limits); !refusal.empty())
                return Error{refusal};
            auto frame_blocks = jpeg_blocks(in, length, *declared);
            if (!frame_blocks) return Error{frame_blocks.error()};
            blocks = *frame_blocks;
            huffman = marker < 0xC8;  // 0xC9 to 0xCF: arithmetic coding, which may take less than a bit
            continue;
        }
        if (!in.skip(length - 2)) return truncated(kJpeg);
        if (marker != 0xDA) continue;
        if (++scans > kMaxJpegScans)
            return Error{"its JPEG data has more than " + std::to_string(kMaxJpegScans) +
                         " scans, more than any encoder writes, and each would be decoded over the whole picture"};
        for (;;) {  // entropy-coded data: 0xFF 0x00 is a data byte, restart markers lie inside
            auto skipped = in.skip_to(0xFF);
            if (!skipped) return Error{"it is truncated: its JPEG data ends inside a scan"};
            entropy_bytes += *skipped;
            in.byte();
            auto next = in.byte();
            while (next && *next == 0xFF) next = in.byte();
            if (!next) return Error{"it is truncated: its JPEG data ends inside a scan"};
            if (*next != 0x00 && !restart(*next)) {
                pending = *next;
                break;
            }
            entropy_bytes += 2;
        }
    }
    if (scans == 0) return Error{"it is truncated: its JPEG data has no image data"};
    if (huffman && entropy_bytes * 8 < blocks)
        return Error{"it is truncated: its " + std::to_string(entropy_bytes) +
                     " bytes of JPEG image data cannot fill the " + dimensions(declared->width, declared->height) +
                     " pixels it declares"};
    return *declared;
}

// Run-length rows: pairs of a count and a colour, or escapes. The data must
// reach its end-of-bitmap escape or its last row within the file.
bool rle_reaches_end(Reader& in, std::uint64_t height, bool four_bits) {
    std::uint64_t row = 0;
    while (row < height) {
        const auto count = in.byte(), code = in.byte();
        if (!count || !code) return false;
        if (*count > 0) continue;
        if (*code == 0) {
            ++row;
        } else if (*code == 1) {
            return true;
        } else if (*code == 2) {
            const auto right = in.byte(), down = in.byte();
            if (!right || !down) return false;
            row += *down;
        } else {
            const std::uint64_t bytes = four_bits ? (*code + 1u) / 2 : *code;
            if (!in.skip(bytes + (bytes & 1))) return false;  // padded to a word
        }
    }
    return true;
}

// The declared size is checked first; then the pixel data must be there: rows
// as long as they are declared, or run-length data that reaches its end.
Result<Declared> bmp_header(Reader& in, ImageLimits limits) {
    constexpr Format kBmp = Format::bmp;
    std::array<std::uint8_t, 14 + 4> head{};  // file header, info header size
    if (!in.read(head.data(), head.size())) return truncated(kBmp);
    const std::uint64_t data_offset = little_endian(&head[10], 4);
    const std::uint64_t info_size = little_endian(&head[14], 4);
    Declared declared = declared_of(kBmp);
    std::array<std::uint8_t, 8> more{};  // planes, bits per pixel, compression
    std::size_t more_size = 0;
    if (info_size == 12) {  // the oldest header: unsigned 16-bit sides
        std::array<std::uint8_t, 4> sides{};
        if (!in.read(sides.data(), sides.size())) return truncated(kBmp);
        declared.width = little_endian(&sides[0], 2);
        declared.height = little_endian(&sides[2], 2);
        more_size = 4;
    } else {
        if (info_size < 16) return damaged(kBmp, "an unknown info header");
        std::array<std::uint8_t, 8> sides{};
        if (!in.read(sides.data(), sides.size())) return truncated(kBmp);
        const auto width = std::int64_t(std::int32_t(little_endian(&sides[0], 4)));
        const auto height = std::int64_t(std::int32_t(little_endian(&sides[4], 4)));  // negative: rows top-down
        if (width < 0) return damaged(kBmp, "a negative width");
        declared.width = std::uint64_t(width);
        declared.height = std::uint64_t(height < 0 ? -height : height);
        more_size = info_size >= 20 ? 8 : 4;
    }
    if (auto refusal = size_refusal(declared.width, declared.height, limits); !refusal.empty()) return Error{refusal};
    if (!in.read(more.data(), more_size)) return truncated(kBmp);
    const std::uint64_t bits = little_endian(&more[2], 2);
    const std::uint64_t compression = more_size == 8 ? little_endian(&more[4], 4) : 0;
    const std::uint64_t data_start = data_offset != 0 ? data_offset : 14 + info_size;
    const Error short_rows{"it is truncated: its BMP data ends before its last row"};
    if (compression == 1 || compression == 2) {
        if (data_start < in.position() || !in.skip(data_start - in.position())) return short_rows;
        if (!rle_reaches_end(in, declared.height, compression == 2)) return short_rows;
    } else if ((compression == 0 || compression == 3 || compression == 6) && bits > 0 && bits <= 32) {
        // The last row's padding may be missing: decoders do not need it.
        const std::uint64_t row = (declared.width * bits + 31) / 32 * 4;
        if (data_start + row * (declared.height - 1) + (declared.width * bits + 7) / 8 > in.size()) return short_rows;
    }
    return declared;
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
    bool first_alpha = false;  // the first frame's control extension names a transparent colour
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
            if (*label == 0xF9) {
                const auto size = in.byte();
                if (!size) return truncated(kGif);
                if (*size > 0) {
                    const auto packed = in.byte();
                    if (!packed || !in.skip(*size - 1)) return truncated(kGif);
                    if (*packed & 1) first_alpha = true;  // a transparent colour index
                }
            }
            if (!skip_sub_blocks(in)) return truncated(kGif);
            --frame;
            continue;
        }
        if (*introducer != 0x2C) return damaged(kGif, "an unknown block");
        std::array<std::uint8_t, 9> descriptor{};  // left, top, width, height, flags
        if (!in.read(descriptor.data(), descriptor.size())) return truncated(kGif);
        const Declared size = declared_of(kGif, little_endian(&descriptor[4], 2), little_endian(&descriptor[6], 2));
        if (auto refusal = size_refusal(size.width, size.height, limits); !refusal.empty())
            return Error{"its frame " + std::to_string(frame) + ": " + refusal};
        if (!first) {
            first = size;
            first->alpha = first_alpha;
        }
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
    if (starts("\xFF\xD8")) return jpeg_header(in, limits);
    if (starts("BM")) return bmp_header(in, limits);
    if (starts("GIF87a") || starts("GIF89a")) return gif_header(in, limits);
    if (const char* other = other_format(start))
        return Error{std::string("it is a ") + other + " picture, not " + std::string(kAccepted)};
    return Error{"it is not " + std::string(kAccepted)};
}

#if defined(_WIN32)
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
#else
// The file is judged by what was opened, not by its name: a FIFO or a device
// put at the name after a check would hang the reader or never end. The
// open itself does not wait, even for a FIFO with no writer.
Result<RwPtr> open_file(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Error{"it cannot be read (" + std::generic_category().message(errno) + ")"};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Error{"it is not a file"};
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        ::close(fd);
        return Error{"it cannot be read (" + std::generic_category().message(errno) + ")"};
    }
    RwPtr rw(SDL_RWFromFP(stream, SDL_TRUE));
    if (!rw) {
        std::fclose(stream);
        return Error{std::string("it cannot be read (") + SDL_GetError() + ")"};
    }
    return rw;
}
#endif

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
    ImageHeader header;
    header.format = name_of(declared->format);
    header.width = int(declared->width);
    header.height = int(declared->height);
    header.alpha = declared->alpha;
    header.project_refused = declared->project_refused;
    if (declared->project_text) {
        auto project = parse_project_text(*declared->project_text);
        if (!project) {
            header.project_refused = project.error();
        } else if (auto misfit = project_misfit(*project, header.width, header.height); !misfit.empty()) {
            header.project_refused = misfit;
        } else {
            header.project = *project;
        }
    }
    return header;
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

// JPEG is decoded with libjpeg itself rather than through SDL_image, which
// hides the decoder's warnings (a file cut short decodes to grey) and takes
// CMYK for ARGB. Everything libjpeg calls back longjmps on failure, so the
// state it touches is plain data owned here.
struct JpegDecoder {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    SDL_RWops* rw = nullptr;
    std::array<JOCTET, 1 << 16> buffer{};
    std::jmp_buf failed{};
    char message[JMSG_LENGTH_MAX] = "";
    SDL_Surface* surface = nullptr;
    bool created = false;

    JpegDecoder() = default;
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;
    ~JpegDecoder() {
        if (created) jpeg_destroy_decompress(&info);
        SDL_FreeSurface(surface);
    }
};

JpegDecoder& decoder_of(j_common_ptr info) { return *static_cast<JpegDecoder*>(info->client_data); }

[[noreturn]] void jpeg_fail(j_common_ptr info) {
    (*info->err->format_message)(info, decoder_of(info).message);
    std::longjmp(decoder_of(info).failed, 1);
}

// Warnings that data is missing or damaged: the picture would show grey or
// garbage where the data was, and an export would then overwrite the original.
void jpeg_warning(j_common_ptr info, int level) {
    if (level >= 0) return;  // trace messages
    switch (info->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_MUST_RESYNC:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_HUFF_BAD_CODE:
            jpeg_fail(info);
        default:
            break;  // extraneous bytes between segments and the like: the pixels are all there
    }
}

// The walk counts scans too; the decoder's own count holds whatever it reads.
void jpeg_progress(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans) {
        std::snprintf(decoder_of(info).message, JMSG_LENGTH_MAX, "more than %d scans", kMaxJpegScans);
        std::longjmp(decoder_of(info).failed, 1);
    }
}

void jpeg_source_start(j_decompress_ptr) {}
void jpeg_source_end(j_decompress_ptr) {}

boolean jpeg_source_fill(j_decompress_ptr info) {
    auto& decoder = decoder_of(reinterpret_cast<j_common_ptr>(info));
    std::size_t got = SDL_RWread(decoder.rw, decoder.buffer.data(), 1, decoder.buffer.size());
    if (got == 0) {
        WARNMS(info, JWRN_JPEG_EOF);
        decoder.buffer[0] = 0xFF;
        decoder.buffer[1] = JPEG_EOI;
        got = 2;
    }
    info->src->next_input_byte = decoder.buffer.data();
    info->src->bytes_in_buffer = got;
    return TRUE;
}

void jpeg_source_skip(j_decompress_ptr info, long count) {
    while (count > long(info->src->bytes_in_buffer)) {
        count -= long(info->src->bytes_in_buffer);
        jpeg_source_fill(info);
    }
    if (count <= 0) return;
    info->src->next_input_byte += count;
    info->src->bytes_in_buffer -= std::size_t(count);
}

// Adobe's writers store CMYK inverted, and say so with their marker.
void cmyk_to_argb(SDL_Surface* surface, bool inverted) {
    for (int y = 0; y < surface->h; ++y) {
        auto* row = static_cast<std::uint8_t*>(surface->pixels) + std::size_t(y) * surface->pitch;
        for (int x = 0; x < surface->w; ++x) {
            std::uint8_t* p = row + 4 * std::size_t(x);
            auto ink = [&](int i) { return inverted ? unsigned(p[i]) : 255u - p[i]; };
            const unsigned k = ink(3);
            const auto channel = [&](int i) { return (ink(i) * k + 127) / 255; };
            const Uint32 argb = 0xFF000000u | channel(0) << 16 | channel(1) << 8 | channel(2);
            std::memcpy(p, &argb, 4);
        }
    }
}

// Only plain data lives in this frame: a longjmp out of libjpeg skips it.
bool run_jpeg(JpegDecoder& d) {
    if (setjmp(d.failed)) return false;
    d.info.err = jpeg_std_error(&d.errors);
    d.errors.error_exit = jpeg_fail;
    d.errors.emit_message = jpeg_warning;
    d.info.client_data = &d;
    jpeg_create_decompress(&d.info);
    d.created = true;
    d.source.init_source = jpeg_source_start;
    d.source.fill_input_buffer = jpeg_source_fill;
    d.source.skip_input_data = jpeg_source_skip;
    d.source.resync_to_restart = jpeg_resync_to_restart;
    d.source.term_source = jpeg_source_end;
    d.info.src = &d.source;
    d.progress.progress_monitor = jpeg_progress;
    d.info.progress = &d.progress;
    jpeg_read_header(&d.info, TRUE);
    const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    d.info.out_color_space = cmyk ? JCS_CMYK : SDL_BYTEORDER == SDL_LIL_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    jpeg_calc_output_dimensions(&d.info);
    d.surface = SDL_CreateRGBSurfaceWithFormat(0, int(d.info.output_width), int(d.info.output_height), 32,
                                               SDL_PIXELFORMAT_ARGB8888);
    if (!d.surface) {
        std::snprintf(d.message, JMSG_LENGTH_MAX, "not enough memory: %s", SDL_GetError());
        return false;
    }
    jpeg_start_decompress(&d.info);
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW row =
            static_cast<JSAMPLE*>(d.surface->pixels) + std::size_t(d.info.output_scanline) * d.surface->pitch;
        jpeg_read_scanlines(&d.info, &row, 1);
    }
    jpeg_finish_decompress(&d.info);
    if (cmyk) cmyk_to_argb(d.surface, d.info.saw_Adobe_marker);
    return true;
}

SDL_Surface* decode_jpeg(SDL_RWops* rw) {
    auto decoder = std::make_unique<JpegDecoder>();
    decoder->rw = rw;
    if (!run_jpeg(*decoder)) {
        SDL_SetError("%s", decoder->message);
        return nullptr;
    }
    return std::exchange(decoder->surface, nullptr);
}

SDL_Surface* decode(Format format, SDL_RWops* rw) {
    // The format's own loader: IMG_LoadTyped_RW would sniff the bytes itself.
    switch (format) {
        case Format::png:
            return IMG_LoadPNG_RW(rw);
        case Format::jpeg:
            return decode_jpeg(rw);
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
