// TiledCopy, declared in model/undo_history.h beside the history that keeps its base in one.
#include "model/undo_history.h"

#include <algorithm>
#include <cstring>

namespace vorlapad {

namespace {

bool one_colour(const PixelPlane& plane, SDL_Rect rect) {
    const std::size_t pixel = plane.bytes_per_pixel;
    const std::uint8_t* first = plane.at(rect.x, rect.y);
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        const std::uint8_t* row = plane.at(rect.x, y);
        for (int x = 0; x < rect.w; ++x)
            if (std::memcmp(row + pixel * x, first, pixel) != 0) return false;
    }
    return true;
}

}  // namespace

template <typename Self, typename Use>
void TiledCopy::each_tile(Self& self, SDL_Rect rect, Use use) {
    rect = rect_intersection(rect, SDL_Rect{0, 0, self.width_, self.height_});
    if (rect_empty(rect)) return;
    for (int row = rect.y / kTile; row <= (rect.y + rect.h - 1) / kTile; ++row)
        for (int column = rect.x / kTile; column <= (rect.x + rect.w - 1) / kTile; ++column) {
            auto& tile = self.tiles_[std::size_t(row) * self.columns_ + column];
            use(tile, rect_intersection(rect, tile.rect));
        }
}

void TiledCopy::assign(const PixelPlane& plane) {
    const int columns = (plane.width + kTile - 1) / kTile, rows = (plane.height + kTile - 1) / kTile;
    const std::size_t pixel = plane.bytes_per_pixel;
    std::vector<Tile, LargeBufferAllocator<Tile>> tiles;
    tiles.reserve(std::size_t(columns) * rows);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const SDL_Rect rect = rect_intersection(SDL_Rect{column * kTile, row * kTile, kTile, kTile},
                                                    SDL_Rect{0, 0, plane.width, plane.height});
            Tile& tile = tiles.emplace_back(Tile{rect, {}, 0});
            if (one_colour(plane, rect)) {
                std::memcpy(&tile.colour, plane.at(rect.x, rect.y), pixel);
                continue;
            }
            const std::size_t row_bytes = pixel * rect.w;
            tile.pixels.resize(row_bytes * rect.h);
            for (int y = 0; y < rect.h; ++y)
                std::memcpy(tile.pixels.data() + row_bytes * y, plane.at(rect.x, rect.y + y), row_bytes);
        }
    tiles_ = std::move(tiles);
    width_ = plane.width;
    height_ = plane.height;
    bytes_per_pixel_ = plane.bytes_per_pixel;
    columns_ = columns;
}

void TiledCopy::unpack(SDL_Rect rect) {
    const std::size_t pixel = bytes_per_pixel_;
    each_tile(*this, rect, [&](Tile& tile, SDL_Rect) {
        if (!tile.pixels.empty()) return;
        PixelBuffer pixels(pixel * tile.rect.w * tile.rect.h);
        for (std::size_t i = 0; i < pixels.size(); i += pixel) std::memcpy(pixels.data() + i, &tile.colour, pixel);
        tile.pixels = std::move(pixels);
    });
}

void TiledCopy::copy_to(const PixelPlane& plane, SDL_Rect rect) const {
    const std::size_t pixel = bytes_per_pixel_;
    each_tile(*this, rect, [&](const Tile& tile, SDL_Rect part) {
        const std::size_t row_bytes = pixel * part.w;
        for (int y = part.y; y < part.y + part.h; ++y) {
            std::uint8_t* to = plane.at(part.x, y);
            if (tile.pixels.empty()) {
                for (std::size_t i = 0; i < row_bytes; i += pixel) std::memcpy(to + i, &tile.colour, pixel);
            } else {
                std::memcpy(to, at(tile, part.x, y, bytes_per_pixel_), row_bytes);
            }
        }
    });
}

void TiledCopy::copy_from(const PixelPlane& plane, SDL_Rect rect) {
    each_tile(*this, rect, [&](Tile& tile, SDL_Rect part) {
        const std::size_t row_bytes = std::size_t(bytes_per_pixel_) * part.w;
        for (int y = part.y; y < part.y + part.h; ++y)
            std::memcpy(at(tile, part.x, y, bytes_per_pixel_), plane.at(part.x, y), row_bytes);
    });
}

void TiledCopy::swap(SDL_Rect rect, std::uint8_t* pixels) {
    const std::size_t pixel = bytes_per_pixel_;
    const std::size_t rect_row = pixel * rect.w;
    each_tile(*this, rect, [&](Tile& tile, SDL_Rect part) {
        const std::size_t row_bytes = pixel * part.w;
        for (int y = part.y; y < part.y + part.h; ++y) {
            std::uint8_t* mine = at(tile, part.x, y, bytes_per_pixel_);
            std::uint8_t* theirs = pixels + rect_row * (y - rect.y) + pixel * (part.x - rect.x);
            std::swap_ranges(mine, mine + row_bytes, theirs);
        }
    });
}

}  // namespace vorlapad
