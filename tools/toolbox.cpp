/*
 * Hands pointer events to one of a sheet's tools. A press settles which one from the modifier keys
 * and the chosen tool's answers about itself; the motions and the release then go to that same
 * tool, whatever keys change meanwhile. The modifiers go into the shared target before a press,
 * motion or release is passed on, and tools that shape a drag by them read them there.
 */
#include "tools/toolbox.h"

#include "tools/tools.h"

namespace vorlapad {

Toolbox::Toolbox(Sheet& sheet, std::span<const ToolEntry> table)
    : target_(sheet), picker_(std::make_unique<PickerTool>()), line_(std::make_unique<LineTool>()) {
    for (const ToolEntry& entry : table) tools_.push_back(entry.make(sheet));
}

Toolbox::~Toolbox() = default;

// An id beyond the table falls back to the first tool, so the table needs at least one row.
Tool& Toolbox::tool(ToolId id) const { return id.row() < tools_.size() ? *tools_[id.row()] : *tools_.front(); }

SDL_Rect Toolbox::choose(ToolId id) {
    if (id == chosen_) return kNoRect;
    chosen_ = id;
    // The selection belongs to the Select tool: another tool puts the piece down and lets the selection go.
    Sheet& sheet = target_.sheet();
    const SDL_Rect changed = sheet.put_down();
    sheet.deselect();
    return changed;
}

SDL_Rect Toolbox::press(SDL_Point at, Button button, Uint16 mod) {
    if (button == Button::Other) return kNoRect;
    target_.set_modifiers(mod);
    // Ctrl is tested first, so Ctrl+Shift picks a colour unless the chosen tool takes modifiers
    // itself.
    if ((mod & KMOD_CTRL) && !tool(chosen_).takes_modifiers())
        active_ = picker_.get();
    else if ((mod & KMOD_SHIFT) && tool(chosen_).draws_lines())
        active_ = line_.get();
    else
        active_ = &tool(chosen_);
    return active_->press(target_, Pointer{at, button, mod});
}

SDL_Rect Toolbox::move(SDL_Point at, Uint16 mod) {
    target_.set_modifiers(mod);
    return (active_ ? *active_ : tool(chosen_)).move(target_, at);
}

void Toolbox::release(Button button, Uint16 mod) {
    target_.set_modifiers(mod);
    (active_ ? *active_ : tool(chosen_)).release(target_, button);
}

void Toolbox::cancel() {
    if (active_) active_->cancel(target_);
}

const Tool& Toolbox::current() const { return active_ ? *active_ : tool(chosen_); }

std::optional<Rgb> Toolbox::picked() const { return active_ ? active_->picked() : std::nullopt; }

}  // namespace vorlapad
