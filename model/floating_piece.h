// A piece of picture that floats over the sheet until it is put down: its
// pixels are shown in the picture's surface itself, and what they cover is
// kept aside and written back when the piece moves on or goes. So a move
// costs the old and the new rectangle only, at any zoom, and the window needs
// nothing of its own to show it.
//
// What it covers is kept by picture position, wrapped round the piece's size
// (the picture pixel x, y in the slot x mod w, y mod h): a pixel covered both
// before and after a move keeps its slot, so a move writes back and keeps
// only the strips it uncovers and newly covers, and copies the piece once.
#pragma once

#include "platform/result.h"
#include "raster/raster.h"
#include "raster/transform.h"

#include <SDL.h>

namespace vorlapad {

class FloatingPiece {
public:
    // `piece` in the format of the surface it will float over; `lifted` when
    // it came out of the picture (its hole is an unrecorded change).
    FloatingPiece(SurfacePtr piece, SurfacePtr under, bool lifted);
    // A piece, and room for what it covers; null surfaces when there is no memory.
    static FloatingPiece make(SurfacePtr piece, bool lifted);
    bool valid() const { return piece_ && under_; }

    // Shows the piece with its top-left at `at` on `target`, what it covered
    // before written back first. Answers the target rectangles changed: the
    // old one and the new one (clipped, either may be empty).
    std::pair<SDL_Rect, SDL_Rect> show(SDL_Surface* target, SDL_Point at);
    // The piece's own pixels turned or mirrored about its centre (in whole
    // `unit`s, so that a piece of cells stays on the cells) and shown there;
    // answers the old and the new rectangles as show() does, or why nothing
    // changed (no memory).
    Result<std::pair<SDL_Rect, SDL_Rect>> turn(SDL_Surface* target, Turn turn, int unit);
    // Writes back what the piece covers; it is shown nowhere then.
    SDL_Rect hide(SDL_Surface* target);

    // Where the piece is (not clipped) and where it is shown (clipped).
    SDL_Rect rect() const { return SDL_Rect{at_.x, at_.y, piece_->w, piece_->h}; }
    SDL_Rect shown() const { return shown_; }
    SDL_Surface* pixels() const { return piece_.get(); }
    bool lifted() const { return lifted_; }

private:
    SurfacePtr piece_;
    // Copies between `area` of the target and its wrapped slots in under_.
    void keep(SDL_Surface* target, SDL_Rect area);
    void give_back(SDL_Surface* target, SDL_Rect area);

    SurfacePtr under_;  // what the shown part covers, in wrapped slots
    SDL_Point at_{0, 0};
    SDL_Rect shown_ = kNoRect;
    bool lifted_ = false;
};

}  // namespace vorlapad
