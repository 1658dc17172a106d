// Brush packages made by the tests: well-formed ones through libzip, and
// hand-laid byte sequences for the shapes libzip refuses to write.
#pragma once

#include "support.h"

#include <zip.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlapad::brushes::testing {

struct ZipEntry {
    enum class Kind { File, Directory, Symlink };
    std::string name;
    std::string data;  // a file's bytes, or a link's target
    Kind kind = Kind::File;
    bool stored = false;  // no compression, so the bytes can be found and changed
    const char* password = nullptr;
};

inline ZipEntry file(std::string name, std::string data, bool stored = false) {
    return {std::move(name), std::move(data), ZipEntry::Kind::File, stored};
}
inline ZipEntry folder(std::string name) { return {std::move(name), {}, ZipEntry::Kind::Directory, false}; }
inline ZipEntry link(std::string name, std::string target) {
    return {std::move(name), std::move(target), ZipEntry::Kind::Symlink, true};
}
inline ZipEntry encrypted(std::string name, std::string data, const char* password) {
    return {std::move(name), std::move(data), ZipEntry::Kind::File, false, password};
}

inline void write_zip(const fs::path& at, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(at.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open failed: " + std::to_string(error));
    auto fail = [&](const std::string& what) {
        std::string message = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error(message);
    };
    for (const ZipEntry& entry : entries) {
        if (entry.kind == ZipEntry::Kind::Directory) {
            if (zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8) < 0) fail(entry.name);
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        if (!source) fail(entry.name);
        zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            fail(entry.name);
        }
        auto at_index = static_cast<zip_uint64_t>(index);
        if (entry.stored && zip_set_file_compression(archive, at_index, ZIP_CM_STORE, 0) != 0) {
            fail(entry.name);
        }
        if (entry.password && zip_file_set_encryption(archive, at_index, ZIP_EM_TRAD_PKWARE, entry.password) != 0) {
            fail(entry.name);
        }
        if (entry.kind == ZipEntry::Kind::Symlink &&
            zip_file_set_external_attributes(archive, at_index, 0, ZIP_OPSYS_UNIX, 0120777u << 16) != 0) {
            fail(entry.name);
        }
    }
    if (zip_close(archive) != 0) fail("zip_close");
}

inline std::size_t find_once(const std::string& haystack, const std::string& needle) {
    std::size_t at = haystack.find(needle);
    if (at == std::string::npos || haystack.find(needle, at + 1) != std::string::npos) {
        throw std::runtime_error("expected exactly one occurrence of a marker in the archive");
    }
    return at;
}

// --- Hand-laid archives: stored entries only, every offset under our control.

inline std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}
inline void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// A local file header followed by the stored data.
inline std::string local_record(const std::string& name, const std::string& data) {
    std::string out;
    put32(out, 0x04034b50);
    put16(out, 20);    // version needed
    put16(out, 0);     // flags
    put16(out, 0);     // stored
    put16(out, 0);     // time
    put16(out, 0x21);  // date: 1980-01-01
    put32(out, crc32(data));
    put32(out, static_cast<std::uint32_t>(data.size()));
    put32(out, static_cast<std::uint32_t>(data.size()));
    put16(out, static_cast<std::uint32_t>(name.size()));
    put16(out, 0);
    return out + name + data;
}

struct CentralEntry {
    std::string name;
    std::string data;  // to restate its size and CRC
    std::uint32_t offset;
};

// The central directory and end record for entries whose local records are
// already in `body`, at the offsets given.
inline std::string finish_archive(std::string body, const std::vector<CentralEntry>& entries) {
    std::string central;
    for (const CentralEntry& entry : entries) {
        put32(central, 0x02014b50);
        put16(central, 0x031e);  // made by: unix
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc32(entry.data));
        put32(central, static_cast<std::uint32_t>(entry.data.size()));
        put32(central, static_cast<std::uint32_t>(entry.data.size()));
        put16(central, static_cast<std::uint32_t>(entry.name.size()));
        put16(central, 0);  // extra
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, 0100644u << 16);
        put32(central, entry.offset);
        central += entry.name;
    }
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<std::uint32_t>(entries.size()));
    put16(end, static_cast<std::uint32_t>(entries.size()));
    put32(end, static_cast<std::uint32_t>(central.size()));
    put32(end, static_cast<std::uint32_t>(body.size()));
    put16(end, 0);
    return body + central + end;
}

// Entries laid one after the other, as an honest archiver would.
inline std::string plain_archive(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string body;
    std::vector<CentralEntry> entries;
    for (const auto& [name, data] : files) {
        entries.push_back({name, data, static_cast<std::uint32_t>(body.size())});
        body += local_record(name, data);
    }
    return finish_archive(body, entries);
}

// The "quoted overlap" bomb shape: the first entry's data is the whole second
// entry, header included, so the second entry's bytes belong to both.
inline std::string overlapping_archive() {
    const std::string data(4096, 'T');
    const std::string inner = local_record("texture.png", data);
    const std::string outer = "outer.png";
    return finish_archive(local_record(outer, inner),
                          {{outer, inner, 0}, {"texture.png", data, static_cast<std::uint32_t>(30 + outer.size())}});
}

}  // namespace vorlapad::brushes::testing
