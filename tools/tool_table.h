// The one list of the tools a person chooses: the drawing window's keys and
// the panel's tool buttons are both made from it. Adding a tool is its class
// and its row here.
#pragma once

#include "tools/tool.h"

#include <SDL.h>

#include <memory>
#include <span>
#include <string>

namespace vorlapad {

enum class ToolId { Pen, Fill, Rectangle, Ellipse, Select };

struct ToolEntry {
    ToolId id;
    const char* label;  // as "Tool selected: " prints it and the panel's button shows it
    // The letter of the label that the panel's button underlines (its first
    // place in the label): Alt with it chooses the tool in the panel.
    char access;
    SDL_Keycode key;  // in the drawing window (and the panel), without modifiers
    // What the tool does, for the button's tooltip; the key is added to it.
    const char* tip;
    // A tool of the sheet it works on.
    std::unique_ptr<Tool> (*make)(const Sheet& sheet);
};

std::span<const ToolEntry> tool_table();
const ToolEntry& tool_entry(ToolId id);
// The row whose key `key` is; null for any other key.
const ToolEntry* tool_of_key(SDL_Keycode key);
// The tooltip of the tool's button: what it does and its key.
std::string tool_tip(const ToolEntry& entry);

}  // namespace vorlapad
