// The picture of one project, with no window: an off-screen surface, the cell
// grid of grid mode, the pen, the undo history and the region changed since
// the window last looked. Pointers and tools are tools/'s. It needs no SDL video; tests
// and benchmarks use it alone. Not thread-safe: the Canvas that shows it
// serialises every use (see canvas/published_canvas.h for the one crossing).
//
// Every change answers with the rectangle it touched (empty when none) and
// adds it to the damage, which the window takes once a pass to present.
#pragma once

#include "model/damage.h"
#include "model/floating_piece.h"
#include "model/undo_history.h"
#include "platform/result.h"
#include "raster/raster.h"
#include "raster/shapes.h"
#include "raster/transform.h"

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlapad {

class BrushStamper;

// What a project's picture is made from.
struct CanvasSettings {
    std::string name;
    int width = 0;
    int height = 0;
    Rgb background{255, 255, 255};
    bool grid_mode = false;
    int cell_size = 1;  // edge of one cell in pixels; grid mode only
    Rgb grid_colour{0, 0, 0};
    // The picture has alpha: it starts fully transparent, and exports keep it.
    bool transparent = false;
};

// "width × height", as messages give a size.
std::string size_text(int width, int height);

// An RGB copy of the picture, 3 bytes a pixel, rows top to bottom; RGBA, 4
// bytes a pixel, with `alpha` (a transparent picture).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    bool alpha = false;
    std::uint64_t generation = 0;  // the sheet's generation when copied
};

// The picture's pixels as the sheet holds them, copied row after row: the
// quick copy to take between two passes. rgb() makes the Picture from it, on
// any thread.
struct PixelCopy {
    int width = 0;
    int height = 0;
    Uint32 format = 0;   // an SDL pixel format of 4 bytes a pixel
    PixelBuffer pixels;  // whole pictures in huge pages: fewer faults under the lock
    std::uint64_t generation = 0;

    Result<Picture> rgb() const;
};

// A change of the whole picture: a turn or a mirror, a new canvas size round
// an anchor, or a scale.
struct PictureChange {
    enum class Kind { Turn, CanvasSize, Scale };
    Kind kind = Kind::Turn;
    Turn turn = Turn::Right90;
    // CanvasSize and Scale: the new size, in cells in grid mode.
    int width = 0, height = 0;
    Anchor anchor = Anchor::Centre;
    Scaling scaling = Scaling::Nearest;
};

// The picture as a change starts from it, or as the change made it: its
// pixels (freehand) or cells (grid mode) and its size in pixels, with what of
// the settings the change needs. Copied on the canvas thread, changed on any.
struct PictureState {
    // Holds the pixels of a copied `surface`: huge pages, so that the copy
    // costs the canvas thread the copying and few page faults.
    std::shared_ptr<PixelBuffer> storage;
    SurfacePtr surface;  // freehand mode
    // A changed surface's pixels as the undo history keeps them, copied on
    // the thread that made the change, so that taking it copies nothing.
    TiledCopy plane;
    CellGrid cells;  // grid mode
    int width = 0, height = 0;
    bool grid_mode = false;
    int cell_size = 1;
    Rgb background{255, 255, 255};
    bool transparent = false;
    std::uint64_t generation = 0;  // the sheet's when copied
};

// The picture's size in pixels after `change`, or why it may not have it (the
// limits of a new picture); the message is for the user.
Result<SDL_Point> size_after(const PictureState& from, const PictureChange& change);
// `change` made on `from`, which stays as it was; on any thread. The new area
// of a larger canvas takes the background, or is transparent in a
// transparent picture.
Result<PictureState> change_picture(const PictureState& from, const PictureChange& change);

class Sheet {
public:
    static constexpr int kMaxSide = kMaxPictureSide;

    // A sheet of `settings`, or why none can be made (a size it cannot hold, no
    // memory for it); the message is for the user.
    static Result<std::unique_ptr<Sheet>> create(const CanvasSettings& settings, std::string brush_directory = {},
                                                 std::size_t undo_budget = UndoHistory::kDefaultBudget);
    ~Sheet();
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    // The edits the tools make (tools/ holds the pointer and the tool
    // state). Every change belongs to the open step, which record_step()
    // closes with the rectangle changed since the last one.

    // The colour under `position` (the cell's in grid mode); absent off the
    // picture and on the strips past the last cell.
    std::optional<Rgb> colour_at(SDL_Point position) const;
    // Fills the region of the colour under `position` (cells in grid mode)
    // with the pen colour, or the background for `eraser`. Recorded by the
    // release that follows, as strokes are, so undo keeps only its bounding box.
    SDL_Rect fill(SDL_Point position, bool eraser);

    // The pen from `last` (the stroke's previous point, which the caller
    // keeps) to `position`, and `last` moves there: the plain pen's square
    // joined by a line, or a brush's stamps spaced along the way.
    SDL_Rect draw_pen(SDL_Point position, bool eraser, std::optional<SDL_Point>& last);
    // A straight line of stamps from `from` to `to` as a quick drag makes it:
    // joined for the plain pen, stamps a quarter of a stamp apart for a textured brush.
    SDL_Rect stamp_line(SDL_Point from, SDL_Point to, bool eraser);
    // A new stroke begins: a brush's error is printed once a stroke.
    void new_stroke();
    // Past `deadline` a brush stroke's stretch stops after its current stamp
    // (the stroke's last point left there) and stroke_cut_short() says so.
    void set_stamp_deadline(std::optional<std::chrono::steady_clock::time_point> deadline);
    bool stroke_cut_short() const;
    // The cell (column and row) under `position`, possibly off the grid; grid mode.
    SDL_Point cell_of(SDL_Point position) const;
    // A rectangle or an ellipse in the box of corners `a` and `b` (pixels, or
    // cells in grid mode), filled or outlined inside the box: the pen's
    // thickness (one cell in grid mode), or a textured brush stamped along a
    // path inside it. The eraser draws the background (clears a transparent
    // picture). Recorded by the release that follows, as strokes are.
    SDL_Rect draw_shape(Shape shape, SDL_Point a, SDL_Point b, bool filled, bool eraser);
    // The pixels draw_shape() paints with the plain pen, in picture pixels
    // (a cell's pixels in grid mode), clipped to the picture: its preview.
    std::vector<Span> shape_pixels(Shape shape, SDL_Point a, SDL_Point b, bool filled) const;
    // The same pixels as bands, only those in picture rectangle `in_sight`
    // (whole cells in grid mode): what a preview draws in the window.
    void shape_bands(Shape shape, SDL_Point a, SDL_Point b, bool filled, SDL_Rect in_sight,
                     std::vector<Band>& out) const;
    // Sets the cell under `position`; it shows at the next repaint_cells().
    SDL_Rect draw_pixel(SDL_Point position, bool eraser);
    // Sets every cell on the line between two cells (columns and rows, either
    // may lie off the grid); they show at the next repaint_cells().
    SDL_Rect draw_cell_line(SDL_Point from, SDL_Point to, bool eraser);
    // Grid mode: paints what changed since the last repaint: the cells set
    // since then with the grid lines over them while shown, or, after a clear
    // or a toggle of the grid, every cell and the lines across the whole
    // picture. Answers the bounding box of what it changed.
    SDL_Rect repaint_cells();
    // Every cell; every grid line.
    SDL_Rect paint_cells();
    SDL_Rect paint_grid();
    // Something waits for the next repaint_cells().
    bool cells_pending() const { return repaint_all_ || !pending_cells_.empty(); }

    // Records what changed since the last state as an undo step: the picture
    // in freehand mode, the cells in grid mode (there only when a cell was set).
    // Without the memory for the step the change is taken back and
    // std::runtime_error says so; clear() and the release of a stroke do the
    // same. undo() and redo() leave everything as it was when they fail.
    void record_step();
    // Steps back or forth one state, dropping a stroke in progress; absent
    // when there is no step that way. In grid mode the cells are repainted at once.
    std::optional<SDL_Rect> undo();
    std::optional<SDL_Rect> redo();
    // Background everywhere and every cell reset, as one undo step. The pen
    // and the grid's visibility stay.
    SDL_Rect clear();
    // An opened picture (ARGB8888) as the project's first state, from the
    // top-left, cut or extended with the background: composed over the
    // background, or in grid mode sampled at each cell's centre (shown at the
    // next repaint); a picture of as many pixels as there are cells gives one
    // cell a pixel instead. The history restarts there, so undo goes no further back.
    SDL_Rect start_from(SDL_Surface* picture);

    // ---- The selection and the floating piece ----
    // The selected pixels, whole cells in grid mode; empty when none. A
    // selection is no change to the picture and no undo step.
    SDL_Rect selection() const { return selection_; }
    // From `from` to `to`, both included, clipped to the picture (to the grid's cells in grid mode).
    void select_between(SDL_Point from, SDL_Point to);
    void select_all();
    void deselect() { selection_ = kNoRect; }
    // The selected pixels as an export writes them (RGBA for a transparent
    // picture, the cells without grid lines in grid mode), or the floating
    // piece's own pixels, whole, while one floats; an error without either.
    Result<Picture> copy_selection() const;
    // The selection takes the background (transparent in a transparent
    // picture), as one undo step; the selection stays.
    SDL_Rect erase_selection();

    bool floating() const { return floating_.has_value(); }
    // Where the floating piece lies, not clipped; empty without one.
    SDL_Rect piece_rect() const { return floating_ ? floating_->rect() : kNoRect; }
    // The selection's pixels float where they were and leave a hole of the
    // background; the selection goes while they float.
    SDL_Rect lift();
    // `picture` (ARGB8888) floats with its top-left at `at`, composed over
    // the background in an opaque picture; a piece afloat is put down first.
    // Throws std::bad_alloc without the memory for it.
    SDL_Rect float_picture(SDL_Surface* picture, SDL_Point at);
    // The floating piece's top-left goes to `at`.
    SDL_Rect move_piece(SDL_Point at);
    // The piece becomes part of the picture where it is, clipped (cell by
    // cell in grid mode, each cell taking the pixel at its centre), as one
    // undo step with the hole it was lifted from; it is then the selection.
    SDL_Rect put_down();
    // The piece goes; a lifted piece's hole is filled again as it was.
    SDL_Rect drop_piece();
    // The picture operations on a part: the floating piece's own pixels are
    // turned or mirrored about its centre (the picture changes when it is put
    // down); else the selected pixels, where they lie, as one undo step. A
    // quarter turn of an oblong leaves the background (transparent, empty
    // cells) where the pixels no longer reach, is cut at the picture's edges,
    // and the selection becomes the turned rectangle. Grid mode: whole cells.
    // Refused, with nothing changed, without a selection or the memory.
    Result<SDL_Rect> turn_selection(Turn turn);
    // The selection (a floating piece put down first) becomes the whole
    // picture, as one undo step that gives the old size back; refused, with
    // nothing changed, without a selection or the memory. Answers the new picture.
    Result<SDL_Rect> crop_to_selection();

    // Whole-picture changes, each one undo step that keeps the picture before
    // it whole: its undo gives back the old size and pixels exactly. A step of
    // another size replaces the surface (and cells): the window follows
    // settings() and surface(), whose damage is then the whole new picture.

    // Whether `change` may be made: the size limits, and the undo budget,
    // which must hold the picture as it is beside the new one. The message is for the user.
    Result<void> check_change(const PictureChange& change) const;
    // A copy of the picture for change_picture() on another thread; a stroke
    // in progress is recorded first, as its own step.
    Result<PictureState> picture_state();
    // `changed` as the picture, one undo step; refused, with nothing changed,
    // when the picture changed since the state it was made from was copied,
    // or without the memory. Answers the whole new picture.
    Result<SDL_Rect> take_picture(PictureState changed);
    // The three above at once, on this thread.
    Result<SDL_Rect> change(const PictureChange& change);

    // Changes to the picture are counted (undo and redo too; copy() carries the
    // count), so that "changed since the export" is a comparison, never a false
    // "unchanged".
    void set_exported(std::uint64_t generation) { exported_generation_ = generation; }
    bool has_unexported_changes() const { return generation_ != exported_generation_; }

    void set_pen_colour(Rgb colour) { pen_colour_ = colour; }
    void set_pen_size(int size) { pen_size_ = size; }
    void set_pentexture(std::string key) { pentexture_ = std::move(key); }
    // Rectangles and ellipses are filled rather than outlined.
    void set_shapes_filled(bool filled) { shapes_filled_ = filled; }
    bool shapes_filled() const { return shapes_filled_; }
    // Returns the new visibility; the lines change at the next repaint.
    bool toggle_grid();

    // What changed since the last call; the window presents it.
    Damage take_damage();

    Result<Picture> copy() const { return copy_pixels().rgb(); }
    PixelCopy copy_pixels() const;
    // Grid mode: one pixel a cell, no grid lines (empty in freehand mode).
    Result<Picture> copy_cells() const;

    const CanvasSettings& settings() const { return settings_; }
    SDL_Surface* surface() const { return surface_.get(); }
    const CellGrid& cells() const { return cells_; }
    const UndoHistory& history() const { return history_; }
    bool grid_mode() const { return settings_.grid_mode; }
    // The surface has alpha: it starts, clears and erases to transparent.
    bool transparent() const { return settings_.transparent; }
    int pen_size() const { return pen_size_; }
    Rgb pen_colour() const { return pen_colour_; }
    const std::string& pentexture() const { return pentexture_; }
    bool grid_visible() const { return grid_visible_; }

    // Seeds the brush stamper's random choices (texture and angle), for tests.
    void seed_random(std::uint32_t seed);

private:
    Sheet(const CanvasSettings& settings, SurfacePtr surface, std::string brush_directory, std::size_t undo_budget);

    SDL_Rect whole() const { return SDL_Rect{0, 0, settings_.width, settings_.height}; }
    // What a cell starts, clears and erases to: empty in a transparent picture.
    Cell blank_cell() const { return transparent() ? kEmptyCell : Cell{settings_.background}; }
    // The background, or transparent, everywhere.
    void blank();
    SDL_Rect all_cells() const { return SDL_Rect{0, 0, cells_.width, cells_.height}; }
    SDL_Rect touched(SDL_Rect rect);
    SDL_Rect paint_plain(SDL_Point position, Rgb colour, int size, std::optional<SDL_Point>& last);
    SDL_Rect erase_pen(SDL_Point position, std::optional<SDL_Point>& last);
    SDL_Rect set_cell(int column, int row, bool eraser);
    SDL_Rect cell_pixels(SDL_Rect cells) const;
    // After the history wrote `rect` (pixels, or cells in grid mode) back: shown at the next pass.
    void changed_under_history(SDL_Rect rect);
    // After the cells changed under the history: repaint so the window is right at once.
    SDL_Rect cells_restored(SDL_Rect cells);
    std::optional<SDL_Rect> step_history(bool back);
    // A step back or forth to a state of `shape`: a surface and cells of that size take its pixels.
    std::optional<SDL_Rect> step_to_shape(bool back, const UndoHistory::Shape& shape);
    // The shape of the current state, for the history.
    UndoHistory::Shape shape() const;
    // Puts a new surface (and cells) of `width` × `height` pixels in place, all of it to be shown anew.
    SDL_Rect replace_picture(SurfacePtr surface, CellGrid cells, int width, int height);
    PictureState state_header() const;
    // Runs `use` on what the history keeps: the cells in grid mode, else the
    // surface's pixels, locked meanwhile.
    template <typename Use>
    auto with_history_plane(Use use);

    CanvasSettings settings_;
    std::string brush_directory_;
    SurfacePtr surface_;
    CellGrid cells_;

    int pen_size_ = 4;
    Rgb pen_colour_{40, 40, 40};
    std::string pentexture_ = "Default";
    bool shapes_filled_ = false;
    bool grid_visible_ = false;
    SDL_Rect stroke_{0, 0, 0, 0};  // changed since the last undo state: pixels, or cells in grid mode
    std::uint64_t generation_ = 0;
    std::uint64_t exported_generation_ = 0;
    UndoHistory history_;
    std::unique_ptr<BrushStamper> stamper_;

    // Beyond this many changes between two repaints they become one
    // rectangle of cells: a bound on the list.
    static constexpr std::size_t kMaxPendingCells = 4096;

    // Records cells (x and w count columns, y and h rows) for the next repaint.
    void cells_changed(SDL_Rect cells);

    SDL_Rect selection_ = kNoRect;
    std::optional<FloatingPiece> floating_;
    // The selection's pixels as the surface would show them without grid lines.
    SurfacePtr selected_pixels() const;
    // The background over `pixels` (cells in grid mode), as an unrecorded change.
    SDL_Rect blank_area(SDL_Rect pixels);
    // A change that is no undo step of its own is closed before the piece floats.
    void close_open_step();

    Damage damage_;
    // Cells set since the last repaint; they change the surface only then.
    std::vector<SDL_Rect> pending_cells_;
    bool repaint_all_ = false;
};

}  // namespace vorlapad
