/*
 * Keeps a project's base and changes files up to date on a thread of its own. hand_over() and
 * remove() only queue messages; run() takes them in order and passes them to the mirror, which
 * does the work on the files. apply() deflates the tiles into since_base_, and commit() writes
 * from there either a changes file or a whole new base. When a large hand-over comes in parts,
 * nothing is committed before its last part, and what takes too much memory meanwhile waits in a
 * spill file.
 */
#include "recovery/recovery_writer.h"

#include "platform/file.h"
#include "platform/threads.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

namespace vorlapad {

namespace fs = std::filesystem;
using namespace recovery_format;

namespace {

// The `size` bytes stored at `offset` of `file`, into `into`; false if they are not all there.
bool read_stored(std::FILE* file, std::uint64_t offset, std::uint32_t size, std::vector<std::uint8_t>& into) {
    // The seek comes first each time: on a stream open for both writing and reading, C requires
    // one between a write and the read after it.
    into.resize(size);
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(into.data(), 1, into.size(), file) == into.size();
}

}  // namespace

RecoveryMirror::RecoveryMirror(std::string base_path, std::string changes_path)
    : base_path_(std::move(base_path)), changes_path_(std::move(changes_path)) {}

Result<void> RecoveryMirror::apply(HandOver hand_over) {
    auto plane = plane_for(hand_over.settings);
    if (!plane) return Error{"Cannot keep a recovery copy: " + plane.error()};
    const TileGrid grid{plane->width, plane->height};
    // since_base_ is empty at the start and after remove_files(), so both lead here too. The old
    // base file stays on disk until a new one is renamed over it.
    if (since_base_.empty() || plane->width != shape_.width || plane->height != shape_.height ||
        plane->bytes_per_pixel != shape_.bytes_per_pixel) {
        // Another picture: a new base, written once every tile has come.
        shape_ = std::move(plane).value();
        has_base_ = false;
        base_.clear();
        base_bytes_ = 0;
        since_base_.assign(grid.count(), {});
        since_base_.shrink_to_fit();
        since_base_bytes_ = 0;
        drop_spill();
    }
    settings_ = std::move(hand_over.settings);
    for (const TileCopy& tile : hand_over.tiles) {
        if (tile.index >= grid.count()) continue;
        const auto r = grid.rect(tile.index);
        const std::size_t row = std::size_t(r.w) * shape_.bytes_per_pixel;
        // Tiles off the grid or of the wrong size are passed over, so the code below can rely on
        // index and length. A full tile of 4-byte pixels has 64 × 64 × 4 = 16384 bytes.
        if (tile.bytes.size() != row * r.h) continue;
        const std::uint8_t* raw = tile.bytes.data();
        std::vector<std::uint8_t>& kept = since_base_[tile.index];
        if (auto colour = uniform_colour(raw, tile.bytes.size(), hand_over.layout ? &*hand_over.layout : nullptr)) {
            auto packed = deflated_uniform(*colour, tile.bytes.size());
            if (!packed) return Error{"Cannot keep a recovery copy: " + packed.error()};
            since_base_bytes_ -= kept.size();
            kept = **packed;
            since_base_bytes_ += kept.size();
            continue;
        }
        if (hand_over.layout) {
            const PixelLayout& l = *hand_over.layout;
            raw_.resize(tile.bytes.size());
            std::uint8_t* to = raw_.data();
            for (std::size_t at = 0; at < tile.bytes.size(); at += 4, to += 4) {
                std::uint32_t pixel;
                std::memcpy(&pixel, raw + at, 4);
                // The shift brings a channel to the low byte and the cast cuts off the rest: with
                // red at 16, 0xFF336699 becomes 0xFF33 and then 0x33. A negative alpha shift means
                // the pixels carry none, and the tile is kept opaque.
                to[0] = std::uint8_t(pixel >> l.red);
                to[1] = std::uint8_t(pixel >> l.green);
                to[2] = std::uint8_t(pixel >> l.blue);
                to[3] = l.alpha < 0 ? 255 : std::uint8_t(pixel >> l.alpha);
            }
            raw = raw_.data();
        }
        if (auto deflated = deflate_tile(raw, tile.bytes.size(), packed_); !deflated)
            return Error{"Cannot keep a recovery copy: " + deflated.error()};
        since_base_bytes_ -= kept.size();
        kept.assign(packed_.begin(), packed_.end());
        since_base_bytes_ += kept.size();
    }
    // A part of a hand-over is not written to the copy, which would then mix two states of the
    // picture; it is only put aside when the held tiles outgrow the limit.
    if (!hand_over.complete) return since_base_bytes_ > held_limit() ? spill() : Result<void>{};
    return commit();
}

// The colour, as kept, of a tile whose pixels are all the same; none when it has more.
std::optional<RecoveryMirror::Colour> RecoveryMirror::uniform_colour(const std::uint8_t* raw, std::size_t size,
                                                                     const PixelLayout* layout) const {
    const std::size_t pixel = shape_.bytes_per_pixel;
    if (pixel == 0 || pixel > 4 || (layout && pixel != 4) || size < pixel || size % pixel != 0) return std::nullopt;
    // Equal to itself shifted by a pixel: every pixel is the first.
    if (std::memcmp(raw, raw + pixel, size - pixel) != 0) return std::nullopt;
    // Zeroed first, so that the byte a 3-byte pixel leaves unused is the same in equal colours and
    // deflated_uniform() can find them again.
    Colour colour{};
    std::memcpy(colour.data(), raw, pixel);
    if (layout) {
        std::uint32_t native;
        std::memcpy(&native, raw, 4);
        colour = {std::uint8_t(native >> layout->red), std::uint8_t(native >> layout->green),
                  std::uint8_t(native >> layout->blue),
                  layout->alpha < 0 ? std::uint8_t(255) : std::uint8_t(native >> layout->alpha)};
    }
    return colour;
}

// A tile of one colour (all of a new picture, a Clear) deflates to the same
// bytes wherever it lies: deflated once, not once per tile.
Result<const std::vector<std::uint8_t>*> RecoveryMirror::deflated_uniform(const Colour& colour, std::size_t size) {
    // The pointer answered is good only until the next call, which may erase or move entries of
    // uniform_; the callers copy or write the bytes before that.
    for (const Uniform& known : uniform_)
        if (known.colour == colour && known.size == size) return &known.packed;
    const std::size_t pixel = shape_.bytes_per_pixel;
    raw_.resize(size);
    for (std::size_t at = 0; at + pixel <= size; at += pixel) std::memcpy(raw_.data() + at, colour.data(), pixel);
    if (auto deflated = deflate_tile(raw_.data(), size, packed_); !deflated) return Error{deflated.error()};
    // A few colours, and the few sizes of a picture's edge tiles.
    if (uniform_.size() == 8) uniform_.erase(uniform_.begin());
    uniform_.push_back({colour, size, packed_});
    return &uniform_.back().packed;
}

Result<void> RecoveryMirror::spill() {
    const std::string path = base_path_ + ".spill";
    auto fail = [&] { return Error{"Cannot keep a recovery copy in " + path + ": " + std::strerror(errno)}; };
    if (!spill_file_) {
        // The x in the mode refuses a file that exists, so one left by a killed program has to go
        // first.
        std::error_code ignored;
        fs::remove(fs::path(path), ignored);
        spill_file_ = open_file(fs::path(path), "w+bx");
        if (!spill_file_) return fail();
        spilled_.assign(since_base_.size(), {});
    }
    if (std::fseek(spill_file_.get(), 0, SEEK_END) != 0) return fail();
    for (std::size_t i = 0; i < since_base_.size(); ++i) {
        std::vector<std::uint8_t>& tile = since_base_[i];
        if (tile.empty()) continue;
        const long at = std::ftell(spill_file_.get());
        if (at < 0 || std::fwrite(tile.data(), 1, tile.size(), spill_file_.get()) != tile.size()) return fail();
        // Noted only after the whole tile is written; until then it stays in memory. A tile put
        // aside twice is in the file twice, and its entry points to the later one.
        spilled_[i] = {std::uint64_t(at), static_cast<std::uint32_t>(tile.size())};
        bytes_put_aside_ += tile.size();
        since_base_bytes_ -= tile.size();
        std::vector<std::uint8_t>().swap(tile);
    }
    return {};
}

void RecoveryMirror::drop_spill() {
    if (!spill_file_) return;
    spill_file_.reset();
    spilled_.clear();
    spilled_.shrink_to_fit();
    std::error_code ignored;
    fs::remove(fs::path(base_path_ + ".spill"), ignored);
}

Result<void> RecoveryMirror::write_base(const Header& header) {
    const TileGrid grid{shape_.width, shape_.height};
    auto file = TileFileWriter::open(base_path_, header, static_cast<std::uint32_t>(grid.count()));
    if (!file) return Error{file.error()};
    // The tiles unchanged since the old base are copied from it as they are.
    FilePtr old;
    if (has_base_) {
        old = open_file(fs::path(base_path_), "rb");
        if (!old) return Error{"Cannot read the recovery copy " + base_path_ + ": " + std::strerror(errno)};
    }
    std::vector<Stored> stored(grid.count());
    std::size_t stored_bytes = 0;
    // Each tile's newest: held, else put aside in this hand-over, else the old base's, else blank.
    for (std::uint32_t i = 0; i < grid.count(); ++i) {
        const std::uint8_t* deflated = since_base_[i].data();
        std::size_t size = since_base_[i].size();
        if (size == 0 && spill_file_ && spilled_[i].size > 0) {
            if (!read_stored(spill_file_.get(), spilled_[i].offset, spilled_[i].size, packed_))
                return Error{"Cannot read the recovery copy's tiles put aside in " + base_path_ + ".spill"};
            deflated = packed_.data();
            size = packed_.size();
        } else if (size == 0 && has_base_) {
            if (!read_stored(old.get(), base_[i].offset, base_[i].size, packed_))
                return Error{"Cannot read the recovery copy " + base_path_ + ": it is shorter than written"};
            deflated = packed_.data();
            size = packed_.size();
        } else if (size == 0) {
            // Never handed over (a new picture is handed over whole): blank.
            const auto r = grid.rect(i);
            auto blank = deflated_uniform(Colour{}, std::size_t(r.w) * r.h * shape_.bytes_per_pixel);
            if (!blank) return Error{"Cannot keep a recovery copy: " + blank.error()};
            deflated = (*blank)->data();
            size = (*blank)->size();
        }
        auto at = (*file)->add(i, deflated, size);
        if (!at) return Error{at.error()};
        stored[i] = {*at, static_cast<std::uint32_t>(size)};
        stored_bytes += size;
    }
    old.reset();  // Windows renames nothing over an open file
    auto written = (*file)->finish();
    if (!written) return Error{written.error()};
    bytes_written_ += *written;
    // base_ changes only once finish() has put the new file in place: after a failure it still
    // gives the right offsets in the old one.
    base_ = std::move(stored);
    base_bytes_ = stored_bytes;
    has_base_ = true;
    return {};
}

Result<void> RecoveryMirror::commit() {
    Header header;
    header.saved_at =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    header.settings = settings_;
    // A base again once the changes outweigh half of it (the changes file is
    // rewritten whole each time, so it must not grow without end), or an
    // eighth of the plane's own bytes: what the writer holds stays bounded.
    if (!has_base_ || spill_file_ || since_base_bytes_ * 2 > base_bytes_ || since_base_bytes_ > held_limit()) {
        // A changes file is written from since_base_ alone, so once tiles lie in the spill file
        // only a base can hold them all. With a base of 1000 bytes of tiles and held_limit() not
        // reached, 500 bytes of changes still go to a changes file (500 × 2 is not above 1000),
        // while 501 make a new base.
        header.kind = Kind::Base;
        header.serial = serial_ + 1;
        if (auto written = write_base(header); !written) return written;
        // The serial and the held tiles change only after the base is in place, so a failed write
        // leaves them for the next complete hand-over to try again. The list itself keeps its
        // length, as apply() takes an empty one for a new picture.
        serial_ = header.serial;
        for (auto& tile : since_base_) std::vector<std::uint8_t>().swap(tile);
        since_base_bytes_ = 0;
        drop_spill();
        // Its changes belong to the old base; a crash before this leaves them ignored.
        std::error_code ignored;
        fs::remove(fs::path(changes_path_), ignored);
        return {};
    }
    header.kind = Kind::Changes;
    header.serial = serial_;
    std::uint32_t count = 0;
    // The number of tiles must be known before the first is added. It may be 0: a change of
    // settings alone gives a changes file that carries only them.
    for (const auto& tile : since_base_) count += tile.empty() ? 0 : 1;
    auto file = TileFileWriter::open(changes_path_, header, count);
    if (!file) return Error{file.error()};
    for (std::uint32_t i = 0; i < since_base_.size(); ++i) {
        if (since_base_[i].empty()) continue;
        if (auto added = (*file)->add(i, since_base_[i].data(), since_base_[i].size()); !added)
            return Error{added.error()};
    }
    auto written = (*file)->finish();
    if (!written) return Error{written.error()};
    bytes_written_ += *written;
    return {};
}

void RecoveryMirror::remove_files() {
    // The changes go first, since a base alone is still a complete copy. serial_ is not set back,
    // so a changes file that could not be removed does not match the next base.
    std::error_code ignored;
    fs::remove(fs::path(changes_path_), ignored);
    fs::remove(fs::path(base_path_), ignored);
    shape_ = Plane{};
    has_base_ = false;
    base_.clear();
    base_bytes_ = 0;
    since_base_.clear();
    since_base_.shrink_to_fit();
    since_base_bytes_ = 0;
    drop_spill();
}

RecoveryWriter::RecoveryWriter(std::string base_path, std::string changes_path, Report report)
    : mirror_(std::move(base_path), std::move(changes_path)), report_(std::move(report)) {
    // Started last, when the mirror, the queue and the mutex that run() uses are all built.
    thread_ = std::thread(&RecoveryWriter::run, this);
}

RecoveryWriter::~RecoveryWriter() {
    {
        std::lock_guard lock(mutex_);
        // run() finishes the messages it has already taken but leaves those still queued; a caller
        // who needs them written calls wait_idle() first.
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void RecoveryWriter::hand_over(HandOver hand_over) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(hand_over));
        ++queued_;
    }
    wake_.notify_one();
}

void RecoveryWriter::remove() {
    {
        std::lock_guard lock(mutex_);
        // Removal goes through the same queue, so that a hand-over queued earlier cannot bring the
        // files back after it.
        queue_.push_back(Remove{});
        ++queued_;
    }
    wake_.notify_one();
}

void RecoveryWriter::wait_idle() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, since run() empties it before it does the work.
    idle_.wait(lock, [this] { return (queue_.empty() && !busy_) || stopping_; });
}

void RecoveryWriter::run() noexcept {
    run_behind_the_person();
    bool failing = false;
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) break;
        std::deque<Message> taken;
        // The whole queue is taken under the lock and worked on without it, so hand_over() does
        // not wait for the disk.
        taken.swap(queue_);
        busy_ = true;
        queued_ = 0;
        lock.unlock();
        for (Message& message : taken) {
            Result<void> done;
            // A run of failures is reported once. After a failed commit, parts that go well leave
            // `failing` set, because they prove nothing about the files; a second failed commit is
            // then silent, and the first that succeeds lets a later failure be reported again.
            const bool writes = std::holds_alternative<Remove>(message) || std::get<HandOver>(message).complete;
            try {
                if (std::holds_alternative<Remove>(message))
                    mirror_.remove_files();
                else
                    done = mirror_.apply(std::move(std::get<HandOver>(message)));
            } catch (const std::bad_alloc&) {
                done = Error{"There is not enough memory to keep the recovery copy."};
            } catch (const std::exception& error) {
                done = Error{error.what()};
            }
            if (!done && !failing && report_) {
                try {
                    report_(done.error());
                } catch (...) {}
            }
            if (!done || writes) failing = !done;
            bytes_written_ = mirror_.bytes_written();
        }
        // Frees the tiles' memory before the lock is taken again, so that the canvas thread does
        // not wait for it.
        taken.clear();
        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}

}  // namespace vorlapad
