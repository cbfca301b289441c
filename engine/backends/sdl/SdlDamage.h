#pragma once
// What of the window a frame changes. On the software renderer the window's pixels stay from one frame to the
// next, so a frame's drawing calls are kept and set against the last frame's: where they are the same, the
// pixels are too, and only the rectangles where they differ are drawn again (and shown); a frame that draws
// what the last one drew draws and shows nothing.
#include <SDL.h>

#include <functional>
#include <vector>

namespace engine {

// One drawing call as it reaches the renderer, with the state it is drawn in.
struct DrawOp {
    enum class Kind : Uint8 { Copy, Fill, Quad };
    Kind kind = Kind::Fill;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_Color color{255, 255, 255, 255};  // a copy's colour and alpha mods; a fill's colour
    SDL_Texture* texture = nullptr;
    bool hasSrc = false;
    SDL_Rect src{0, 0, 0, 0};  // the part of the texture copied (all of it without `hasSrc`)
    SDL_FRect dst{0, 0, 0, 0};
    double degrees = 0;
    bool hasPivot = false;
    SDL_FPoint pivot{0, 0};
    SDL_Vertex quad[4]{};
    SDL_Rect clip{0, 0, 0, 0};  // empty: the whole output
    SDL_Rect box{0, 0, 0, 0};   // the whole pixels it may change (see BoxOf)
};

bool SameOp(const DrawOp& a, const DrawOp& b);
// A call whose pixels do not depend on the clip it is drawn in: a fill, or a straight copy one texture pixel to
// one window pixel. Any other (scaled, turned, a quad) is drawn again whole or not at all, so that the clipped
// pieces of a redraw never sample a scaled picture at other points than the whole window's drawing did.
bool ClipExact(const DrawOp& op);
// The whole pixels of an `outW` x `outH` output that the call may change, within its clip.
SDL_Rect BoxOf(const DrawOp& op, int outW, int outH);

// Where the pixels of a frame drawn by `now` may differ from those drawn by `before` (over the same output):
// disjoint rectangles, at most `maxRects`; none when both draw the same. `gone` says whether a texture drawn
// last frame has since been destroyed (another one may have its address).
std::vector<SDL_Rect> Damage(const std::vector<DrawOp>& before, const std::vector<DrawOp>& now,
                             const std::function<bool(SDL_Texture*)>& gone, int maxRects = 8);
// The same into `rects` (whose storage is kept from frame to frame).
void Damage(const std::vector<DrawOp>& before, const std::vector<DrawOp>& now,
            const std::function<bool(SDL_Texture*)>& gone, int maxRects, std::vector<SDL_Rect>& rects);

}  // namespace engine
