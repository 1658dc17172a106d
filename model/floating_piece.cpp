/*
 * Shows a piece inside the target surface and keeps the pixels it covers in under_, so that they
 * can be written back. show() gives back what the piece leaves, keeps what it newly covers and
 * then copies the piece; hide() only gives back. Both sides reach under_ through
 * each_wrapped_part(), so a target pixel has the same slot whenever it is kept or returned. shown_
 * tells which part of under_ holds live pixels.
 */
#include "model/floating_piece.h"

#include "raster/selection.h"

#include <algorithm>

namespace vorlapad {

FloatingPiece::FloatingPiece(SurfacePtr piece, SurfacePtr under, bool lifted)
    : piece_(std::move(piece)), under_(std::move(under)), lifted_(lifted) {}

FloatingPiece FloatingPiece::make(SurfacePtr piece, bool lifted) {
    SurfacePtr under;
    // A null piece gets no under surface, and either one missing makes valid() false.
    if (piece) under.reset(SDL_CreateRGBSurfaceWithFormat(0, piece->w, piece->h, 32, piece->format->format));
    return FloatingPiece(std::move(piece), std::move(under), lifted);
}

namespace {

int wrapped(int value, int size) {
    // The remainder takes the sign of value in C++: -3 % 10 is -3, which becomes slot 7.
    const int rest = value % size;
    return rest < 0 ? rest + size : rest;
}

// `area` (at most size.x × size.y) as up to four parts whose wrapped slots do
// not wrap again: `use(part, slot)` with the slot of the part's top-left.
template <typename Use>
void each_wrapped_part(SDL_Rect area, SDL_Point size, Use use) {
    if (rect_empty(area)) return;
    const SDL_Point first{wrapped(area.x, size.x), wrapped(area.y, size.y)};
    // With a width of 10, an area from x = 8, 5 wide, splits into 2 pixels for slots 8 and 9 and 3
    // pixels for slots 0 to 2.
    const int left_w = std::min(area.w, size.x - first.x), top_h = std::min(area.h, size.y - first.y);
    const int xs[2] = {area.x, area.x + left_w}, ws[2] = {left_w, area.w - left_w};
    const int ys[2] = {area.y, area.y + top_h}, hs[2] = {top_h, area.h - top_h};
    const int sx[2] = {first.x, 0}, sy[2] = {first.y, 0};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
            if (ws[i] > 0 && hs[j] > 0) use(SDL_Rect{xs[i], ys[j], ws[i], hs[j]}, SDL_Point{sx[i], sy[j]});
}

// The parts of `a` outside `b`: bands above and below, then left and right between them.
template <typename Use>
void each_part_outside(SDL_Rect a, SDL_Rect b, Use use) {
    const SDL_Rect both = rect_intersection(a, b);
    if (rect_empty(both)) {
        use(a);
        return;
    }
    const SDL_Rect parts[4] = {
        {a.x, a.y, a.w, both.y - a.y},
        {a.x, both.y + both.h, a.w, a.y + a.h - (both.y + both.h)},
        {a.x, both.y, both.x - a.x, both.h},
        {both.x + both.w, both.y, a.x + a.w - (both.x + both.w), both.h},
    };
    for (const SDL_Rect& part : parts)
        if (!rect_empty(part)) use(part);
}

}  // namespace

void FloatingPiece::keep(SDL_Surface* target, SDL_Rect area) {
    each_wrapped_part(area, SDL_Point{under_->w, under_->h},
                      [&](SDL_Rect part, SDL_Point slot) { copy_area(target, part, under_.get(), slot); });
}

void FloatingPiece::give_back(SDL_Surface* target, SDL_Rect area) {
    each_wrapped_part(area, SDL_Point{under_->w, under_->h}, [&](SDL_Rect part, SDL_Point slot) {
        copy_area(under_.get(), SDL_Rect{slot.x, slot.y, part.w, part.h}, target, SDL_Point{part.x, part.y});
    });
}

SDL_Rect FloatingPiece::hide(SDL_Surface* target) {
    if (rect_empty(shown_)) return kNoRect;
    give_back(target, shown_);
    const SDL_Rect written = shown_;
    shown_ = kNoRect;
    return written;
}

std::pair<SDL_Rect, SDL_Rect> FloatingPiece::show(SDL_Surface* target, SDL_Point at) {
    // On a first show, or after hide(), this is empty and nothing is given back.
    const SDL_Rect old = shown_;
    const SDL_Rect now =
        rect_intersection(SDL_Rect{at.x, at.y, piece_->w, piece_->h}, SDL_Rect{0, 0, target->w, target->h});
    // What the piece leaves goes back before what it newly covers is kept: they may share slots.
    each_part_outside(old, now, [&](SDL_Rect part) { give_back(target, part); });
    if (!rect_empty(now)) each_part_outside(now, old, [&](SDL_Rect part) { keep(target, part); });
    at_ = at;
    shown_ = rect_empty(now) ? kNoRect : copy_area(piece_.get(), SDL_Rect{0, 0, piece_->w, piece_->h}, target, at);
    return {old, shown_};
}

Result<std::pair<SDL_Rect, SDL_Rect>> FloatingPiece::turn(SDL_Surface* target, Turn how, int unit) {
    Result<SurfacePtr> made = turned(piece_.get(), how);
    if (!made) return Error{made.error()};
    // Both surfaces are had before hide(), so a failure leaves the piece shown as it was.
    SurfacePtr under(SDL_CreateRGBSurfaceWithFormat(0, made.value()->w, made.value()->h, 32, piece_->format->format));
    if (!under) return Error{"There is not enough memory to turn the floating piece."};
    // rect() takes its size from piece_, so the place is worked out before piece_ is replaced.
    const SDL_Rect place = turned_place(rect(), how, unit);
    // The covered pixels lie in slots wrapped by the old size, so they go back while the old
    // under_ is still there.
    const SDL_Rect old = hide(target);
    piece_ = std::move(made).value();
    under_ = std::move(under);
    return std::pair{old, show(target, SDL_Point{place.x, place.y}).second};
}

}  // namespace vorlapad
