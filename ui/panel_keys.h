// The drawing window's keys, pressed while the panel has the focus.
#pragma once

#include "tools/tool_table.h"

#include <SDL.h>
#include <gdk/gdk.h>

#include <optional>
#include <span>

namespace vorlapad {

struct DrawingKey {
    SDL_Keycode key;
    Uint16 mod;
};

// The drawing window's key that `keyval` with `state` stands for: Ctrl with
// plus, minus, 0 or 1 (the view), or a tool's letter alone. A letter typed
// into a text field (`typing`) stays there. Ctrl+Z, Y and S are the panel's
// own shortcuts and are not among them. `tools`: whose letters.
std::optional<DrawingKey> drawing_key(guint keyval, GdkModifierType state, bool typing,
                                      std::span<const ToolEntry> tools = tool_table());

}  // namespace vorlapad
