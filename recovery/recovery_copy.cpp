/*
 * Writes and reads recovery copies: a base file with the whole plane, and a changes file whose
 * tiles are laid over it. Writing sends a header, deflated tiles and a closing CRC-32 through
 * TileFileWriter into a .tmp file, which takes the final name once it is complete and flushed.
 * Reading loads the file whole, checks its magic and checksum before parsing the rest, then
 * unpacks the tiles into the plane. encode_header and read_file must agree field by field, as the
 * file carries no field names. read_recovery_copy joins the two files.
 */
#include "recovery/recovery_copy.h"

#include "platform/file.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vorlapad {

namespace fs = std::filesystem;

// Derives the plane from the settings. read_file runs it on settings taken from a file as well, so
// these limits also bound the memory it asks for. In grid mode the plane has one element per cell
// and a remainder is dropped: 100 × 50 pixels with cell size 8 give 12 × 6 cells.
Result<Plane> plane_for(const RecoverySettings& settings) {
    using namespace recovery_format;
    if (settings.width < 1 || settings.height < 1 || settings.width > kMaxSide || settings.height > kMaxSide ||
        std::int64_t(settings.width) * settings.height > kMaxPixels)
        return Error{"a picture of " + std::to_string(settings.width) + " × " + std::to_string(settings.height) +
                     " pixels cannot be"};
    Plane plane;
    if (settings.grid_mode) {
        // Holding the cell size between 1 and the shorter side rules out a division by zero below
        // and leaves at least one cell each way.
        if (settings.cell_size < 1 || settings.cell_size > std::min(settings.width, settings.height))
            return Error{"a cell size of " + std::to_string(settings.cell_size) + " does not fit the picture"};
        plane.width = settings.width / settings.cell_size;
        plane.height = settings.height / settings.cell_size;
        plane.bytes_per_pixel = settings.cells_with_alpha ? 4 : 3;
    } else {
        plane.width = settings.width;
        plane.height = settings.height;
        plane.bytes_per_pixel = 4;
    }
    return plane;
}

namespace recovery_format {

namespace {

constexpr char kMagic[8] = {'V', 'O', 'R', 'L', 'A', 'R', 'E', 'C'};
constexpr std::uint32_t kVersion = 1;
// Bits of the single flags byte. read_file refuses a bit it does not know, so a copy using a new
// flag cannot be read by code without it.
constexpr std::uint8_t kGridFlag = 1, kTransparentFlag = 2, kCellAlphaFlag = 4;

// Appends numbers with the lowest byte first on any machine: u32(0x01020304) gives 04 03 02 01. A
// text is its length in bytes as 32 bits, then the bytes without a terminator.
class Encoder {
public:
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(std::uint8_t(v >> (8 * i)));
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) u8(std::uint8_t(v >> (8 * i)));
    }
    void text(const std::string& t) {
        u32(std::uint32_t(t.size()));
        bytes.insert(bytes.end(), t.begin(), t.end());
    }
    void colour(const Colour3& c) { bytes.insert(bytes.end(), c.begin(), c.end()); }
    std::vector<std::uint8_t> bytes;
};

// Reads from a checked buffer: every read says whether the bytes were there.
class Decoder {
public:
    Decoder(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // at_ never passes size_, so this cannot wrap. The reads compare n with what is left instead
    // of adding it to at_, which a huge n could overflow.
    std::size_t left() const { return size_ - at_; }
    bool bytes(void* out, std::size_t n) {
        if (n > left()) return false;
        std::memcpy(out, data_ + at_, n);
        at_ += n;
        return true;
    }
    // Lends a pointer into the buffer instead of copying, so the result is good only while the
    // buffer lives.
    const std::uint8_t* take(std::size_t n) {
        if (n > left()) return nullptr;
        const std::uint8_t* p = data_ + at_;
        at_ += n;
        return p;
    }
    bool u8(std::uint8_t& v) { return bytes(&v, 1); }
    bool u32(std::uint32_t& v) {
        std::uint8_t b[4];
        if (!bytes(b, 4)) return false;
        v = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
        return true;
    }
    bool u64(std::uint64_t& v) {
        std::uint32_t low = 0, high = 0;
        if (!u32(low) || !u32(high)) return false;
        v = std::uint64_t(high) << 32 | low;
        return true;
    }
    bool i32(int& v) {
        std::uint32_t u = 0;
        if (!u32(u)) return false;
        v = static_cast<int>(static_cast<std::int32_t>(u));
        return true;
    }
    bool text(std::string& t) {
        std::uint32_t n = 0;
        // The length is checked before assign, so a damaged one cannot ask for a large allocation.
        // It stays consumed on failure, so the caller has to give up on the buffer.
        if (!u32(n) || n > kMaxText || n > left()) return false;
        t.assign(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return true;
    }
    bool colour(Colour3& c) { return bytes(c.data(), 3); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::vector<std::uint8_t> encode_header(const Header& header, std::uint32_t tile_count) {
    Encoder out;
    out.bytes.insert(out.bytes.end(), std::begin(kMagic), std::end(kMagic));
    out.u32(kVersion);
    out.u32(static_cast<std::uint32_t>(header.kind));
    out.u64(header.serial);
    out.u64(static_cast<std::uint64_t>(header.saved_at));
    const RecoverySettings& s = header.settings;
    // Cut to the limit that Decoder::text enforces, since a longer text would make the whole file
    // unreadable.
    out.text(s.name.substr(0, kMaxText));
    out.u32(static_cast<std::uint32_t>(s.width));
    out.u32(static_cast<std::uint32_t>(s.height));
    out.colour(s.background);
    // One byte of flags, so that copies written before transparency read as they were.
    out.u8(std::uint8_t((s.grid_mode ? kGridFlag : 0) | (s.transparent ? kTransparentFlag : 0) |
                        (s.grid_mode && s.cells_with_alpha ? kCellAlphaFlag : 0)));
    out.u32(static_cast<std::uint32_t>(s.cell_size));
    out.colour(s.grid_colour);
    out.text(s.document.substr(0, kMaxText));
    out.u32(tile_count);
    return std::move(out.bytes);
}

// Copies tile `r` of `plane` into `out`, rows tight.
void gather(const Plane& plane, const TileGrid::Rect& r, std::vector<std::uint8_t>& out) {
    const std::size_t row = std::size_t(r.w) * plane.bytes_per_pixel;
    out.resize(row * r.h);
    for (int y = 0; y < r.h; ++y)
        std::memcpy(
            out.data() + row * y,
            plane.bytes.data() + std::size_t(r.y + y) * plane.row_bytes() + std::size_t(r.x) * plane.bytes_per_pixel,
            row);
}

// fflush hands the C library's buffer to the system, and the second call asks the system to put it
// on the disk. Without the first, bytes still in the buffer would be missed.
Result<void> flush_to_disk(std::FILE* file) {
    if (std::fflush(file) != 0) return Error{std::strerror(errno)};
#ifdef _WIN32
    if (_commit(_fileno(file)) != 0) return Error{std::strerror(errno)};
#else
    if (fsync(fileno(file)) != 0) return Error{std::strerror(errno)};
#endif
    return {};
}

// The rename itself reaches the disk only with its folder.
void flush_folder([[maybe_unused]] const fs::path& folder) {
#ifndef _WIN32
    // Best effort: the rename has already happened, so a folder that cannot be opened or synced
    // does not turn a finished copy into an error.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
#endif
}

}  // namespace

// Tiles are numbered row by row from the top left, and those at the right and bottom edges are cut
// to what is left of the plane. An index past the last tile could give a height of zero or less,
// so write_file and read_file check it first.
TileGrid::Rect TileGrid::rect(std::size_t index) const {
    const int x = int(index % across()) * kTile, y = int(index / across()) * kTile;
    return {x, y, std::min(kTile, width - x), std::min(kTile, height - y)};
}

// packed goes into compress2 as the room available and comes back as the length used. That is why
// out is first sized to zlib's worst case and then cut. Level 1 is zlib's fastest.
Result<void> deflate_tile(const std::uint8_t* raw, std::size_t size, std::vector<std::uint8_t>& out) {
    uLongf packed = compressBound(size);
    out.resize(packed);
    if (compress2(out.data(), &packed, raw, size, 1) != Z_OK) return Error{"compression failed"};
    out.resize(packed);
    return {};
}

TileFileWriter::TileFileWriter(std::string path, std::FILE* file, std::uint32_t tile_count)
    : path_(std::move(path)), file_(file), tiles_left_(tile_count), crc_(crc32(0, nullptr, 0)) {}

// A file still open here was not finished, so its .tmp goes and an earlier copy under the final
// name stays as it was. The error returns of open, add and finish rely on this clean-up.
TileFileWriter::~TileFileWriter() {
    if (!file_) return;
    std::fclose(file_);
    std::error_code ignored;
    fs::remove(fs::path(path_ + ".tmp"), ignored);
}

Result<std::unique_ptr<TileFileWriter>> TileFileWriter::open(const std::string& path, const Header& header,
                                                             std::uint32_t tile_count) {
    const fs::path temporary(path + ".tmp");
    std::error_code ignored;
    // A leftover from an interrupted run has to go first, because the x in the mode refuses a file
    // that exists. If it cannot be removed, the open below fails and reports it.
    fs::remove(temporary, ignored);
    FilePtr file = open_file(temporary, "wbx");
    if (!file) return Error{"Cannot write the recovery copy " + path + ": " + std::strerror(errno)};
    // From here the writer owns the file, so a header that cannot be written is cleaned up by its
    // destructor.
    std::unique_ptr<TileFileWriter> writer(new TileFileWriter(path, file.release(), tile_count));
    const std::vector<std::uint8_t> head = encode_header(header, tile_count);
    if (auto put = writer->put(head.data(), head.size()); !put) return Error{put.error()};
    return writer;
}

// Header and records pass through here, so crc_ covers all that comes before the checksum and
// written_ counts it. Both advance before the outcome of the write is known, so after an error the
// file can only be dropped.
Result<void> TileFileWriter::put(const std::uint8_t* data, std::size_t n) {
    crc_ = static_cast<std::uint32_t>(crc32_z(crc_, data, n));
    written_ += n;
    if (std::fwrite(data, 1, n, file_) != n)
        return Error{"Cannot write the recovery copy " + path_ + ": " + std::strerror(errno)};
    return {};
}

// Writes one record: index, packed size, then the packed bytes. The result is the position of the
// packed bytes, just past the 8 bytes of index and size. The caller must give each index once and
// inside the grid, or read_file will refuse the file.
Result<std::uint64_t> TileFileWriter::add(std::uint32_t index, const std::uint8_t* deflated, std::size_t size) {
    if (tiles_left_ == 0) return Error{"Cannot write the recovery copy " + path_ + ": more tiles than announced"};
    --tiles_left_;
    Encoder record;
    record.u32(index);
    record.u32(static_cast<std::uint32_t>(size));
    if (auto put_record = put(record.bytes.data(), record.bytes.size()); !put_record) return Error{put_record.error()};
    const std::uint64_t at = written_;
    if (auto put_tile = put(deflated, size); !put_tile) return Error{put_tile.error()};
    return at;
}

// The order matters: checksum, flush, close, rename. Renaming before the flush could, after a
// power cut, leave the final name on a file whose contents never reached the disk. After success
// file_ is null, so nothing more can be added.
Result<std::uint64_t> TileFileWriter::finish() {
    auto fail = [&](const std::string& why) -> Result<std::uint64_t> {
        return Error{"Cannot write the recovery copy " + path_ + ": " + why};
    };
    if (tiles_left_ != 0) return fail("fewer tiles than announced");
    Encoder tail;
    tail.u32(crc_);
    // Written directly and not through put, so that the checksum does not include itself;
    // read_file likewise leaves out the last four bytes.
    if (std::fwrite(tail.bytes.data(), 1, 4, file_) != 4) return fail(std::strerror(errno));
    written_ += 4;
    if (auto flushed = flush_to_disk(file_); !flushed) return fail(flushed.error());
    // fclose gives up the stream even when it fails, so file_ is cleared first and the destructor
    // will not close it again. The destructor then skips the .tmp too, which is why the failures
    // below remove it themselves.
    const int closed = std::fclose(std::exchange(file_, nullptr));
    const fs::path temporary(path_ + ".tmp"), target(path_);
    std::error_code error;
    if (closed != 0) {
        fs::remove(temporary, error);
        return fail(std::strerror(errno));
    }
    // The rename replaces an existing target in one step, so the previous copy stays in place
    // until the new one is whole.
    fs::rename(temporary, target, error);
    if (error) {
        // The message is taken now because the remove below overwrites error.
        const std::string why = error.message();
        fs::remove(temporary, error);
        return fail(why);
    }
    flush_folder(target.parent_path());
    return written_;
}

// Packs the listed tiles one after another, reusing the same two buffers. An early return drops
// the writer and with it the .tmp file. An empty list still makes a readable file of header and
// checksum.
Result<std::uint64_t> write_file(const std::string& path, const Header& header, const Plane& plane,
                                 const std::vector<std::uint32_t>& tiles) {
    auto writer = TileFileWriter::open(path, header, static_cast<std::uint32_t>(tiles.size()));
    if (!writer) return Error{writer.error()};
    const TileGrid grid{plane.width, plane.height};
    std::vector<std::uint8_t> raw, packed;
    for (std::uint32_t index : tiles) {
        if (index >= grid.count())
            return Error{"Cannot write the recovery copy " + path + ": a tile outside the picture"};
        gather(plane, grid.rect(index), raw);
        if (auto deflated = deflate_tile(raw.data(), raw.size(), packed); !deflated)
            return Error{"Cannot write the recovery copy " + path + ": " + deflated.error()};
        if (auto added = (*writer)->add(index, packed.data(), packed.size()); !added) return Error{added.error()};
    }
    return (*writer)->finish();
}

namespace {

// The largest file a plane within the limits makes: every tile at zlib's
// worst, with its record, and the header's texts.
std::uint64_t largest_file() {
    // Sides of w and h take at most (w/kTile + 1) × (h/kTile + 1) tiles; multiplied out, that is
    // the area term, one term for each side, and 1. The 8 below is a record's index and size, the
    // 4 the widest pixel, and the 256 has room for the 63 bytes of fixed header fields and the 4
    // of checksum.
    const std::uint64_t tiles = std::uint64_t(kMaxPixels / (kTile * kTile)) + 2 * (kMaxSide / kTile) + 1;
    return tiles * (compressBound(kTile * kTile * 4) + 8) + 2 * kMaxText + 256;
}

Result<std::vector<std::uint8_t>> read_whole(const std::string& path) {
    std::error_code error;
    // symlink_status looks at the path itself, so a link is seen as a link instead of being
    // followed to its target.
    const fs::file_status status = fs::symlink_status(fs::path(path), error);
    if (error) return Error{error.message()};
    if (fs::is_symlink(status)) return Error{"it is a link"};
    if (fs::is_directory(status)) return Error{"it is a folder"};
    if (!fs::is_regular_file(status)) return Error{"it is not a regular file"};
    const std::uintmax_t size = fs::file_size(fs::path(path), error);
    if (error) return Error{error.message()};
    // Tested before the vector is sized, so a stray huge file does not cost its size in memory.
    if (size > largest_file()) return Error{"it is larger than any copy can be"};
    FilePtr file = open_file(fs::path(path), "rb");
    if (!file) return Error{std::strerror(errno)};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return Error{"it could not be read whole"};
    // A file that grew meanwhile is not the one measured.
    if (std::fgetc(file.get()) != EOF) return Error{"it changed while being read"};
    return bytes;
}

}  // namespace

// Lays one file's tiles into plane. An empty plane is made from the header and starts as zeros; a
// filled one must match in size and bytes per pixel and is painted over. Tiles go in as they are
// read, so after an error plane may hold some of them and should be dropped. When serial is given
// and differs, the header comes back as a success with plane untouched, so the caller has to
// compare serials.
Result<Header> read_file(const std::string& path, Kind kind, Plane& plane, std::vector<bool>* covered,
                         std::optional<std::uint64_t> serial) {
    auto refuse = [&](const std::string& why) -> Result<Header> { return Error{path + ": " + why}; };
    auto whole = read_whole(path);
    if (!whole) return refuse(whole.error());
    const std::vector<std::uint8_t>& bytes = *whole;
    // The size test comes first: it keeps memcmp inside the buffer and the subtractions below from
    // wrapping.
    if (bytes.size() < sizeof kMagic + 4 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return refuse("it is not a recovery copy");
    Decoder tail(bytes.data() + bytes.size() - 4, 4);
    std::uint32_t stored_crc = 0;
    tail.u32(stored_crc);
    if (crc32_z(crc32(0, nullptr, 0), bytes.data(), bytes.size() - 4) != stored_crc)
        return refuse("it is damaged or cut short (its checksum does not match)");

    Decoder in(bytes.data() + sizeof kMagic, bytes.size() - sizeof kMagic - 4);
    Header header;
    std::uint32_t version = 0, kind_value = 0, tile_count = 0;
    std::uint64_t saved = 0;
    std::uint8_t grid = 0;
    RecoverySettings& s = header.settings;
    // The || chain runs from left to right, so the fields are read in the order encode_header
    // wrote them, stopping at the first that fails.
    if (!in.u32(version) || !in.u32(kind_value) || !in.u64(header.serial) || !in.u64(saved) || !in.text(s.name) ||
        !in.i32(s.width) || !in.i32(s.height) || !in.colour(s.background) || !in.u8(grid) || !in.i32(s.cell_size) ||
        !in.colour(s.grid_colour) || !in.text(s.document) || !in.u32(tile_count))
        return refuse("its header is cut short or holds a text that is too long");
    if (version != kVersion) return refuse("it is of another format version (" + std::to_string(version) + ")");
    if (kind_value != static_cast<std::uint32_t>(kind)) return refuse("it is not the kind of file its name says");
    if (grid & ~(kGridFlag | kTransparentFlag | kCellAlphaFlag))
        return refuse("its grid mode and transparency hold an unknown flag");
    header.kind = kind;
    header.saved_at = static_cast<std::int64_t>(saved);
    s.grid_mode = grid & kGridFlag;
    s.transparent = grid & kTransparentFlag;
    // Outside grid mode the plane has four bytes a pixel anyway, so the setting is true there
    // whatever the flag says.
    s.cells_with_alpha = !s.grid_mode || (grid & kCellAlphaFlag);
    if (serial && header.serial != *serial) return header;

    auto expected = plane_for(s);
    if (!expected) return refuse(expected.error());
    if (plane.bytes.empty()) {
        plane = std::move(expected).value();
        try {
            plane.bytes.resize(plane.row_bytes() * plane.height);
        } catch (const std::bad_alloc&) {
            return refuse("there is not enough memory for its picture");
        }
    } else if (expected->width != plane.width || expected->height != plane.height ||
               expected->bytes_per_pixel != plane.bytes_per_pixel) {
        return refuse("its size is not that of its base");
    }
    const TileGrid tiles{plane.width, plane.height};
    if (tile_count > tiles.count()) return refuse("it holds more tiles than its picture has");
    std::vector<bool> seen(tiles.count(), false);
    std::vector<std::uint8_t> raw;
    for (std::uint32_t i = 0; i < tile_count; ++i) {
        std::uint32_t index = 0, size = 0;
        if (!in.u32(index) || !in.u32(size)) return refuse("it is cut short");
        if (index >= tiles.count()) return refuse("a tile lies outside its picture");
        if (seen[index]) return refuse("a tile is there twice");
        seen[index] = true;
        const TileGrid::Rect r = tiles.rect(index);
        const std::size_t row = std::size_t(r.w) * plane.bytes_per_pixel;
        if (size > compressBound(row * r.h)) return refuse("a tile is larger than any tile can be");
        const std::uint8_t* packed = in.take(size);
        if (!packed) return refuse("it is cut short");
        raw.resize(row * r.h);
        // out_size goes in as the room in raw and comes back as the length unpacked. A shorter
        // result is refused too, as the rest of raw could still hold bytes of the tile before.
        uLongf out_size = raw.size();
        if (uncompress(raw.data(), &out_size, packed, size) != Z_OK || out_size != raw.size())
            return refuse("a tile's pixels are damaged");
        for (int y = 0; y < r.h; ++y)
            std::memcpy(plane.bytes.data() + std::size_t(r.y + y) * plane.row_bytes() +
                            std::size_t(r.x) * plane.bytes_per_pixel,
                        raw.data() + row * y, row);
    }
    if (in.left() != 0) return refuse("it holds more than its tiles");
    if (covered) {
        // resize keeps marks already set, so one vector can gather the coverage of several files.
        covered->resize(seen.size(), false);
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (seen[i]) (*covered)[i] = true;
    }
    return header;
}

}  // namespace recovery_format

// The base must be readable and complete, while the changes file may be missing or belong to
// another base; then the base alone is the answer. A changes file that is damaged or does not fit
// fails the whole call instead of falling back to the base.
Result<RecoveryCopy> read_recovery_copy(const std::string& base_path, const std::string& changes_path) {
    using namespace recovery_format;
    RecoveryCopy copy;
    std::vector<bool> covered;
    auto base = read_file(base_path, Kind::Base, copy.plane, &covered);
    if (!base) return Error{base.error()};
    if (std::find(covered.begin(), covered.end(), false) != covered.end())
        return Error{base_path + ": it does not hold the whole picture"};
    copy.settings = base->settings;
    copy.saved_at = base->saved_at;

    std::error_code error;
    // Asking about the link itself makes a dangling one count as present, so read_file refuses it
    // instead of it passing for no changes.
    if (!fs::exists(fs::symlink_status(fs::path(changes_path), error))) return copy;
    // Laid onto a copy: a changes file refused halfway must not leave half its tiles.
    Plane changed = copy.plane;
    // Changes of an older base are left unread: the newer base already holds them.
    auto changes = read_file(changes_path, Kind::Changes, changed, nullptr, base->serial);
    if (!changes) return Error{changes.error()};
    if (changes->serial != base->serial) return copy;
    // Equal planes do not prove equal pictures: with cell size 8, widths of 100 and 101 both give
    // 12 columns, which read_file accepts.
    if (changes->settings.width != copy.settings.width || changes->settings.height != copy.settings.height ||
        changes->settings.grid_mode != copy.settings.grid_mode ||
        changes->settings.cell_size != copy.settings.cell_size)
        return Error{changes_path + ": its picture is not that of its base"};
    copy.plane = std::move(changed);
    copy.settings = changes->settings;
    copy.saved_at = changes->saved_at;
    return copy;
}

}  // namespace vorlapad
