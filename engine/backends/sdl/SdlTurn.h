// Turned copies drawn by hand for the software renderer. SDL's own path for a turned copy scales the
// source into a new surface, rotates that into another (rotozoom, ~30 ns a pixel) and blends the result:
// about 0.8 ms for one wiggling crop at 1440 x 2560. Here each pixel the copy covers is sampled once,
// bilinear, straight from the source (scale and turn in one step) into a scratch texture that is then
// blended with a plain copy.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace engine {

// The whole pixels that `dst` covers once turned by `degrees` clockwise about `pivot` (relative to dst's
// corner, as in SDL_RenderCopyEx), cut to `limit`; empty when none of it is inside.
SDL_Rect TurnedBox(const SDL_FRect& dst, double degrees, SDL_FPoint pivot, const SDL_Rect& limit);

// Writes the pixels of `box` (target coordinates; out points at its first pixel, outPitch in pixels): the
// `rect` of the source image (ARGB, alpha not premultiplied) drawn into `dst` turned by `degrees` about
// `pivot`. Pixels outside the turned copy are written fully transparent.
void DrawTurned(const uint32_t* source, int sourcePitch, const SDL_Rect& rect, const SDL_FRect& dst, double degrees,
                SDL_FPoint pivot, const SDL_Rect& box, uint32_t* out, int outPitch);

}  // namespace engine
