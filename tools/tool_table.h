// The one list of the tools a person chooses: the drawing window's keys and
// the panel's tool buttons are both made from it. Adding a tool is its class
// and its row here; nothing else names it.
#pragma once

#include "tools/tool.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace vorlapad {

struct ToolEntry {
    // Never shown; for the code and tests that need one particular tool.
    const char* name;
    const char* label;  // as "Tool selected: " prints it and the panel's button shows it
    // The letter of the label that the panel's button underlines (its first
    // place in the label): Alt with it chooses the tool in the panel. 0 for
    // none, when every letter of the label is another control's.
    char access;
    SDL_Keycode key;  // in the drawing window (and the panel), without modifiers
    // What the tool does, for the button's tooltip; the key is added to it.
    const char* tip;
    // A tool of the sheet it works on.
    std::unique_ptr<Tool> (*make)(const Sheet& sheet);
};

// Which row of a table: its place, so that a tool choice crosses between the
// threads as one small value and finds its tool without a search. The
// default is the first row, the tool a sheet starts with.
class ToolId {
public:
    constexpr ToolId() = default;
    constexpr explicit ToolId(std::size_t row) : row_(static_cast<std::uint8_t>(row)) {}
    constexpr std::size_t row() const { return row_; }
    friend constexpr bool operator==(ToolId, ToolId) = default;

private:
    std::uint8_t row_ = 0;
};

std::span<const ToolEntry> tool_table();

// The tool Ctrl+V and Ctrl+A choose.
extern const ToolId kSelectTool;

// The row of `id`; the first row for an id that is none of the table's.
const ToolEntry& tool_entry(ToolId id, std::span<const ToolEntry> table = tool_table());
// The tool whose key `key` is; absent for any other key.
std::optional<ToolId> tool_of_key(SDL_Keycode key, std::span<const ToolEntry> table = tool_table());
// The tool of the row named `name`; std::invalid_argument for none.
ToolId tool_named(std::string_view name, std::span<const ToolEntry> table = tool_table());
// The tooltip of the tool's button: what it does and its key.
std::string tool_tip(const ToolEntry& entry);

// A row's `make`: most tools need nothing of the sheet beyond what a press
// gives them; a tool that shows the sheet's state (a selection) keeps the sheet.
template <typename T>
std::unique_ptr<Tool> make_tool(const Sheet& sheet) {
    if constexpr (std::is_constructible_v<T, const Sheet&>)
        return std::make_unique<T>(sheet);
    else
        return std::make_unique<T>();
}

}  // namespace vorlapad
