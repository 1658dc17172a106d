/*
 * Translates a GDK key press in the panel into the SDL key and modifiers of the drawing window.
 * Presses with Ctrl go through a fixed table of view keys, the others through the tools' letters,
 * and a press that matches neither gives nothing.
 */
#include "ui/panel_keys.h"

#include "tools/tool_table.h"

#include <gdk/gdkkeysyms.h>

namespace vorlapad {

std::optional<DrawingKey> drawing_key(guint keyval, GdkModifierType state, bool typing,
                                      std::span<const ToolEntry> tools) {
    // Caps Lock, Num Lock and the like say nothing about the shortcut.
    const unsigned mods = state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK);
    // Alt or Super makes it some other shortcut, even with Ctrl held too.
    if (mods & (GDK_MOD1_MASK | GDK_SUPER_MASK)) return std::nullopt;
    if (mods & GDK_CONTROL_MASK) {
        // Shift may be needed to type "+" on the layout.
        SDL_Keycode key = SDLK_UNKNOWN;
        switch (keyval) {
            case GDK_KEY_plus:
                key = SDLK_PLUS;
                break;
            case GDK_KEY_equal:
                key = SDLK_EQUALS;
                break;
            case GDK_KEY_KP_Add:
                key = SDLK_KP_PLUS;
                break;
            case GDK_KEY_minus:
                key = SDLK_MINUS;
                break;
            case GDK_KEY_KP_Subtract:
                key = SDLK_KP_MINUS;
                break;
            case GDK_KEY_0:
                key = SDLK_0;
                break;
            // The keypad's 0 arrives as Insert and its 1 as End while Num Lock is off, so both
            // names are taken.
            case GDK_KEY_KP_0:
            case GDK_KEY_KP_Insert:
                key = SDLK_KP_0;
                break;
            case GDK_KEY_1:
                key = SDLK_1;
                break;
            case GDK_KEY_KP_1:
            case GDK_KEY_KP_End:
                key = SDLK_KP_1;
                break;
            default:
                return std::nullopt;
        }
        // Shift is passed on, not dropped: Ctrl+Shift+"+" gives SDLK_PLUS with KMOD_CTRL and
        // KMOD_SHIFT.
        return DrawingKey{key, Uint16(KMOD_CTRL | ((mods & GDK_SHIFT_MASK) ? KMOD_SHIFT : 0))};
    }
    // Shift is the one modifier that can be left here, so Shift+B is refused, while a "B" from
    // Caps Lock passes and is lowered below.
    if (typing || mods) return std::nullopt;
    // The tools' letters: SDL's keycode of a letter is its lower-case character.
    const SDL_Keycode letter = SDL_Keycode(gdk_keyval_to_lower(keyval));
    if (tool_of_key(letter, tools)) return DrawingKey{letter, KMOD_NONE};
    return std::nullopt;
}

}  // namespace vorlapad
