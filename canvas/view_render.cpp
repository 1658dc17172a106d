#include "canvas/view_render.h"

#include "raster/surface_lock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vorlapad {

namespace {

constexpr int kBlock = 1 << View::kMaxReduction;

Uint32* row_of(SDL_Surface* surface, int y) {
    return reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(surface->pixels) + std::size_t(y) * surface->pitch);
}

// A 32-bit pixel's four bytes spread into 16-bit lanes (bytes 0 and 2 at bits
// 0 and 16, bytes 1 and 3 at 32 and 48), whatever the channel order: sums of
// up to 256 pixels fit, and one addition sums every channel.
struct Lanes {
    static constexpr std::uint64_t kOnes = 0x0001'0001'0001'0001;
    static constexpr std::uint64_t kLow = 0x00FF'00FF'00FF'00FF;
    explicit Lanes(const SDL_PixelFormat* format)
        : colour(format->Rmask | format->Gmask | format->Bmask), alpha(format->Amask) {}
    Uint32 colour, alpha;  // the padding byte of a format without alpha stays 0
    static std::uint64_t spread(Uint32 v) { return (v & 0x00FF00FF) | (std::uint64_t((v >> 8) & 0x00FF00FF) << 32); }
    Uint32 pack(std::uint64_t lanes) const {
        return ((Uint32(lanes & 0x00FF00FF) | (Uint32((lanes >> 32) & 0x00FF00FF) << 8)) & colour) | alpha;
    }
    // Each lane's rounded average over `count` pixels.
    Uint32 pack_divided(std::uint64_t sum, std::uint64_t count) const {
        std::uint64_t lanes = 0;
        for (int shift = 0; shift < 64; shift += 16)
            lanes |= ((((sum >> shift) & 0xFFFF) + count / 2) / count) << shift;
        return pack(lanes);
    }
};

// The lane of a pixel's byte `k` (see Lanes::spread).
constexpr int lane_of(int byte) { return (byte & 1) * 32 + (byte >> 1) * 16; }

// With alpha, a pixel's colour counts as much as it covers: its colour bytes
// are summed multiplied by its alpha (to 8 bits, rounded), so a transparent
// pixel's colour never shows in the average, and the sums are divided by the
// summed alpha again. The lanes still hold bytes, so the sums fit as before.
struct Weighted {
    explicit Weighted(const SDL_PixelFormat* format) : alpha_byte(format->Ashift / 8) {}
    int alpha_byte;
    std::uint64_t spread(Uint32 v) const {
        const Uint32 a = (v >> (8 * alpha_byte)) & 0xFF;
        if (a == 0xFF) return Lanes::spread(v);
        if (a == 0) return 0;
        Uint32 out = a << (8 * alpha_byte);
        for (int byte = 0; byte < 4; ++byte) {
            if (byte == alpha_byte) continue;
            const Uint32 x = ((v >> (8 * byte)) & 0xFF) * a + 128;
            out |= ((x + (x >> 8)) >> 8) << (8 * byte);  // x / 255, rounded
        }
        return Lanes::spread(out);
    }
    // The average over `count` pixels: alpha rounded, colour the weighted mean.
    // Fully opaque and fully transparent squares, most of a picture, need no division by alpha.
    // `shift`: a whole square's count is 1 << shift.
    Uint32 pack(std::uint64_t sum, Uint32 count, const Lanes& lanes, int shift) const {
        const Uint32 alpha = Uint32(sum >> lane_of(alpha_byte)) & 0xFFFF;
        if (alpha == 0) return 0;
        if (alpha == 255 * count)
            return count == 1u << shift ? lanes.pack(((sum + (Lanes::kOnes << shift >> 1)) >> shift) & Lanes::kLow)
                                        : lanes.pack_divided(sum, count);
        Uint32 out = ((alpha + count / 2) / count) << (8 * alpha_byte);
        for (int byte = 0; byte < 4; ++byte) {
            if (byte == alpha_byte) continue;
            const Uint32 weighed = Uint32(sum >> lane_of(byte)) & 0xFFFF;
            out |= std::min<Uint32>((weighed * 255 + alpha / 2) / alpha, 255) << (8 * byte);
        }
        return out;
    }
};

// Pixels of one picture row or column that a reduced pixel at `level` covers.
int covered(int index, int level, int side) { return std::min((index + 1) << level, side) - (index << level); }

}  // namespace

Result<Reductions> Reductions::allocate(SDL_Surface* picture, int finest) {
    Reductions made;
    made.rows_ = picture->h;
    made.width_ = picture->w;
    made.finest_ = View::kMaxReduction + 1;
    if (auto kept = made.refine(picture, std::clamp(finest, 1, View::kMaxReduction)); !kept) return Error{kept.error()};
    return made;
}

Result<void> Reductions::refine(SDL_Surface* picture, int finest) {
    if (holds(finest)) return {};
    std::array<SurfacePtr, View::kMaxReduction> fresh;
    for (int level = finest; level < finest_; ++level) {
        const int w = (picture->w + (1 << level) - 1) >> level;
        const int h = (picture->h + (1 << level) - 1) >> level;
        fresh[std::size_t(level - 1)].reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, picture->format->format));
        if (!fresh[std::size_t(level - 1)])
            return Error{"There is no memory to show a picture of " + std::to_string(picture->w) + " × " +
                         std::to_string(picture->h) + " pixels below 100 %: " + SDL_GetError()};
    }
    for (int level = finest; level < finest_; ++level)
        levels_[std::size_t(level - 1)] = std::move(fresh[std::size_t(level - 1)]);
    finest_ = finest;
    built_rows_ = 0;
    return {};
}

Result<Reductions> Reductions::create(SDL_Surface* picture) {
    auto made = allocate(picture);
    if (made) made.value().build_all(picture);
    return made;
}

bool Reductions::build_some(SDL_Surface* picture, long long pixels) {
    const long long strips = std::max(1LL, pixels / (std::max(picture->w, 1) * 1LL * kBlock));
    update(picture, SDL_Rect{0, built_rows_, picture->w, int(std::min<long long>(strips * kBlock, rows_))}, true);
    return complete();
}

void Reductions::forget(SDL_Rect changed) {
    if (rect_empty(changed)) return;
    built_rows_ = std::min(built_rows_, std::max(changed.y, 0) / kBlock * kBlock);
    whole_from_ = View::kMaxReduction + 1;
}

void Reductions::update(SDL_Surface* picture, SDL_Rect changed, bool building) {
    if (building) {
        changed = rect_intersection(changed, SDL_Rect{0, 0, picture->w, picture->h});
        compute(picture, changed, finest_);
        // A band built from the top carries the built rows down; one further down
        // is built again when they reach it.
        const int y1 = std::min((changed.y + changed.h + kBlock - 1) / kBlock * kBlock, picture->h);
        if (!rect_empty(changed) && changed.y / kBlock * kBlock <= built_rows_) built_rows_ = std::max(built_rows_, y1);
        if (complete()) whole_from_ = finest_;
        return;
    }
    compute(picture, rect_intersection(changed, SDL_Rect{0, 0, picture->w, built_rows_}), finest_);
    // Below the built rows only copies that are right there already follow.
    compute(picture, rect_intersection(changed, SDL_Rect{0, built_rows_, picture->w, picture->h - built_rows_}),
            whole_from_);
}

// Strips of kBlock picture rows, so that each level's sums come from the
// level above exactly (sums, not rounded averages), and the picture is read once.
// A sum holds the four bytes of its pixels in the lanes of one 64-bit word
// (see Lanes); only blocks cut by the picture's edge need a division.
void Reductions::compute(SDL_Surface* picture, SDL_Rect changed, int from_level) {
    if (rect_empty(changed) || from_level > View::kMaxReduction) return;
    const int x0 = changed.x / kBlock * kBlock;
    const int y0 = changed.y / kBlock * kBlock;
    const int x1 = std::min((changed.x + changed.w + kBlock - 1) / kBlock * kBlock, picture->w);
    const int y1 = std::min((changed.y + changed.h + kBlock - 1) / kBlock * kBlock, picture->h);
    SurfaceLock picture_lock(picture);
    const bool with_alpha = picture->format->Amask != 0;
    const Weighted weighted{picture->format};
    std::vector<std::uint64_t> sums, next;
    for (int top = y0; top < y1; top += kBlock) {
        const int rows = std::min(kBlock, y1 - top);
        int sum_w = (x1 - x0 + 1) / 2;
        int sum_h = (rows + 1) / 2;
        sums.assign(std::size_t(sum_w) * sum_h, 0);
        const auto sum_rows = [&](auto spread) {
            for (int r = 0; r < rows; ++r) {
                const Uint32* src = row_of(picture, top + r) + x0;
                std::uint64_t* sum_row = sums.data() + std::size_t(r / 2) * sum_w;
                const int pairs = (x1 - x0) / 2;
                for (int i = 0; i < pairs; ++i) sum_row[i] += spread(src[2 * i]) + spread(src[2 * i + 1]);
                if ((x1 - x0) % 2) sum_row[pairs] += spread(src[2 * pairs]);
            }
        };
        if (with_alpha)
            sum_rows([&weighted](Uint32 v) { return weighted.spread(v); });
        else
            sum_rows([](Uint32 v) { return Lanes::spread(v); });
        for (int level = 1;; ++level) {
            // Coarser copies are summed from this level's sums whether it is kept or not.
            if (SDL_Surface* out = levels_[std::size_t(level - 1)].get(); out && level >= from_level) {
                const Lanes to{out->format};
                SurfaceLock out_lock(out);
                const int left = x0 >> level, first_row = top >> level;
                const std::uint64_t half = Lanes::kOnes << (2 * level - 1);
                const int whole_columns = ((left + sum_w) << level) <= picture->w ? sum_w : sum_w - 1;
                for (int j = 0; j < sum_h; ++j) {
                    Uint32* dst = row_of(out, first_row + j) + left;
                    const int high = covered(first_row + j, level, picture->h);
                    const std::uint64_t* s = sums.data() + std::size_t(j) * sum_w;
                    int i = 0;
                    if (with_alpha) {
                        for (; i < sum_w; ++i)
                            dst[i] =
                                weighted.pack(s[i], Uint32(high * covered(left + i, level, picture->w)), to, 2 * level);
                        continue;
                    }
                    if (high == 1 << level)
                        for (; i < whole_columns; ++i) dst[i] = to.pack(((s[i] + half) >> (2 * level)) & Lanes::kLow);
                    for (; i < sum_w; ++i)
                        dst[i] = to.pack_divided(s[i], std::uint64_t(high * covered(left + i, level, picture->w)));
                }
            }
            if (level == View::kMaxReduction) break;
            const int next_w = (sum_w + 1) / 2, next_h = (sum_h + 1) / 2;
            next.assign(std::size_t(next_w) * next_h, 0);
            for (int j = 0; j < sum_h; ++j) {
                const std::uint64_t* s = sums.data() + std::size_t(j) * sum_w;
                std::uint64_t* n = next.data() + std::size_t(j / 2) * next_w;
                for (int i = 0; i < sum_w; ++i) n[i / 2] += s[i];
            }
            sums.swap(next);
            sum_w = next_w;
            sum_h = next_h;
        }
    }
}

SDL_Rect render_view(SDL_Surface* picture, const Reductions* reductions, const View& view, SDL_Surface* window,
                     SDL_Rect window_rect) {
    window_rect = rect_intersection(window_rect, SDL_Rect{0, 0, window->w, window->h});
    if (rect_empty(window_rect)) return kNoRect;
    const int reduction = view.reduction();
    SDL_Surface* source = reduction > 0 && reductions ? reductions->level(reduction) : picture;
    if (source == picture && reduction > 0) return kNoRect;
    const int scale = view.zoom().num;
    const SDL_Point scroll = view.scroll();
    const int zoomed_w = source->w * scale, zoomed_h = source->h * scale;
    const bool same_format = source->format->format == window->format->format;
    const Uint32 backdrop = SDL_MapRGB(window->format, kBackdrop.r, kBackdrop.g, kBackdrop.b);
    const auto converted = [&](Uint32 v) {
        if (same_format) return v;
        Uint8 r, g, b;
        SDL_GetRGB(v, source->format, &r, &g, &b);
        return SDL_MapRGB(window->format, r, g, b);
    };
    // A transparent picture shows a checkerboard under what is not opaque;
    // its squares move with the picture as it scrolls.
    const bool with_alpha = source->format->Amask != 0;
    const auto over_checker = [&](Uint32 v, int zx, int zy) {
        Uint8 r, g, b, a;
        SDL_GetRGBA(v, source->format, &r, &g, &b, &a);
        const Uint8 under = checker_grey(zx, zy);
        const auto mix = [&](Uint8 c) { return Uint8((c * a + under * (255 - a) + 127) / 255); };
        return SDL_MapRGB(window->format, mix(r), mix(g), mix(b));
    };

    // The window columns that show the picture, and the first picture column's
    // window pixels cut by the rectangle's left edge.
    const int x_begin = window_rect.x, x_end = window_rect.x + window_rect.w;
    const int shown_begin = std::clamp(-scroll.x, x_begin, x_end);
    const int shown_end = std::clamp(zoomed_w - scroll.x, shown_begin, x_end);

    SurfaceLock source_lock(source);
    SurfaceLock window_lock(window);
    int copied_row = -1;  // the window row already holding the current source row
    int copied_source = -1;
    for (int y = window_rect.y; y < window_rect.y + window_rect.h; ++y) {
        Uint32* dst = row_of(window, y);
        const int zy = y + scroll.y;
        if (zy < 0 || zy >= zoomed_h) {
            std::fill(dst + x_begin, dst + x_end, backdrop);
            continue;
        }
        const int source_row = zy / scale;
        if (source_row == copied_source && !with_alpha) {
            std::memcpy(dst + x_begin, row_of(window, copied_row) + x_begin, std::size_t(x_end - x_begin) * 4);
            continue;
        }
        std::fill(dst + x_begin, dst + shown_begin, backdrop);
        std::fill(dst + shown_end, dst + x_end, backdrop);
        const Uint32* src = row_of(source, source_row);
        if (scale == 1 && same_format) {
            std::memcpy(dst + shown_begin, src + shown_begin + scroll.x, std::size_t(shown_end - shown_begin) * 4);
            copied_row = y;
            copied_source = source_row;
            continue;
        }
        int x = shown_begin;
        while (x < shown_end) {
            const int zx = x + scroll.x;
            const int column = zx / scale;
            const int run_end = std::min(shown_end, (column + 1) * scale - scroll.x);
            const Uint32 value = src[column];
            if (with_alpha && (value & source->format->Amask) != source->format->Amask) {
                for (; x < run_end; ++x) dst[x] = over_checker(value, x + scroll.x, zy);
                continue;
            }
            std::fill(dst + x, dst + run_end, converted(value));
            x = run_end;
        }
        copied_row = y;
        copied_source = source_row;
    }
    return window_rect;
}

void fill_checker(SDL_Surface* window, const View& view, SDL_Rect window_rect) {
    window_rect = rect_intersection(window_rect, SDL_Rect{0, 0, window->w, window->h});
    if (rect_empty(window_rect)) return;
    const SDL_Point scroll = view.scroll();
    Uint32 grey[2];
    for (const int dark : {0, 1}) {
        const Uint8 c = dark ? kCheckerDark : kCheckerLight;
        grey[dark] = SDL_MapRGB(window->format, c, c, c);
    }
    // A square's worth of columns at a time: an outline's pieces are small.
    for (int y = window_rect.y; y < window_rect.y + window_rect.h;) {
        const int zy = y + scroll.y;
        const int rows = std::min(window_rect.y + window_rect.h - y, kCheckerSquare - zy % kCheckerSquare);
        for (int x = window_rect.x; x < window_rect.x + window_rect.w;) {
            const int zx = x + scroll.x;
            const int columns = std::min(window_rect.x + window_rect.w - x, kCheckerSquare - zx % kCheckerSquare);
            const SDL_Rect square{x, y, columns, rows};
            SDL_FillRect(window, &square, grey[checker_grey(zx, zy) == kCheckerDark]);
            x += columns;
        }
        y += rows;
    }
}

}  // namespace vorlapad
