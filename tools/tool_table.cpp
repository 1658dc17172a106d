#include "tools/tool_table.h"

#include "tools/tools.h"

#include <array>

namespace vorlapad {

namespace {

template <typename T>
std::unique_ptr<Tool> make() {
    return std::make_unique<T>();
}

constexpr std::array kTools{
    ToolEntry{ToolId::Pen, "Pen", SDLK_b, &make<PenTool>},
    ToolEntry{ToolId::Fill, "Fill", SDLK_f, &make<FillTool>},
    ToolEntry{ToolId::Rectangle, "Rectangle", SDLK_r, &make<RectangleTool>},
    ToolEntry{ToolId::Ellipse, "Ellipse", SDLK_e, &make<EllipseTool>},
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
