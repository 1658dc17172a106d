#include "recovery/recovery_writer.h"

#include "platform/threads.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

namespace vorlapad {

namespace fs = std::filesystem;
using namespace recovery_format;

RecoveryMirror::RecoveryMirror(std::string base_path, std::string changes_path)
    : base_path_(std::move(base_path)), changes_path_(std::move(changes_path)) {}

Result<void> RecoveryMirror::apply(HandOver hand_over) {
    auto plane = plane_for(hand_over.settings);
    if (!plane) return Error{"Cannot keep a recovery copy: " + plane.error()};
    if (plane_.bytes.empty() || plane->width != plane_.width || plane->height != plane_.height ||
        plane->bytes_per_pixel != plane_.bytes_per_pixel) {
        // Another picture: a new base, written once every tile has come.
        plane_ = std::move(plane).value();
        plane_.bytes.assign(plane_.row_bytes() * plane_.height, 0);
        has_base_ = false;
        since_base_.assign(TileGrid{plane_.width, plane_.height}.count(), false);
        since_base_bytes_ = 0;
    }
    settings_ = std::move(hand_over.settings);
    const TileGrid grid{plane_.width, plane_.height};
    for (const TileCopy& tile : hand_over.tiles) {
        if (tile.index >= grid.count()) continue;
        const auto r = grid.rect(tile.index);
        const std::size_t row = std::size_t(r.w) * plane_.bytes_per_pixel;
        if (tile.bytes.size() != row * r.h) continue;
        for (int y = 0; y < r.h; ++y) {
            std::uint8_t* to = plane_.bytes.data() + std::size_t(r.y + y) * plane_.row_bytes() +
                               std::size_t(r.x) * plane_.bytes_per_pixel;
            const std::uint8_t* from = tile.bytes.data() + row * y;
            if (!hand_over.layout) {
                std::memcpy(to, from, row);
                continue;
            }
            const PixelLayout& l = *hand_over.layout;
            for (int x = 0; x < r.w; ++x, from += 4, to += 4) {
                std::uint32_t pixel;
                std::memcpy(&pixel, from, 4);
                to[0] = std::uint8_t(pixel >> l.red);
                to[1] = std::uint8_t(pixel >> l.green);
                to[2] = std::uint8_t(pixel >> l.blue);
                to[3] = l.alpha < 0 ? 255 : std::uint8_t(pixel >> l.alpha);
            }
        }
        if (!since_base_[tile.index]) {
            since_base_[tile.index] = true;
            since_base_bytes_ += row * r.h;
        }
    }
    if (!hand_over.complete) return {};
    return commit();
}

Result<void> RecoveryMirror::commit() {
    Header header;
    header.saved_at =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    header.settings = settings_;
    std::vector<std::uint32_t> tiles;
    // A base again once the changes outweigh half of it: the changes file is
    // rewritten whole each time, so it must not grow without end.
    if (!has_base_ || since_base_bytes_ * 2 > plane_.bytes.size()) {
        header.kind = Kind::Base;
        header.serial = serial_ + 1;
        tiles.resize(since_base_.size());
        for (std::size_t i = 0; i < tiles.size(); ++i) tiles[i] = static_cast<std::uint32_t>(i);
        auto written = write_file(base_path_, header, plane_, tiles);
        if (!written) return Error{written.error()};
        bytes_written_ += *written;
        serial_ = header.serial;
        has_base_ = true;
        std::fill(since_base_.begin(), since_base_.end(), false);
        since_base_bytes_ = 0;
        // Its changes belong to the old base; a crash before this leaves them ignored.
        std::error_code ignored;
        fs::remove(fs::path(changes_path_), ignored);
        return {};
    }
    header.kind = Kind::Changes;
    header.serial = serial_;
    for (std::size_t i = 0; i < since_base_.size(); ++i)
        if (since_base_[i]) tiles.push_back(static_cast<std::uint32_t>(i));
    auto written = write_file(changes_path_, header, plane_, tiles);
    if (!written) return Error{written.error()};
    bytes_written_ += *written;
    return {};
}

void RecoveryMirror::remove_files() {
    std::error_code ignored;
    fs::remove(fs::path(changes_path_), ignored);
    fs::remove(fs::path(base_path_), ignored);
    plane_ = Plane{};
    has_base_ = false;
    since_base_.clear();
    since_base_bytes_ = 0;
}

RecoveryWriter::RecoveryWriter(std::string base_path, std::string changes_path, Report report)
    : mirror_(std::move(base_path), std::move(changes_path)), report_(std::move(report)) {
    thread_ = std::thread(&RecoveryWriter::run, this);
}

RecoveryWriter::~RecoveryWriter() {
    {
        std::lock_guard lock(mutex_);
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
        queue_.push_back(Remove{});
        ++queued_;
    }
    wake_.notify_one();
}

void RecoveryWriter::wait_idle() {
    std::unique_lock lock(mutex_);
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
        taken.swap(queue_);
        busy_ = true;
        queued_ = 0;
        lock.unlock();
        for (Message& message : taken) {
            Result<void> done;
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
        taken.clear();
        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}

}  // namespace vorlapad
