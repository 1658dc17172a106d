// The tools of one sheet and the pointer's state: the chosen tool, the one a
// press went to (which gets the motions and the release), and the modifier
// tools (Ctrl+click picks, Shift+click draws a line with a stroke tool).
// Lives beside the sheet on the canvas thread; not thread-safe.
#pragma once

#include "tools/paint_target.h"
#include "tools/tool.h"
#include "tools/tool_table.h"

#include <SDL.h>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vorlapad {

class Toolbox {
public:
    // The tools of `table`'s rows; ids are its rows.
    explicit Toolbox(Sheet& sheet, std::span<const ToolEntry> table = tool_table());
    ~Toolbox();
    Toolbox(const Toolbox&) = delete;
    Toolbox& operator=(const Toolbox&) = delete;

    // Another tool than the chosen one puts a floating piece down and drops
    // the selection; answers the rectangle changed.
    SDL_Rect choose(ToolId id);
    ToolId chosen() const { return chosen_; }

    // Each answers the picture rectangle changed (empty when none). The
    // middle button paints nothing, but its release closes a step too.
    // `mod`: the modifier keys as the pointer event had them.
    SDL_Rect press(SDL_Point at, Button button, Uint16 mod = KMOD_NONE);
    SDL_Rect move(SDL_Point at, Uint16 mod = KMOD_NONE);
    void release(Button button, Uint16 mod = KMOD_NONE);
    void cancel();

    // The tool the pointer works with now (the one pressed, else the chosen one).
    const Tool& current() const;
    // The colour the last press took by Ctrl+click; absent when it took none.
    std::optional<Rgb> picked() const;

    bool is_drawing() const { return target_.drawing(); }
    bool is_erasing() const { return target_.erasing(); }
    std::optional<SDL_Point> last_position() const { return target_.last_position(); }

private:
    Tool& tool(ToolId id) const;

    PaintTarget target_;
    std::vector<std::unique_ptr<Tool>> tools_;  // as the table lists them
    std::unique_ptr<Tool> picker_;
    std::unique_ptr<Tool> line_;
    ToolId chosen_;
    Tool* active_ = nullptr;  // the last press's, until the next press
};

}  // namespace vorlapad
