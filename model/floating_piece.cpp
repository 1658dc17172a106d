#include "model/floating_piece.h"

#include "raster/selection.h"

namespace vorlapad {

FloatingPiece::FloatingPiece(SurfacePtr piece, SurfacePtr under, bool lifted)
    : piece_(std::move(piece)), under_(std::move(under)), lifted_(lifted) {}

FloatingPiece FloatingPiece::make(SurfacePtr piece, bool lifted) {
    SurfacePtr under;
    if (piece) under.reset(SDL_CreateRGBSurfaceWithFormat(0, piece->w, piece->h, 32, piece->format->format));
    return FloatingPiece(std::move(piece), std::move(under), lifted);
}

SDL_Rect FloatingPiece::hide(SDL_Surface* target) {
    if (rect_empty(shown_)) return kNoRect;
    const SDL_Rect in_piece{shown_.x - at_.x, shown_.y - at_.y, shown_.w, shown_.h};
    const SDL_Rect written = copy_area(under_.get(), in_piece, target, SDL_Point{shown_.x, shown_.y});
    shown_ = kNoRect;
    return written;
}

std::pair<SDL_Rect, SDL_Rect> FloatingPiece::show(SDL_Surface* target, SDL_Point at) {
    const SDL_Rect old = hide(target);
    at_ = at;
    const SDL_Rect place = rect();
    // What it covers, into the same place of `under_` as the piece's pixels.
    const SDL_Rect covered = rect_intersection(place, SDL_Rect{0, 0, target->w, target->h});
    if (rect_empty(covered)) return {old, kNoRect};
    copy_area(target, covered, under_.get(), SDL_Point{covered.x - at.x, covered.y - at.y});
    shown_ = copy_area(piece_.get(), SDL_Rect{0, 0, piece_->w, piece_->h}, target, at);
    return {old, shown_};
}

Result<std::pair<SDL_Rect, SDL_Rect>> FloatingPiece::turn(SDL_Surface* target, Turn how, int unit) {
    Result<SurfacePtr> made = turned(piece_.get(), how);
    if (!made) return Error{made.error()};
    SurfacePtr under(SDL_CreateRGBSurfaceWithFormat(0, made.value()->w, made.value()->h, 32, piece_->format->format));
    if (!under) return Error{"There is not enough memory to turn the floating piece."};
    const SDL_Rect place = turned_place(rect(), how, unit);
    const SDL_Rect old = hide(target);
    piece_ = std::move(made).value();
    under_ = std::move(under);
    return std::pair{old, show(target, SDL_Point{place.x, place.y}).second};
}

}  // namespace vorlapad
