#include "canvas/view_render.h"

#include "canvas/raster/surface_lock.h"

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

struct Channels {
    const SDL_PixelFormat* format;
    Uint32 r(Uint32 v) const { return (v & format->Rmask) >> format->Rshift; }
    Uint32 g(Uint32 v) const { return (v & format->Gmask) >> format->Gshift; }
    Uint32 b(Uint32 v) const { return (v & format->Bmask) >> format->Bshift; }
    Uint32 pack(Uint32 r, Uint32 g, Uint32 b) const {
        return (r << format->Rshift) | (g << format->Gshift) | (b << format->Bshift) | format->Amask;
    }
};

// Pixels of one picture row or column that a reduced pixel at `level` covers.
int covered(int index, int level, int side) { return std::min((index + 1) << level, side) - (index << level); }

}  // namespace

Result<Reductions> Reductions::create(SDL_Surface* picture) {
    Reductions made;
    for (int level = 1; level <= View::kMaxReduction; ++level) {
        const int w = (picture->w + (1 << level) - 1) >> level;
        const int h = (picture->h + (1 << level) - 1) >> level;
        made.levels_[std::size_t(level - 1)].reset(
            SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, picture->format->format));
        if (!made.levels_[std::size_t(level - 1)])
            return Error{"There is no memory to show a picture of " + std::to_string(picture->w) + " × " +
                         std::to_string(picture->h) + " pixels below 100 %: " + SDL_GetError()};
    }
    made.update(picture, SDL_Rect{0, 0, picture->w, picture->h});
    return made;
}

// Strips of kBlock picture rows, so that each level's sums come from the
// level above exactly (sums, not rounded averages), and the picture is read once.
void Reductions::update(SDL_Surface* picture, SDL_Rect changed) {
    changed = rect_intersection(changed, SDL_Rect{0, 0, picture->w, picture->h});
    if (rect_empty(changed)) return;
    const int x0 = changed.x / kBlock * kBlock;
    const int y0 = changed.y / kBlock * kBlock;
    const int x1 = std::min((changed.x + changed.w + kBlock - 1) / kBlock * kBlock, picture->w);
    const int y1 = std::min((changed.y + changed.h + kBlock - 1) / kBlock * kBlock, picture->h);
    const Channels in{picture->format};
    SurfaceLock picture_lock(picture);
    std::vector<Uint32> sums, next;
    for (int top = y0; top < y1; top += kBlock) {
        const int rows = std::min(kBlock, y1 - top);
        int sum_w = (x1 - x0 + 1) / 2;
        int sum_h = (rows + 1) / 2;
        sums.assign(std::size_t(sum_w) * sum_h * 3, 0);
        for (int r = 0; r < rows; ++r) {
            const Uint32* src = row_of(picture, top + r) + x0;
            Uint32* sum_row = sums.data() + std::size_t(r / 2) * sum_w * 3;
            for (int c = 0; c < x1 - x0; ++c) {
                const Uint32 v = src[c];
                Uint32* s = sum_row + std::size_t(c / 2) * 3;
                s[0] += in.r(v);
                s[1] += in.g(v);
                s[2] += in.b(v);
            }
        }
        for (int level = 1;; ++level) {
            SDL_Surface* out = levels_[std::size_t(level - 1)].get();
            const Channels to{out->format};
            SurfaceLock out_lock(out);
            const int left = x0 >> level, first_row = top >> level;
            for (int j = 0; j < sum_h; ++j) {
                Uint32* dst = row_of(out, first_row + j) + left;
                const int high = covered(first_row + j, level, picture->h);
                const Uint32* s = sums.data() + std::size_t(j) * sum_w * 3;
                for (int i = 0; i < sum_w; ++i, s += 3) {
                    const Uint32 count = Uint32(high * covered(left + i, level, picture->w));
                    dst[i] =
                        to.pack((s[0] + count / 2) / count, (s[1] + count / 2) / count, (s[2] + count / 2) / count);
                }
            }
            if (level == View::kMaxReduction) break;
            const int next_w = (sum_w + 1) / 2, next_h = (sum_h + 1) / 2;
            next.assign(std::size_t(next_w) * next_h * 3, 0);
            for (int j = 0; j < sum_h; ++j)
                for (int i = 0; i < sum_w; ++i)
                    for (int ch = 0; ch < 3; ++ch)
                        next[(std::size_t(j / 2) * next_w + i / 2) * 3 + ch] +=
                            sums[(std::size_t(j) * sum_w + i) * 3 + ch];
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
        if (source_row == copied_source) {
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
            std::fill(dst + x, dst + run_end, converted(src[column]));
            x = run_end;
        }
        copied_row = y;
        copied_source = source_row;
    }
    return window_rect;
}

}  // namespace vorlapad
