// Picture files built byte by byte for tests: PNG of any colour type and
// depth, GIF with a transparent index or from a whole LZW encoder, and
// whatever SDL itself writes.
#pragma once

#include "raster/raster.h"
#include "support/files.h"

#include <SDL_image.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// Picture bytes as a file; the text overload does the writing.
inline void write_file(const std::filesystem::path& file, const Bytes& bytes) {
    write_file(file, std::string(bytes.begin(), bytes.end()));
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
// A 256-grey GIF as an ordinary encoder writes it: LZW strings of any length,
// codes widening up to 12 bits, and a clear code whenever the table is full.
inline Bytes grey_gif(unsigned width, unsigned height, const Bytes& indices) {
    const unsigned clear = 256, end = 257;
    std::map<std::pair<unsigned, std::uint8_t>, unsigned> table;
    unsigned next = clear + 2, code_width = 9;
    Bytes packed;
    unsigned bits = 0, count = 0;
    auto emit = [&](unsigned code) {
        bits |= code << count;
        count += code_width;
        for (; count >= 8; count -= 8, bits >>= 8) packed.push_back(std::uint8_t(bits));
    };
    emit(clear);
    unsigned string = indices.at(0);
    for (std::size_t i = 1; i < indices.size(); ++i) {
        if (auto known = table.find({string, indices[i]}); known != table.end()) {
            string = known->second;
            continue;
        }
        emit(string);
        if (next < 4096) {
            table[{string, indices[i]}] = next++;
            // The decoder adds each entry one code later, so it widens one code later too.
            if (next > (1u << code_width) && code_width < 12) ++code_width;
        } else {
            emit(clear);
            table.clear();
            next = clear + 2;
            code_width = 9;
        }
        string = indices[i];
    }
    emit(string);
    emit(end);
    if (count > 0) packed.push_back(std::uint8_t(bits));

    Bytes out{'G', 'I', 'F', '8', '9', 'a'};
    put_le16(out, width);
    put_le16(out, height);
    out = out + Bytes{0xF7, 0, 0};
    for (unsigned grey = 0; grey < 256; ++grey)
        out = out + Bytes{std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(grey)};
    out.push_back(0x2C);
    put_le16(out, 0);
    put_le16(out, 0);
    put_le16(out, width);
    put_le16(out, height);
    out = out + Bytes{0, 8};
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const auto size = std::min<std::size_t>(255, packed.size() - at);
        out.push_back(std::uint8_t(size));
        out.insert(out.end(), packed.begin() + std::ptrdiff_t(at), packed.begin() + std::ptrdiff_t(at + size));
    }
    return out + Bytes{0, 0x3B};
}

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
