// What an exported PNG remembers of its project, so that a sprite opens again
// as the project it came from: a tEXt chunk of keyword "Vorlapad project"
// holding one line of five settings, e.g.
//   grid=1 cell=16 grid-colour=#000000 one-pixel-per-cell=1 transparent=1
// Other programs ignore the chunk. A chunk read from a file is outside input:
// anything malformed or out of range is refused whole, never half taken.
#pragma once

#include "platform/result.h"
#include "raster/raster.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlapad {

inline constexpr std::string_view kProjectKeyword = "Vorlapad project";
// Far more than the line ever needs; a longer text is not read at all.
inline constexpr std::size_t kMaxProjectText = 256;

struct ProjectChunk {
    bool grid_mode = false;
    int cell_size = 1;
    Rgb grid_colour{0, 0, 0};
    // The file holds one pixel a cell, not the picture as drawn.
    bool one_pixel_per_cell = false;
    bool transparent = false;
    friend bool operator==(const ProjectChunk&, const ProjectChunk&) = default;
};

std::string project_text(const ProjectChunk& project);

// The settings of a chunk's text, or why it is not taken. Every key once, in
// any order; nothing else. A cell size is 1 to kMaxPictureSide.
Result<ProjectChunk> parse_project_text(std::string_view text);

// Why `project` cannot be the project of a picture of width × height pixels
// (a cell the picture cannot hold, a grid too large to make); empty when it can.
std::string project_misfit(const ProjectChunk& project, int width, int height);

// The project's own size for a picture of width × height: the picture's,
// or each pixel a cell when it holds one pixel a cell. Only for a project
// project_misfit accepts.
SDL_Point project_size(const ProjectChunk& project, int width, int height);

}  // namespace vorlapad
