#pragma once
// Every drawing call of a frame goes through here: clipped, counted (the pixels submitted, for the frame log) and
// written to the draw log when there is one. On the software renderer the calls are kept until the frame is
// finished and drawn only where they differ from the last frame's (see SdlDamage.h).
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "engine/backends/sdl/SdlDamage.h"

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

    // A frame's drawing starts: kept (on the software renderer) or drawn as it comes.
    void BeginFrame();
    // The frame's calls are drawn where they change the window (all of it when `redrawWhole` is set, the output
    // changed size or the window was exposed).
    void FinishFrame();
    // Shows what the frame drew: nothing when it drew nothing, only the rectangles it drew when it drew part.
    void Present();

    enum class Shown { Nothing, Parts, Whole };
    Shown shown = Shown::Whole;
    std::vector<SDL_Rect> redrawn;       // what the last frame drew (the whole output when it drew it whole)
    bool redrawWhole = false;            // the next frame is drawn whole, whatever it changes
    uint64_t presents = 0;               // frames shown
    uint64_t inPart = 0, unchanged = 0;  // frames drawn in part, frames that drew nothing
    double redrawnPixels = 0;            // over every frame finished
    // Each frame drawn in part is read back and set against the same frame drawn whole (slow: for checking).
    bool checkRedraw = false;
    uint64_t checkedFrames = 0, differingFrames = 0;
    uint64_t differingPixels = 0;  // in the first frame that differed

    SdlWindow& window;
    SdlCapture& capture;
    SdlTurned& turned;
    const uint64_t& frame;
    SDL_Rect clipNow{0, 0, 0, 0};  // what the last Clip set (empty: the whole output)

private:
    void Keep(DrawOp& op);
    // Draws a kept call, within `limit` as well as its own clip when there is a limit.
    void Replay(const DrawOp& op, const SDL_Rect* limit);
    void SetClip(const SDL_Rect& clip);
    void CheckRedraw();

    bool deferred = false;
    bool finished = false;  // this frame's drawing is done
    std::vector<DrawOp> ops, lastOps;
    std::vector<SDL_Rect> damage;
    int outW = 0, outH = 0;
    int lastW = -1, lastH = -1;
    SDL_Rect clipSet{-1, -1, -1, -1};  // the clip the renderer has while kept calls are drawn
};

}  // namespace engine
