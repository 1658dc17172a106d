// How the drawing window shows the picture: a zoom step and a scroll offset,
// and the transforms between window and picture pixels. Pure arithmetic, no
// window: the picture model stays in picture pixels, and everything the
// window shows or reads from the pointer goes through here.
//
// Zooms are ratios `num / den` with `den` a power of two below 100 % and 1
// above, so a picture pixel is a whole square of window pixels, or a window
// pixel a whole square of picture pixels (cut at the picture's right and
// bottom edges). The scroll offset is the position of the window's top-left
// pixel in the zoomed picture; negative when a picture smaller than the
// window is centred in it, or scrolled past its edge by the margin.
#pragma once

#include <SDL.h>

#include <array>
#include <string>

namespace vorlapad {

struct Zoom {
    int num = 1;
    int den = 1;
    friend bool operator==(const Zoom&, const Zoom&) = default;
};

// "6.25 %", "100 %", "1600 %".
std::string zoom_text(Zoom zoom);

// Where the person is: what the status line says.
struct ViewStatus {
    SDL_Point picture{0, 0};
    Zoom zoom;
    bool on_picture = false;  // the pointer is over the picture
    SDL_Point pointer{0, 0};  // in picture pixels
    int cell_size = 0;        // grid mode: the cell under the pointer is shown
    friend bool operator==(const ViewStatus& a, const ViewStatus& b) {
        return a.picture.x == b.picture.x && a.picture.y == b.picture.y && a.zoom == b.zoom &&
               a.on_picture == b.on_picture && a.pointer.x == b.pointer.x && a.pointer.y == b.pointer.y &&
               a.cell_size == b.cell_size;
    }
};

// "4000 × 3000 pixels · 25 %" and on a second line "12, 34", with
// " · cell 3, 4" in grid mode (columns and rows from 1), or nothing when the
// pointer is off the picture.
std::string status_text(const ViewStatus& status);

class View {
public:
    static constexpr std::array<Zoom, 14> kSteps{{{1, 16},
                                                  {1, 8},
                                                  {1, 4},
                                                  {1, 2},
                                                  {1, 1},
                                                  {2, 1},
                                                  {3, 1},
                                                  {4, 1},
                                                  {6, 1},
                                                  {8, 1},
                                                  {12, 1},
                                                  {16, 1},
                                                  {32, 1},
                                                  {64, 1}}};
    static constexpr int kActualSize = 4;  // the step of 100 %
    // The deepest reduction any step needs: 1/16 is 2^-4.
    static constexpr int kMaxReduction = 4;

    // A picture at 100 %, scrolled to its top-left (or centred when smaller).
    View(int picture_width, int picture_height, int window_width, int window_height);

    // The largest step at which a picture fits in `width` × `height`; the
    // smallest step when none does.
    static int fit_step(int picture_width, int picture_height, int width, int height);
    // The picture's size at a step, in window pixels (a cut window pixel counts).
    static SDL_Point zoomed_size(int picture_width, int picture_height, int step);

    int step() const { return step_; }
    Zoom zoom() const { return kSteps[std::size_t(step_)]; }
    // 0 at and above 100 %, else the power of two each window pixel averages.
    int reduction() const;
    SDL_Point scroll() const { return scroll_; }
    SDL_Point window_size() const { return window_; }
    SDL_Point picture_size() const { return picture_; }
    SDL_Point zoomed_size() const { return zoomed_size(picture_.x, picture_.y, step_); }

    // The picture pixel under a window pixel; may lie off the picture.
    SDL_Point to_picture(SDL_Point window) const;
    // The window pixels that show any of a picture rectangle, clipped to the
    // window; empty when none do.
    SDL_Rect to_window(SDL_Rect picture) const;
    // The window pixels the picture covers, clipped to the window.
    SDL_Rect picture_in_window() const { return to_window(SDL_Rect{0, 0, picture_.x, picture_.y}); }

    // Each answers whether the view changed. Zooms keep the picture point
    // under `anchor` (a window pixel) under it, as far as the bounds allow.
    bool zoom_to(int step, SDL_Point anchor);
    bool zoom_by(int steps, SDL_Point anchor);
    bool scroll_by(int dx, int dy);
    bool scroll_to(SDL_Point scroll);
    // The largest step that shows the whole picture.
    bool fit();
    // The picture stays where it was on screen as far as the bounds allow.
    bool resize_window(int width, int height);
    // Where a panel floats over the window: the view may scroll `margin`
    // window pixels past each edge of the picture, so that any corner of it
    // can be brought out from under the panel. 0 by default.
    bool set_margin(SDL_Point margin);
    SDL_Point margin() const { return margin_; }

private:
    // Keeps the picture in sight: centred along an axis where it is smaller
    // than the window, else within its edges.
    SDL_Point clamped(SDL_Point scroll) const;
    // Where a picture is shown from: centred along an axis where it is
    // smaller than the window, else its top-left edge.
    SDL_Point home() const;

    SDL_Point picture_;
    SDL_Point window_;
    int step_ = kActualSize;
    SDL_Point scroll_{0, 0};
    SDL_Point margin_{0, 0};
};

}  // namespace vorlapad
