// The form's raw values turned into canvas settings, or the message the user sees.
#include "app/project.h"
#include "support/output.h"

#include <gtest/gtest.h>

namespace vorlapad {
namespace {

// Fills in everything the conversion reads; the cases vary only the size, the grid mode and the
// cell size. The colours are picked up again in the test: 0.5 × 255 = 127.5 must give 127 and
// 0.999 × 255 = 254.745 must give 254, where rounding would give 128 and 255.
ProjectParams form(std::string width, std::string height, bool grid, std::string cell) {
    ProjectParams params;
    params.name = "Harbour";
    params.width = std::move(width);
    params.height = std::move(height);
    params.background = {1.0, 0.5, 0.0, 1.0};
    params.grid_mode = grid;
    params.pixel_size = std::move(cell);
    params.grid = {0.2, 0.4, 0.999, 1.0};
    return params;
}

struct Case {
    const char* what;
    ProjectParams params;
    // Not looked at in refused rows, which put 0 here.
    int cell_size;      // expected when accepted
    const char* error;  // expected when refused, else null
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class ConvertParameters : public ::testing::TestWithParam<Case> {};

TEST_P(ConvertParameters, GivesSettingsOrTheUsersMessage) {
    const Case& c = GetParam();
    const Result<CanvasSettings> settings = convert_parameters(c.params);
    // A refused row ends here, as there are no settings to read. The whole message is compared, so
    // a change of wording, even of the × sign, has to be made in the table too.
    if (c.error) {
        ASSERT_FALSE(settings.ok());
        EXPECT_EQ(settings.error(), c.error);
        return;
    }
    ASSERT_TRUE(settings.ok()) << settings.error();
    EXPECT_EQ(settings->name, "Harbour");
    // std::stoi throws on a number beyond int. The row with 99999999999 does not get this far
    // because it expects an error and has returned above.
    EXPECT_EQ(settings->width, std::stoi(c.params.width));
    EXPECT_EQ(settings->height, std::stoi(c.params.height));
    EXPECT_EQ(settings->background, (Rgb{255, 127, 0})) << "channels are truncated, not rounded";
    EXPECT_EQ(settings->grid_mode, c.params.grid_mode);
    EXPECT_EQ(settings->cell_size, c.cell_size);
    EXPECT_EQ(settings->grid_colour, (Rgb{51, 102, 254}));
}

// The cell size is judged differently in the two modes. Freehand turns an unusable one ("abc",
// "0") into 1 and keeps a usable one even when it exceeds the picture, as 9 does on 4 × 4. A grid
// refuses both kinds. Its limit is inclusive and applies to each side: 40 fits 40 × 40, but 31
// fails on 30 × 400 although the height has room. 4294967296 is 2^32, which would become 0 if cut
// to 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertParameters,
    ::testing::Values(
        Case{"grid with cell 16", form("640", "480", true, "16"), 16, nullptr},
        Case{"freehand with a cell size that is not a number", form("640", "480", false, "abc"), 1, nullptr},
        Case{"freehand with cell 0", form("640", "480", false, "0"), 1, nullptr},
        Case{"freehand keeps a usable cell size", form("10", "20", false, "5"), 5, nullptr},
        Case{"a width beyond int", form("99999999999", "480", false, "1"), 0,
             "The picture size 99999999999 x 480 is too large."},
        Case{"grid with cell 0", form("640", "480", true, "0"), 0,
             "The cell size '0' is not a whole number of at least 1."},
        Case{"grid with an empty cell size", form("640", "480", true, ""), 0,
             "The cell size '' is not a whole number of at least 1."},
        Case{"grid with a cell size beyond int", form("640", "480", true, "4294967296"), 0,
             "The cell size '4294967296' is not a whole number of at least 1."},
        Case{"grid with one cell as wide and high as the picture", form("40", "40", true, "40"), 40, nullptr},
        Case{"grid with a cell wider than the picture", form("30", "400", true, "31"), 0,
             "The cell size 31 is larger than the picture of 30 × 400 pixels, which would then "
             "hold no cell."},
        Case{"grid with a cell higher than the picture", form("640", "8", true, "9"), 0,
             "The cell size 9 is larger than the picture of 640 × 8 pixels, which would then hold "
             "no cell."},
        Case{"freehand ignores a cell larger than the picture", form("4", "4", false, "9"), 9, nullptr}));

// A picture replaced on disk after the form read its header must not open
// cut or extended to the old size without a word.
TEST(PictureUnchanged, TheDecodedSizeMustBeTheOneTheFormRead) {
    ProjectParams params = form("40", "30", false, "1");
    params.picture = "/pictures/boat.png";
    params.picture_width = 40;
    params.picture_height = 30;
    // Each refused row changes one side only, 80 for 40 or 29 for 30, so a check that compared
    // just the width or just the height would fail here.
    const struct {
        int width, height;
        const char* error;
    } rows[] = {
        {40, 30, nullptr},
        {80, 30,
         "The picture /pictures/boat.png changed after it was chosen: it is now 80 × 30 pixels, not 40 × 30. "
         "Choose it again."},
        {40, 29,
         "The picture /pictures/boat.png changed after it was chosen: it is now 40 × 29 pixels, not 40 × 30. "
         "Choose it again."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        const Result<void> unchanged = picture_unchanged(params, row.width, row.height);
        if (!row.error) {
            EXPECT_TRUE(unchanged.ok()) << unchanged.error();
        } else {
            ASSERT_FALSE(unchanged.ok());
            EXPECT_EQ(unchanged.error(), row.error);
        }
    }
    // Zero for both sides stands for a header that was not read. The same 80 × 30 that was refused
    // above now passes.
    params.picture_width = params.picture_height = 0;
    EXPECT_TRUE(picture_unchanged(params, 80, 30).ok()) << "no header read, nothing to compare";
}

// Before a project starts: the one size limit, then its memory against the machine's.
TEST(ProjectMemoryCheck, RefusesWhatCannotStartAndWarnsOfWhatMayNotPeak) {
    constexpr std::uint64_t kMiB = 1 << 20;
    // 8192 × 8192 is 67108864 pixels, exactly the limit, and is still allowed. One more column
    // gives 67117056 and is refused even with 65536 MiB available, so the limit does not depend on
    // memory. For the largest picture, 1024 MiB starts with a warning and 512 MiB is refused, so
    // both thresholds must stay on their side of these values.
    const struct {
        const char* what;
        int width, height;
        // Absent means the amount is unknown, which neither refuses nor warns, even for the
        // largest picture.
        std::optional<std::uint64_t> available;
        const char* error;    // part of the refusal, null when it starts
        const char* warning;  // part of the printed line, null when none
    } rows[] = {
        {"small, plenty of memory", 640, 480, 8192 * kMiB, nullptr, nullptr},
        {"the system does not say", 8192, 8192, std::nullopt, nullptr, nullptr},
        {"the largest picture on a tight machine", 8192, 8192, 1024 * kMiB, nullptr,
         "Warning: A project of a picture of 8192 × 8192 pixels may need up to"},
        {"the largest picture without the memory to start", 8192, 8192, 512 * kMiB,
         "There is not enough memory for a picture of 8192 × 8192 pixels: it needs about", nullptr},
        {"more pixels than may be opened again", 8193, 8192, 65536 * kMiB, "at most 67108864 pixels in all", nullptr},
    };
    for (const auto& row : rows) {
        CanvasSettings settings;
        settings.width = row.width;
        settings.height = row.height;
        // Declared outside the lambda because printed_lines returns the printed lines, leaving the
        // result of the check to be carried out by reference.
        Result<void> checked;
        const auto lines = test::printed_lines([&] {
            checked = check_project_memory(settings, {1920, 1080}, row.available);
        });
        if (row.error) {
            ASSERT_FALSE(checked.ok()) << row.what;
            EXPECT_NE(checked.error().find(row.error), std::string::npos) << row.what << ": " << checked.error();
        } else {
            EXPECT_TRUE(checked.ok()) << row.what << ": " << checked.error();
        }
        if (row.warning) {
            ASSERT_EQ(lines.size(), 1u) << row.what;
            // rfind from position 0 can match only at the start, so the warning must begin the
            // line; the refusal above may have its text anywhere.
            EXPECT_EQ(lines[0].rfind(row.warning, 0), 0u) << row.what << ": " << lines[0];
        } else {
            // Covers the refused rows as well: a refusal comes back as the error and prints
            // nothing.
            EXPECT_TRUE(lines.empty()) << row.what;
        }
    }
}

}  // namespace
}  // namespace vorlapad
