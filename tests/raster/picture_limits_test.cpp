#include "raster/picture_limits.h"

#include "raster/image_file.h"
#include "support/picture_bytes.h"

#include <gmock/gmock.h>

namespace vorlapad {
namespace {

using testing::HasSubstr;

constexpr std::uint64_t kMiB = 1 << 20;

TEST(PictureLimit, OneSideAndOneCountForEveryPicture) {
    struct Row {
        long long width, height;
        const char* refused;  // part of the reason, null when allowed
    };
    const Row rows[] = {
        {1, 1, nullptr},
        {8192, 8192, nullptr},
        {16384, 4096, nullptr},
        {16384, 1, nullptr},
        {8193, 8192, "at most 67108864 pixels in all"},
        {16384, 4097, "at most 67108864 pixels in all"},
        {16384, 16384, "at most 67108864 pixels in all"},
        {16385, 1, "at most 16384 × 16384 pixels; 16385 × 1 is too large"},
        {1, 100000, "at most 16384 × 16384 pixels"},
        {0, 10, "at least 1 × 1 pixels; 0 × 10 cannot"},
        {-3, 10, "at least 1 × 1"},
    };
    for (const Row& row : rows) {
        const Result<void> checked = check_picture_size(row.width, row.height);
        if (!row.refused) {
            EXPECT_TRUE(checked.ok()) << row.width << " × " << row.height << ": " << checked.error();
        } else {
            ASSERT_FALSE(checked.ok()) << row.width << " × " << row.height;
            EXPECT_THAT(checked.error(), HasSubstr(row.refused));
        }
    }
}

// What may be made may be opened again: a file declaring a size the limit
// refuses is refused for its size, and one it allows is not (these headers are
// then refused for their missing data, never for their size).
TEST(PictureLimit, IsTheLimitOfOpeningToo) {
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{8192, 8192}, {8193, 8192}, {16384, 4096}, {16384, 4097},
                                                             {16384, 1},   {16385, 1},   {4096, 16384}};
    for (const auto& [width, height] : sizes) {
        const auto header = read_image_header(test::png(width, height, 8, 2, {}));
        ASSERT_FALSE(header.ok());
        const bool refused_for_size = header.error().find("more than") != std::string::npos;
        EXPECT_EQ(refused_for_size, !check_picture_size(width, height).ok())
            << width << " × " << height << ": " << header.error();
    }
}

TEST(ProjectMemory, CountsWhatAProjectHoldsAtItsStartAndAtItsPeak) {
    struct Row {
        const char* what;
        ProjectShape shape;
        std::uint64_t start, peak;
    };
    const std::uint64_t budget = 256 * kMiB;
    const Row rows[] = {
        // picture, base and window of 4 MB each; then a third for the reduced
        // copies, the spare, the budget and 4 bytes a pixel for an export
        {"freehand that fits the screen", {1000, 1000, false, 1, 1920, 1080, budget}, 12'000'000, 289'768'789},
        // opens zoomed out: the reduced copies at once, the window the screen's size;
        // two whole-picture steps outgrow the budget
        {"the largest picture", {8192, 8192, false, 1, 1920, 1080, budget}, 634'643'797, 1'708'385'621},
        // the history keeps 64 × 48 cells of 4 bytes (R G B A); no spare
        {"grid of cell 16", {1024, 768, true, 16, 1920, 1080, budget}, 6'316'032, 278'945'792},
        {"grid of cell 1 at the limit", {8192, 8192, true, 1, 1920, 1080, budget}, 903'079'253, 1'708'385'621},
    };
    for (const Row& row : rows) {
        const ProjectMemory needs = project_memory(row.shape);
        EXPECT_EQ(needs.start, row.start) << row.what;
        EXPECT_EQ(needs.peak, row.peak) << row.what;
    }
}

TEST(ProjectMemory, IsRefusedWhenItCannotStartAndWarnedWhenItMayNotPeak) {
    const ProjectShape shape{8192, 8192, false, 1, 1920, 1080, 256 * kMiB};
    const ProjectMemory needs{600 * kMiB, 1800 * kMiB};
    struct Row {
        const char* what;
        std::optional<std::uint64_t> available;
        bool refused;
        const char* message;  // empty: fits
    };
    const Row rows[] = {
        {"the system does not say", std::nullopt, false, ""},
        {"plenty", 4096 * kMiB, false, ""},
        {"exactly the peak", 1800 * kMiB, false, ""},
        {"less than the peak", 1024 * kMiB, false,
         "A project of a picture of 8192 × 8192 pixels may need up to 1800 MiB with its undo steps and an export, "
         "more than the 1024 MiB available now; export often."},
        {"exactly the start", 600 * kMiB, false, "may need up to 1800 MiB"},
        {"less than the start", 500 * kMiB, true,
         "There is not enough memory for a picture of 8192 × 8192 pixels: it needs about 600 MiB to start, and "
         "500 MiB are available."},
        {"nothing", 0, true, "and 0 MiB are available"},
    };
    for (const Row& row : rows) {
        const MemoryVerdict verdict = judge_memory(shape, needs, row.available);
        EXPECT_EQ(verdict.refused, row.refused) << row.what;
        if (std::string(row.message).empty())
            EXPECT_EQ(verdict.message, "") << row.what;
        else
            EXPECT_THAT(verdict.message, HasSubstr(row.message)) << row.what;
    }
}

}  // namespace
}  // namespace vorlapad
