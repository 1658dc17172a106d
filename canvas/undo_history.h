// Undo steps that keep only what changed: one full copy of the newest state
// (the base) and, per step, the earlier pixels of the rectangle that step
// changed. Oldest steps are dropped to stay within a byte budget.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace vorlapad {

class UndoHistory {
public:
    static constexpr std::size_t kDefaultBudget = 256u << 20;

    explicit UndoHistory(std::size_t budget = kDefaultBudget) : budget_(budget) {}

    // Forgets everything and records `surface` as the only state.
    void reset(SDL_Surface* surface);
    // Records `surface` as a new state; only `changed` (clipped) may differ from the previous one.
    void record(SDL_Surface* surface, SDL_Rect changed);
    // Drops the newest state and copies the one before it onto `surface`;
    // false (and nothing changes) when only one state is left.
    bool undo(SDL_Surface* surface);

    // The rectangle the newest step changed; empty when there is none.
    SDL_Rect newest_step() const;
    std::size_t states() const;      // 0 before reset, else 1 + steps
    std::size_t bytes_used() const;  // base plus every step's pixels and bookkeeping
    std::size_t budget() const { return budget_; }
    void set_budget(std::size_t budget) { budget_ = budget; }

private:
    struct Step {
        SDL_Rect rect;                     // changed region
        std::vector<std::uint8_t> before;  // its pixels in the state before the step
    };

    // A step that changed nothing still costs its bookkeeping.
    static std::size_t step_cost(const Step& step);

    std::size_t budget_;
    int width_ = 0, height_ = 0, bytes_per_pixel_ = 0;
    std::vector<std::uint8_t> base_;
    std::deque<Step> steps_;
    std::size_t step_bytes_ = 0;
    bool has_base_ = false;
};

}  // namespace vorlapad
