// TiledCopy, declared in model/undo_history.h beside the history that keeps its base in one.
#include "model/undo_history.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vorlapad {

namespace {

bool one_colour(const PixelPlane& plane, SDL_Rect rect) {
    // A row equal to itself shifted by a pixel is one colour; then every row
    // equal to the first.
    const std::size_t pixel = plane.bytes_per_pixel, row_bytes = pixel * rect.w;
    const std::uint8_t* first = plane.at(rect.x, rect.y);
    if (std::memcmp(first, first + pixel, row_bytes - pixel) != 0) return false;
    for (int y = rect.y + 1; y < rect.y + rect.h; ++y)
        if (std::memcmp(plane.at(rect.x, y), first, row_bytes) != 0) return false;
    return true;
}

// Whether `rect` of `plane` is all `colour` (its first bytes a pixel).
bool all_of(const PixelPlane& plane, SDL_Rect rect, const std::uint32_t& colour) {
    return std::memcmp(plane.at(rect.x, rect.y), &colour, plane.bytes_per_pixel) == 0 && one_colour(plane, rect);
}

// `rows` rows of `row_bytes`, `pitch` apart, all of `colour`: the first
// written a pixel at a time, the others copied from it.
void fill_rows(std::uint8_t* to, std::size_t pitch, int rows, std::size_t row_bytes, const void* colour,
               std::size_t pixel) {
    if (rows <= 0) return;
    for (std::size_t i = 0; i < row_bytes; i += pixel) std::memcpy(to + i, colour, pixel);
    for (int y = 1; y < rows; ++y) std::memcpy(to + pitch * y, to, row_bytes);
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

TiledCopy::TileBytes TiledCopy::new_tile(const SDL_Rect& rect, std::size_t bytes_per_pixel) {
    return TileBytes(LargeBufferAllocator<std::uint8_t>().allocate(std::size_t(rect.w) * rect.h * bytes_per_pixel));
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
            tile.pixels = new_tile(rect, pixel);
            for (int y = 0; y < rect.h; ++y)
                std::memcpy(tile.pixels.get() + row_bytes * y, plane.at(rect.x, rect.y + y), row_bytes);
        }
    tiles_ = std::move(tiles);
    width_ = plane.width;
    height_ = plane.height;
    bytes_per_pixel_ = plane.bytes_per_pixel;
    columns_ = columns;
}

std::size_t TiledCopy::held_bytes() const {
    std::size_t held = 0;
    for (const Tile& tile : tiles_)
        if (tile.pixels) held += std::size_t(tile.rect.w) * tile.rect.h * bytes_per_pixel_;
    return held;
}

void TiledCopy::pack_if_one_colour(Tile& tile) const {
    const PixelPlane mine{tile.pixels.get(), tile.rect.w, tile.rect.h, bytes_per_pixel_,
                          std::size_t(tile.rect.w) * bytes_per_pixel_};
    if (!one_colour(mine, SDL_Rect{0, 0, tile.rect.w, tile.rect.h})) return;
    tile.colour = 0;
    std::memcpy(&tile.colour, tile.pixels.get(), bytes_per_pixel_);
    tile.pixels.reset();
}

void TiledCopy::unpack(SDL_Rect rect, const std::uint8_t* pixels) {
    const std::size_t pixel = bytes_per_pixel_;
    rect = rect_intersection(rect, SDL_Rect{0, 0, width_, height_});
    const PixelPlane theirs{const_cast<std::uint8_t*>(pixels), rect.w, rect.h, bytes_per_pixel_, pixel * rect.w};
    // The memory first, so that without it nothing has changed.
    std::vector<std::pair<Tile*, TileBytes>> fresh;
    each_tile(*this, rect, [&](Tile& tile, SDL_Rect part) {
        // A step that brings back this tile's colour leaves it of one colour.
        if (tile.pixels || all_of(theirs, SDL_Rect{part.x - rect.x, part.y - rect.y, part.w, part.h}, tile.colour))
            return;
        fresh.emplace_back(&tile, new_tile(tile.rect, pixel));
    });
    for (auto& [tile, pixels] : fresh) {
        const std::size_t row_bytes = pixel * tile->rect.w;
        fill_rows(pixels.get(), row_bytes, tile->rect.h, row_bytes, &tile->colour, pixel);
        tile->pixels = std::move(pixels);
    }
}

void TiledCopy::copy_to(const PixelPlane& plane, SDL_Rect rect) const {
    const std::size_t pixel = bytes_per_pixel_;
    each_tile(*this, rect, [&](const Tile& tile, SDL_Rect part) {
        const std::size_t row_bytes = pixel * part.w;
        if (!tile.pixels)
            return fill_rows(plane.at(part.x, part.y), plane.pitch, part.h, row_bytes, &tile.colour, pixel);
        for (int y = part.y; y < part.y + part.h; ++y)
            std::memcpy(plane.at(part.x, y), at(tile, part.x, y, bytes_per_pixel_), row_bytes);
    });
}

void TiledCopy::record(const PixelPlane& plane, SDL_Rect rect, std::uint8_t* pixels) {
    const std::size_t pixel = bytes_per_pixel_;
    const std::size_t rect_row = pixel * rect.w;
    // The memory first, so that without it nothing has changed. A stroke's
    // rectangle is mostly tiles it never touched: those stay of one colour.
    std::vector<TileBytes> fresh;
    std::vector<bool> stays;
    each_tile(*this, rect, [&](const Tile& tile, SDL_Rect part) {
        if (tile.pixels) return;
        stays.push_back(all_of(plane, part, tile.colour));
        if (!stays.back()) fresh.push_back(new_tile(tile.rect, pixel));
    });
    auto next = fresh.begin();
    auto stay = stays.begin();
    each_tile(*this, rect, [&](Tile& tile, SDL_Rect part) {
        const std::size_t row_bytes = pixel * part.w;
        std::uint8_t* theirs = pixels + rect_row * (part.y - rect.y) + pixel * (part.x - rect.x);
        if (!tile.pixels) {
            // A tile of one colour: the step takes the colour, and the tile is
            // written once, the colour where the plane is not copied over it.
            fill_rows(theirs, rect_row, part.h, row_bytes, &tile.colour, pixel);
            if (*stay++) return;
            tile.pixels = std::move(*next++);
            const std::size_t tile_row = pixel * tile.rect.w;
            if (part.w != tile.rect.w || part.h != tile.rect.h)
                fill_rows(tile.pixels.get(), tile_row, tile.rect.h, tile_row, &tile.colour, pixel);
            for (int y = part.y; y < part.y + part.h; ++y)
                std::memcpy(at(tile, part.x, y, bytes_per_pixel_), plane.at(part.x, y), row_bytes);
            return;
        }
        for (int y = part.y; y < part.y + part.h; ++y, theirs += rect_row) {
            std::uint8_t* mine = at(tile, part.x, y, bytes_per_pixel_);
            std::memcpy(theirs, mine, row_bytes);
            std::memcpy(mine, plane.at(part.x, y), row_bytes);
        }
        pack_if_one_colour(tile);
    });
}

void TiledCopy::exchange(const PixelPlane& plane, SDL_Rect rect, std::uint8_t* pixels) {
    const std::size_t pixel = bytes_per_pixel_;
    const std::size_t rect_row = pixel * rect.w;
    // The plane's row is written over anyway: it holds the step's pixels while
    // they change places, three copies instead of a byte-by-byte swap.
    each_tile(*this, rect, [&](Tile& tile, SDL_Rect part) {
        const std::size_t row_bytes = pixel * part.w;
        // Left of one colour by unpack(): the step's pixels there are that colour too.
        if (!tile.pixels)
            return fill_rows(plane.at(part.x, part.y), plane.pitch, part.h, row_bytes, &tile.colour, pixel);
        std::uint8_t* theirs = pixels + rect_row * (part.y - rect.y) + pixel * (part.x - rect.x);
        for (int y = part.y; y < part.y + part.h; ++y, theirs += rect_row) {
            std::uint8_t* mine = at(tile, part.x, y, bytes_per_pixel_);
            std::uint8_t* shown = plane.at(part.x, y);
            std::memcpy(shown, theirs, row_bytes);
            std::memcpy(theirs, mine, row_bytes);
            std::memcpy(mine, shown, row_bytes);
        }
        pack_if_one_colour(tile);
    });
}

}  // namespace vorlapad
