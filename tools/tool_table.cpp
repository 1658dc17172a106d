#include "tools/tool_table.h"

#include "tools/tools.h"

#include <array>
#include <stdexcept>

namespace vorlapad {

namespace {

constexpr std::array kTools{
    ToolEntry{"pen", "Pen", 'P', SDLK_b, "Draw strokes", &make_tool<PenTool>},
    ToolEntry{"fill", "Fill", 'F', SDLK_f, "Fill an area of one colour", &make_tool<FillTool>},
    // Ellipse and Select underline nothing: each of their letters is the
    // mnemonic of a control of the panel or its picture menu, or Rectangle's t.
    ToolEntry{"rectangle", "Rectangle", 't', SDLK_r,
              "Drag a rectangle from corner to corner; Shift for a square, Ctrl from the centre",
              &make_tool<RectangleTool>},
    ToolEntry{"ellipse", "Ellipse", 0, SDLK_e,
              "Drag an ellipse from corner to corner; Shift for a circle, Ctrl from the centre",
              &make_tool<EllipseTool>},
    ToolEntry{"select", "Select", 0, SDLK_s, "Select a rectangle to copy, cut, delete or move; paste with Ctrl+V",
              &make_tool<SelectTool>},
};

static_assert(kTools.size() <= 256, "a ToolId holds the row in a byte");

// Found while compiling: a row renamed or gone does not build.
consteval ToolId row_named(std::string_view name) {
    for (std::size_t i = 0; i < kTools.size(); ++i)
        if (name == kTools[i].name) return ToolId(i);
    throw std::invalid_argument("no such tool");
}

}  // namespace

constinit const ToolId kSelectTool = row_named("select");

std::span<const ToolEntry> tool_table() { return kTools; }

const ToolEntry& tool_entry(ToolId id, std::span<const ToolEntry> table) {
    return id.row() < table.size() ? table[id.row()] : table.front();
}

std::optional<ToolId> tool_of_key(SDL_Keycode key, std::span<const ToolEntry> table) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].key == key) return ToolId(i);
    return std::nullopt;
}

ToolId tool_named(std::string_view name, std::span<const ToolEntry> table) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (name == table[i].name) return ToolId(i);
    throw std::invalid_argument("no tool named " + std::string(name));
}

std::string tool_tip(const ToolEntry& entry) {
    // Named as SDL names it, which for a letter is the letter in capitals.
    return std::string(entry.tip) + " (" + SDL_GetKeyName(entry.key) + " in the drawing window)";
}

}  // namespace vorlapad
