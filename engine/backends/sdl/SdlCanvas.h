#pragma once
// Every drawing call of a frame goes through here: clipped, counted (the pixels submitted, for the frame log) and
// written to the draw log when there is one.
#include <SDL.h>

#include <cstdint>

namespace engine {

struct SdlCapture;
struct SdlTurned;
struct SdlWindow;

struct SdlCanvas {
    SdlCanvas(SdlWindow& window, SdlCapture& capture, SdlTurned& turned, const uint64_t& frame)
        : window(window), capture(capture), turned(turned), frame(frame) {}

    // The pixels of a rectangle that the clip lets through.
    double Area(const SDL_FRect& r) const;
    void Copy(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, double degrees, const SDL_FPoint* pivot);
    void Fill(const SDL_FRect& rect, SDL_Color c);
    void Quad(const SDL_Vertex (&v)[4]);
    void Clip(const SDL_Rect* rect);

    SdlWindow& window;
    SdlCapture& capture;
    SdlTurned& turned;
    const uint64_t& frame;
    SDL_Rect clipNow{0, 0, 0, 0};  // what the last Clip set (empty: the whole output)
};

}  // namespace engine
