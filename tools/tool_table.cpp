#include "tools/tool_table.h"

#include "tools/tools.h"

#include <array>
#include <type_traits>

namespace vorlapad {

namespace {

// Most tools need nothing of the sheet beyond what a press gives them; a
// tool that shows the sheet's state (a selection) keeps the sheet.
template <typename T>
std::unique_ptr<Tool> make(const Sheet& sheet) {
    if constexpr (std::is_constructible_v<T, const Sheet&>)
        return std::make_unique<T>(sheet);
    else
        return std::make_unique<T>();
}

constexpr std::array kTools{
    ToolEntry{ToolId::Pen, "Pen", 'P', SDLK_b, "Draw strokes", &make<PenTool>},
    ToolEntry{ToolId::Fill, "Fill", 'F', SDLK_f, "Fill an area of one colour", &make<FillTool>},
    ToolEntry{ToolId::Rectangle, "Rectangle", 't', SDLK_r,
              "Drag a rectangle from corner to corner; Shift for a square, Ctrl from the centre", &make<RectangleTool>},
    ToolEntry{ToolId::Ellipse, "Ellipse", 'i', SDLK_e,
              "Drag an ellipse from corner to corner; Shift for a circle, Ctrl from the centre", &make<EllipseTool>},
    ToolEntry{ToolId::Select, "Select", 't', SDLK_s,
              "Select a rectangle to copy, cut, delete or move; paste with Ctrl+V", &make<SelectTool>},
};

}  // namespace

std::span<const ToolEntry> tool_table() { return kTools; }

const ToolEntry& tool_entry(ToolId id) {
    for (const ToolEntry& entry : kTools)
        if (entry.id == id) return entry;
    return kTools.front();
}

const ToolEntry* tool_of_key(SDL_Keycode key) {
    for (const ToolEntry& entry : kTools)
        if (entry.key == key) return &entry;
    return nullptr;
}

std::string tool_tip(const ToolEntry& entry) {
    // Named as SDL names it, which for a letter is the letter in capitals.
    return std::string(entry.tip) + " (" + SDL_GetKeyName(entry.key) + " in the drawing window)";
}

}  // namespace vorlapad
