#pragma once
// Turned copies of art on the software renderer: SDL's own path for one is slow there, so a turned copy is drawn
// by hand (see SdlTurn.h) into a scratch texture, which is then copied straight. The art's textures are made
// streaming there, which on that renderer only lets them be read back.
#include <SDL.h>

#include <cstdint>

namespace engine {

struct SdlTurned {
    SdlTurned() = default;
    ~SdlTurned();
    SdlTurned(const SdlTurned&) = delete;
    SdlTurned& operator=(const SdlTurned&) = delete;

    // Copies `tex` turned by `degrees` about `pivot` (its centre when null) onto `dst`, within `clip` (empty: the
    // whole output); false when it cannot, and the renderer must turn it itself.
    bool Copy(SDL_Renderer* renderer, SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, double degrees,
              const SDL_FPoint* pivot, const SDL_Rect& clip, uint64_t frame);
    // The scratch texture goes once it has not been used for `maxAge` frames.
    void Trim(uint64_t frame, uint64_t maxAge);

    SDL_Texture* turnScratch = nullptr;
    int scratchW = 0, scratchH = 0;
    uint64_t scratchUsed = 0;
};

}  // namespace engine
