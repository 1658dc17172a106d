// What size of picture a project may have, and what a project of that size
// needs in memory: checked before it starts, against what the machine has.
#pragma once

#include "platform/result.h"
#include "raster/raster.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorlapad {

// The one limit for making, opening and exporting a picture: at least 1 × 1,
// at most kMaxPictureSide a side and kMaxPicturePixels in all. The reason,
// for the user, when `width` × `height` is outside it.
Result<void> check_picture_size(long long width, long long height);

// A project about to start.
struct ProjectShape {
    int width = 0, height = 0;
    bool grid_mode = false;
    int cell_size = 1;
    // The screen the drawing window opens on: its surface is at most this.
    int screen_width = 0, screen_height = 0;
    // What undo and redo steps may hold besides the base (the history's budget).
    std::uint64_t undo_budget = 0;
};

// Bytes a project needs: `start` to open at all (the picture, the history's
// base, the cells, the window surface, and the reduced copies when it opens
// zoomed out); `peak` once drawn on, undone and exported (the spare picture a
// Clear writes into, the reduced copies, two whole-picture undo steps or the
// budget if more, and the export's copy of the picture).
struct ProjectMemory {
    std::uint64_t start = 0;
    std::uint64_t peak = 0;
};
ProjectMemory project_memory(const ProjectShape& shape);

// Whether a project of `needs` fits into `available` bytes: refused (an
// error, for the user) when it cannot start; a warning when it may not reach
// its peak; nothing when it fits or the system does not say what it has.
struct MemoryVerdict {
    bool refused = false;
    std::string message;  // empty when the project fits
};
MemoryVerdict judge_memory(const ProjectShape& shape, ProjectMemory needs, std::optional<std::uint64_t> available);

}  // namespace vorlapad
