// Picture files built byte by byte for tests: PNG of any colour type and
// depth, GIF with a transparent index, and whatever SDL itself writes.
#pragma once

#include "canvas/raster/raster.h"

#include <SDL_image.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vorlapad::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline void put_be32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

inline void put_le16(Bytes& out, unsigned v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

inline Bytes png_chunk(const char* type, const Bytes& data) {
    Bytes chunk;
    put_be32(chunk, std::uint32_t(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    put_be32(chunk, std::uint32_t(crc32(0, chunk.data() + 4, uInt(chunk.size() - 4))));
    return chunk;
}

// `rows` are unfiltered scanlines; each gets filter byte 0 here.
inline Bytes png(std::uint32_t width, std::uint32_t height, int depth, int colour_type, const std::vector<Bytes>& rows,
                 const Bytes& before_data = {}) {
    Bytes header;
    put_be32(header, width);
    put_be32(header, height);
    header.insert(header.end(), {std::uint8_t(depth), std::uint8_t(colour_type), 0, 0, 0});
    Bytes raw;
    for (const auto& row : rows) {
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    Bytes packed(compressBound(uLong(raw.size())));
    uLongf packed_size = uLongf(packed.size());
    compress(packed.data(), &packed_size, raw.data(), uLong(raw.size()));
    packed.resize(packed_size);
    const Bytes signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return signature + png_chunk("IHDR", header) + before_data + png_chunk("IDAT", packed) + png_chunk("IEND", {});
}

// LZW codes of a fixed width: a clear code before every two indices keeps the
// code table from growing into the next width.
inline Bytes gif_pixels(const Bytes& indices) {
    const unsigned clear = 4, end = 5, width = 3;
    std::vector<unsigned> codes;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0) codes.push_back(clear);
        codes.push_back(indices[i]);
    }
    codes.push_back(end);
    Bytes packed;
    unsigned bits = 0, count = 0;
    for (unsigned code : codes) {
        bits |= code << count;
        count += width;
        for (; count >= 8; count -= 8, bits >>= 8) packed.push_back(std::uint8_t(bits));
    }
    if (count > 0) packed.push_back(std::uint8_t(bits));
    Bytes data{2, std::uint8_t(packed.size())};  // LZW code size, one sub-block
    return data + packed + Bytes{0};
}

// Four colours: red, green, blue, white; index 3 transparent when asked.
inline Bytes gif(unsigned width, unsigned height, const Bytes& indices, bool white_transparent) {
    Bytes out{'G', 'I', 'F', '8', '9', 'a'};
    put_le16(out, width);
    put_le16(out, height);
    out = out + Bytes{0x81, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    if (white_transparent) out = out + Bytes{0x21, 0xF9, 4, 1, 0, 0, 3, 0};
    out.push_back(0x2C);
    put_le16(out, 0);
    put_le16(out, 0);
    put_le16(out, width);
    put_le16(out, height);
    out.push_back(0);
    return out + gif_pixels(indices) + Bytes{0x3B};
}

// The file SDL writes for `surface`: "jpg" (quality 100) or "bmp".
inline Bytes saved_by_sdl(SDL_Surface* surface, const std::string& kind) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("vorlapad-test-" + std::to_string(reinterpret_cast<std::uintptr_t>(surface)) + "." + kind);
    const int status = kind == "jpg" ? IMG_SaveJPG(surface, file.c_str(), 100) : SDL_SaveBMP(surface, file.c_str());
    Bytes bytes;
    if (status == 0) {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::remove(file);
    return bytes;
}

}  // namespace vorlapad::test
