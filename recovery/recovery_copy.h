// A recovery copy: what a project with unexported changes needs to start again
// as it was after a crash, a kill or a lost display. Its files:
//
//   <id>.base     the whole plane, written now and then
//   <id>.changes  the tiles changed since that base, rewritten every few seconds
//
// Both have one layout (little-endian): "VORLAREC", a format version, the kind
// (base or changes), the base's serial, when it was saved, the project's
// settings, then tiles of 64 × 64 plane pixels, each its place and its bytes
// deflated, and a CRC-32 of everything before it. The plane is the picture (4
// bytes a pixel, R G B A) in freehand mode, the cells (R G B A, one pixel a
// cell; R G B in copies written before cells had alpha) in grid mode, where
// the picture is the cells painted. A changes file
// counts only with the base of its serial: each is written whole to a
// temporary file, flushed and renamed, so a crash between the two leaves a
// base that is complete on its own.
//
// Everything read is hostile: every size and count is checked against the
// limits and the file's own size before anything is allocated.
#pragma once

#include "platform/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlapad {

using Colour3 = std::array<std::uint8_t, 3>;

struct RecoverySettings {
    std::string name;
    int width = 0;
    int height = 0;
    Colour3 background{255, 255, 255};
    bool grid_mode = false;
    int cell_size = 1;
    Colour3 grid_colour{0, 0, 0};
    bool transparent = false;  // the picture keeps its alpha
    // Grid mode: each cell R G B A; false for copies written before cells had alpha (R G B).
    bool cells_with_alpha = true;
    std::string document;  // the file it came from or was exported to; empty when none

    friend bool operator==(const RecoverySettings&, const RecoverySettings&) = default;
};

// The pixels kept: rows top to bottom, no padding.
struct Plane {
    int width = 0;
    int height = 0;
    int bytes_per_pixel = 0;
    std::vector<std::uint8_t> bytes;

    std::size_t row_bytes() const { return std::size_t(width) * bytes_per_pixel; }
};

// The plane a project keeps: its picture, or its cells in grid mode.
Result<Plane> plane_for(const RecoverySettings& settings);

struct RecoveryCopy {
    RecoverySettings settings;
    std::int64_t saved_at = 0;  // seconds since 1970
    Plane plane;
};

namespace recovery_format {

inline constexpr int kTile = 64;
inline constexpr int kMaxSide = 16384;
inline constexpr std::int64_t kMaxPixels = std::int64_t(1) << 26;
inline constexpr std::size_t kMaxText = 4096;
enum class Kind : std::uint32_t { Base = 1, Changes = 2 };

struct Header {
    Kind kind = Kind::Base;
    std::uint64_t serial = 0;  // a base's own; a changes file's base
    std::int64_t saved_at = 0;
    RecoverySettings settings;
};

// The grid of tiles over a plane: tile i covers the pixels tile_rect(i) returns.
struct TileGrid {
    int width = 0, height = 0;
    int across() const { return (width + kTile - 1) / kTile; }
    int down() const { return (height + kTile - 1) / kTile; }
    std::size_t count() const { return std::size_t(across()) * down(); }
    struct Rect {
        int x, y, w, h;
    };
    Rect rect(std::size_t index) const;
};

// Writes `tiles` (indices into the plane's tile grid) of `plane` to `path`
// through a temporary file beside it, flushed to the disk, then renamed over
// `path`. Answers the bytes written.
Result<std::uint64_t> write_file(const std::string& path, const Header& header, const Plane& plane,
                                 const std::vector<std::uint32_t>& tiles);

// One tile's bytes (rows tight) deflated as a file holds them, into `out`.
Result<void> deflate_tile(const std::uint8_t* raw, std::size_t size, std::vector<std::uint8_t>& out);

// Writes a file from tiles already deflated, one at a time, to a temporary
// file beside `path`; finish() flushes it to the disk and renames it over
// `path`. Dropped unfinished, the temporary file goes and `path` is untouched.
class TileFileWriter {
public:
    static Result<std::unique_ptr<TileFileWriter>> open(const std::string& path, const Header& header,
                                                        std::uint32_t tile_count);
    ~TileFileWriter();
    TileFileWriter(const TileFileWriter&) = delete;
    TileFileWriter& operator=(const TileFileWriter&) = delete;

    // Answers where in the file the deflated bytes lie.
    Result<std::uint64_t> add(std::uint32_t index, const std::uint8_t* deflated, std::size_t size);
    // The bytes written, once every tile announced has been added.
    Result<std::uint64_t> finish();

private:
    TileFileWriter(std::string path, std::FILE* file, std::uint32_t tile_count);
    Result<void> put(const std::uint8_t* data, std::size_t n);

    std::string path_;
    std::FILE* file_;
    std::uint32_t tiles_left_;
    std::uint64_t written_ = 0;
    std::uint32_t crc_;
};

// Reads one file, everything in it checked: its header, and its tiles laid
// onto `plane`, which must already have the header's plane size (absent: made
// here, from a base). `covered` marks the tiles read (one per tile of the grid).
// A file whose serial is not `serial` (when given) is checked up to its header
// only, and its tiles are left unread.
Result<Header> read_file(const std::string& path, Kind kind, Plane& plane, std::vector<bool>* covered,
                         std::optional<std::uint64_t> serial = std::nullopt);

}  // namespace recovery_format

// A base and, when it belongs to that base, its changes: the project as last
// saved. An error names the file and what is wrong with it; nothing is opened
// half-read.
Result<RecoveryCopy> read_recovery_copy(const std::string& base_path, const std::string& changes_path);

}  // namespace vorlapad
