// Holds a surface's pixels for direct access while in scope.
#pragma once

#include <SDL.h>

namespace vorlapad {

class SurfaceLock {
public:
    explicit SurfaceLock(SDL_Surface* surface) : surface_(surface) {
        locked_ = SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) == 0;
    }
    ~SurfaceLock() {
        if (locked_) SDL_UnlockSurface(surface_);
    }
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;

    // False when the pixels cannot be reached (a lock that failed).
    bool ok() const { return surface_->pixels != nullptr; }

private:
    SDL_Surface* surface_;
    bool locked_ = false;
};

}  // namespace vorlapad
