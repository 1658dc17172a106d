/*
 * Checks a picture's size against fixed limits, estimates the memory a project of that size takes,
 * and words the outcome for the user. project_memory reduces a shape to two byte counts, which
 * judge_memory then compares with what is available.
 */
#include "raster/picture_limits.h"

#include <algorithm>

namespace vorlapad {

namespace {

std::string size_of(long long width, long long height) {
    return std::to_string(width) + " × " + std::to_string(height);
}

// Rounds up, so a need is not understated: 1048577 bytes read as 2 MiB.
std::string mib(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

}  // namespace

Result<void> check_picture_size(long long width, long long height) {
    if (width < 1 || height < 1)
        return Error{"The picture must be at least 1 × 1 pixels; " + size_of(width, height) + " cannot be drawn on."};
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        return Error{"The picture may be at most " + size_of(kMaxPictureSide, kMaxPictureSide) + " pixels; " +
                     size_of(width, height) + " is too large."};
    // The checks above leave both sides positive and bounded, so the casts and the product are
    // sound only after them.
    if (std::uint64_t(width) * std::uint64_t(height) > kMaxPicturePixels)
        return Error{"The picture may have at most " + std::to_string(kMaxPicturePixels) +
                     " pixels in all (such as 8192 × 8192), which the program can open again; " +
                     size_of(width, height) + " is too large."};
    return {};
}

ProjectMemory project_memory(const ProjectShape& shape) {
    // Negative sides become 0 before the cast, which would otherwise wrap them to huge counts.
    const std::uint64_t pixels = std::uint64_t(std::max(shape.width, 0)) * std::uint64_t(std::max(shape.height, 0));
    const std::uint64_t picture = 4 * pixels;
    const int cell = std::max(shape.cell_size, 1);
    // Only whole cells count: a width of 100 with cells of 16 gives 6 columns.
    const std::uint64_t cells = shape.grid_mode ? 4 * std::uint64_t(std::max(shape.width, 0) / cell) *
                                                      std::uint64_t(std::max(shape.height, 0) / cell)
                                                : 0;
    // The history keeps the cells in grid mode, the pixels otherwise; so does each whole-picture step.
    const std::uint64_t plane = shape.grid_mode ? cells : picture;
    const bool zoomed_out = shape.width > shape.screen_width || shape.height > shape.screen_height;
    // The inner max keeps std::clamp's upper bound from falling below its lower bound of 0.
    const std::uint64_t window = 4 * std::uint64_t(std::clamp(shape.width, 0, std::max(shape.screen_width, 0))) *
                                 std::uint64_t(std::clamp(shape.height, 0, std::max(shape.screen_height, 0)));
    // Halves, quarters … sixteenths: together a third of the picture.
    const std::uint64_t reduced = picture / 3;
    const std::uint64_t spare = shape.grid_mode ? 0 : picture;
    const std::uint64_t steps = std::max<std::uint64_t>(shape.undo_budget, 2 * plane);
    // The export's copy, made RGB where it lies.
    const std::uint64_t exported = 4 * pixels;

    ProjectMemory needs;
    // The reduced copies count once, in start or in peak. A 1000 × 1000 picture without grid on a
    // 1920 × 1080 screen, with no undo budget, starts at 4 + 4 + 0 + 4 = 12 million bytes; its
    // peak adds 1.33 reduced, 4 spare, 8 for steps and 4 exported, about 29.33 million.
    needs.start = picture + plane + cells + window + (zoomed_out ? reduced : 0);
    needs.peak = needs.start + (zoomed_out ? 0 : reduced) + spare + steps + exported;
    return needs;
}

MemoryVerdict judge_memory(const ProjectShape& shape, ProjectMemory needs, std::optional<std::uint64_t> available) {
    if (!available) return {};
    const std::string picture = "a picture of " + size_of(shape.width, shape.height) + " pixels";
    if (needs.start > *available)
        return {true, "There is not enough memory for " + picture + ": it needs about " + mib(needs.start) +
                          " to start, and " + mib(*available) + " are available."};
    // Peak includes start, so reaching this test means the project can open: it warns and leaves
    // refused false.
    if (needs.peak > *available)
        return {false, "A project of " + picture + " may need up to " + mib(needs.peak) +
                           " with its undo steps and an export, more than the " + mib(*available) +
                           " available now; export often."};
    return {};
}

}  // namespace vorlapad
