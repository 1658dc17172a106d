// Changes that cannot get the memory for their undo step: each buffer the
// step asks for is made to fail in turn, and the picture and the history must
// be exactly as before, and still undo and redo to the earlier pictures.
#include "canvas_support.h"

#include "model/sheet.h"
#include "tools/toolbox.h"

#include <functional>
#include <stdexcept>

namespace vorlapad {
namespace {

using namespace testing_support;

// Counts the history's buffer allocations on this thread and fails the one
// numbered `fail_at` (1 for the first); 0 fails none.
thread_local int allocations_seen = 0;
thread_local int fail_at = 0;

bool allocation_allowed(std::size_t) { return ++allocations_seen != fail_at; }

struct FailingAllocations {
    explicit FailingAllocations(int nth) {
        allocations_seen = 0;
        fail_at = nth;
        set_buffer_allocation_probe(allocation_allowed);
    }
    ~FailingAllocations() {
        set_buffer_allocation_probe(nullptr);
        fail_at = 0;
    }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
    bool reached() const { return allocations_seen >= fail_at; }
};

// What a person can see of the sheet, and what its history says of itself.
struct State {
    std::vector<std::uint8_t> pixels;
    std::size_t states, redo_steps, bytes_used;
    friend bool operator==(const State&, const State&) = default;
};

State state_of(Sheet& sheet) {
    if (sheet.grid_mode()) sheet.repaint_cells();
    return {all_bytes(sheet.surface()), sheet.history().states(), sheet.history().redo_steps(),
            sheet.history().bytes_used()};
}

void stroke(Sheet& sheet, Toolbox& tools, SDL_Point from, SDL_Point to, Rgb colour) {
    sheet.set_pen_colour(colour);
    tools.press(from, Button::Left);
    tools.move(to);
    tools.release(Button::Left);
}

struct MemoryCase {
    const char* what;
    bool grid;
    // Both run after two strokes and an undo; only `act` may fail.
    std::function<void(Sheet&, Toolbox&)> prepare;
    std::function<void(Sheet&, Toolbox&)> act;
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.what; }

class SheetWithoutMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(SheetWithoutMemory, EachFailedAllocationLeavesPictureAndHistoryAsTheyWere) {
    const MemoryCase& c = GetParam();
    int failures = 0;
    for (int nth = 1;; ++nth) {
        ASSERT_LT(nth, 50) << "the change never stopped asking for memory";
        CanvasSettings settings = c.grid ? grid_settings(64, 48, 4) : CanvasSettings{"memory", 64, 48};
        std::unique_ptr<Sheet> owned = Sheet::create(settings).value();
        Sheet& sheet = *owned;
        Toolbox tools(sheet);
        stroke(sheet, tools, {5, 5}, {40, 30}, {200, 0, 0});
        const State first = state_of(sheet);
        stroke(sheet, tools, {50, 5}, {10, 40}, {0, 200, 0});
        const State second = state_of(sheet);
        stroke(sheet, tools, {30, 2}, {30, 45}, {0, 0, 200});
        ASSERT_TRUE(sheet.undo());
        ASSERT_EQ(state_of(sheet).pixels, second.pixels);
        // A stroke in progress is not recorded yet: what the history holds is
        // what a refused change must leave.
        const State before = state_of(sheet);
        c.prepare(sheet, tools);

        bool failed = false;
        {
            FailingAllocations failing(nth);
            try {
                c.act(sheet, tools);
            } catch (const std::runtime_error& error) {
                failed = true;
                EXPECT_NE(std::string(error.what()).find("not enough memory"), std::string::npos) << error.what();
            }
            if (!failing.reached()) {
                EXPECT_FALSE(failed) << "a failure with no allocation failing";
                break;
            }
        }
        SCOPED_TRACE("allocation " + std::to_string(nth) + " failed");
        ASSERT_TRUE(failed) << "a failed allocation must refuse the change";
        ++failures;
        EXPECT_EQ(state_of(sheet), before) << "picture and history as before the change";
        EXPECT_FALSE(tools.is_drawing());
        // The history still leads back and forth through the same pictures.
        ASSERT_TRUE(sheet.undo());
        EXPECT_EQ(state_of(sheet).pixels, first.pixels);
        ASSERT_TRUE(sheet.redo());
        EXPECT_EQ(state_of(sheet).pixels, second.pixels);
        // With the memory back, changes are recorded again.
        stroke(sheet, tools, {1, 1}, {60, 44}, {9, 9, 9});
        EXPECT_EQ(sheet.history().redo_steps(), 0u);
    }
    EXPECT_GT(failures, 0) << "the change asked for no memory of its own";
}

const auto nothing = [](Sheet&, Toolbox&) {};
const auto clear = [](Sheet& sheet, Toolbox&) { sheet.clear(); };

INSTANTIATE_TEST_SUITE_P(WholeAndPartialSteps, SheetWithoutMemory,
                         ::testing::Values(MemoryCase{"clear freehand", false, nothing, clear},
                                           MemoryCase{"clear grid", true, nothing, clear},
                                           MemoryCase{"stroke released, freehand", false,
                                                      [](Sheet&, Toolbox& tools) {
                                                          tools.press({3, 40}, Button::Left);
                                                          tools.move({60, 2});
                                                      },
                                                      [](Sheet&, Toolbox& tools) { tools.release(Button::Left); }},
                                           MemoryCase{"stroke released, grid", true,
                                                      [](Sheet&, Toolbox& tools) {
                                                          tools.press({3, 40}, Button::Left);
                                                          tools.move({60, 2});
                                                      },
                                                      [](Sheet&, Toolbox& tools) { tools.release(Button::Left); }},
                                           MemoryCase{"fill released, grid", true,
                                                      [](Sheet&, Toolbox& tools) { tools.choose(tool_named("fill")); },
                                                      [](Sheet&, Toolbox& tools) {
                                                          tools.press({62, 46}, Button::Left);
                                                          tools.release(Button::Left);
                                                      }}),
                         [](const auto& info) {
                             std::string name;
                             for (char ch : std::string(info.param.what))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(SheetWithoutMemoryAtStart, ASheetWithoutMemoryForItsUndoCopyIsRefusedWithTheReason) {
    FailingAllocations failing(1);
    auto sheet = Sheet::create(CanvasSettings{"memory", 64, 48});
    ASSERT_FALSE(sheet);
    EXPECT_EQ(sheet.error(), "There is not enough memory for a picture of 64 × 48 pixels and its undo copy.");
}

}  // namespace
}  // namespace vorlapad
