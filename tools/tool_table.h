// The one list of the tools a person chooses: the drawing window's keys and
// the panel's tool buttons (the widget "tool" + label) are both made from it.
// Adding a tool is its class, its row here and its button in the panel.
#pragma once

#include "tools/tool.h"

#include <SDL.h>

#include <memory>
#include <span>

namespace vorlapad {

enum class ToolId { Pen, Fill, Rectangle, Ellipse, Select };

struct ToolEntry {
    ToolId id;
    const char* label;  // as "Tool selected: " prints it
    SDL_Keycode key;    // in the drawing window (and the panel), without modifiers
    // A tool of the sheet it works on.
    std::unique_ptr<Tool> (*make)(const Sheet& sheet);
};

std::span<const ToolEntry> tool_table();
const ToolEntry& tool_entry(ToolId id);
// The row whose key `key` is; null for any other key.
const ToolEntry* tool_of_key(SDL_Keycode key);

}  // namespace vorlapad
