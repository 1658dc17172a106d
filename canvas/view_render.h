// Showing the picture through a view: the picture's reduced copies for zooms
// below 100 %, and the free function that paints a window rectangle from them.
#pragma once

#include "canvas/view.h"
#include "platform/result.h"
#include "raster/raster.h"

#include <SDL.h>

#include <algorithm>
#include <array>

namespace vorlapad {

// The picture at 1/2, 1/4, 1/8 and 1/16: each pixel the average (rounded) of
// the picture pixels it covers, cut at the right and bottom edges. Kept up to
// date from the changed rectangles rather than rebuilt per frame; together
// they hold less than a third of the picture's pixels.
//
// A large picture's copies take longer than a frame to build, so they can be
// built a band of rows at a time: rows not built yet ignore changes, as they
// are computed from the picture as it is when their turn comes.
//
// The finer copies are kept only from the first zoom that shows them: 1/2
// alone is three quarters of their memory.
class Reductions {
public:
    // Copies of `picture` (32-bit, as the sheet's), or none when there is no
    // memory for them; the message is for the user.
    static Result<Reductions> create(SDL_Surface* picture);
    // The copies from 1/2^finest to the smallest, with nothing built yet.
    static Result<Reductions> allocate(SDL_Surface* picture, int finest = 1);

    // Whether the copy at 1/2^level is kept.
    bool holds(int level) const { return level >= finest_; }
    // Keeps the copies down to 1/2^level too, all to be built again; the
    // coarser ones kept meanwhile still follow every change. Without the
    // memory nothing changes; the message is for the user.
    Result<void> refine(SDL_Surface* picture, int level);

    // Builds the next band of about `pixels` picture pixels (whole strips of
    // rows); answers whether all is built.
    bool build_some(SDL_Surface* picture, long long pixels);
    void build_all(SDL_Surface* picture) { update(picture, SDL_Rect{0, built_rows_, picture->w, picture->h}, true); }
    bool complete() const { return built_rows_ >= rows_; }
    long long unbuilt_pixels() const { return std::max(0LL, 1LL * (rows_ - built_rows_) * width_); }

    // Recomputes what covers `changed` (picture pixels) from the picture, where built.
    void update(SDL_Surface* picture, SDL_Rect changed) { update(picture, changed, false); }
    // Leaves what covers `changed` to be built again, for a change too large
    // to follow at once while nobody looks.
    void forget(SDL_Rect changed);
    // The picture at 1/2^level, level 1 to View::kMaxReduction; null unless held.
    SDL_Surface* level(int level) const { return levels_[std::size_t(level - 1)].get(); }

private:
    void update(SDL_Surface* picture, SDL_Rect changed, bool building);
    // Recomputes what covers `changed` in the copies from 1/2^from_level on.
    void compute(SDL_Surface* picture, SDL_Rect changed, int from_level);

    std::array<SurfacePtr, View::kMaxReduction> levels_;
    int rows_ = 0;        // the picture's
    int width_ = 0;       // the picture's
    int built_rows_ = 0;  // picture rows above this one are built
    int finest_ = 1;      // the copies from this level on are kept
    // The copies from this level on are right in every row, built or not
    // (past kMaxReduction: none).
    int whole_from_ = View::kMaxReduction + 1;
};

// The neutral grey round a picture smaller than the window.
inline constexpr Rgb kBackdrop{128, 128, 128};
// The light checkerboard under a transparent picture's pixels that are not
// opaque, on screen only: squares of this many window pixels, two greys.
inline constexpr int kCheckerSquare = 8;
inline constexpr std::uint8_t kCheckerLight = 255, kCheckerDark = 204;

// The checkerboard's grey at zoomed picture coordinates (window pixel plus scroll).
inline std::uint8_t checker_grey(int zx, int zy) {
    return (zx / kCheckerSquare + zy / kCheckerSquare) % 2 ? kCheckerDark : kCheckerLight;
}

// Paints `window_rect` (clipped to the window) with the checkerboard as the
// view places it: what a transparent picture's empty pixels show.
void fill_checker(SDL_Surface* window, const View& view, SDL_Rect window_rect);

// Paints `window_rect` of `window` as `view` shows `picture`: a picture pixel
// as a square of window pixels at and above 100 %, the reduced copy's pixel
// below, the backdrop off the picture, the checkerboard under a picture's
// alpha. Returns the window rectangle it
// changed (`window_rect` clipped to the window). `reductions` may be null at
// and above 100 %.
SDL_Rect render_view(SDL_Surface* picture, const Reductions* reductions, const View& view, SDL_Surface* window,
                     SDL_Rect window_rect);

}  // namespace vorlapad
