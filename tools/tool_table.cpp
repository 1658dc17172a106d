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
    ToolEntry{ToolId::Pen, "Pen", SDLK_b, &make<PenTool>},
    ToolEntry{ToolId::Fill, "Fill", SDLK_f, &make<FillTool>},
    ToolEntry{ToolId::Rectangle, "Rectangle", SDLK_r, &make<RectangleTool>},
    ToolEntry{ToolId::Ellipse, "Ellipse", SDLK_e, &make<EllipseTool>},
    ToolEntry{ToolId::Select, "Select", SDLK_s, &make<SelectTool>},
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

}  // namespace vorlapad
