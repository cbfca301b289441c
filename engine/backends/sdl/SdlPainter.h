#pragma once
// A frame's draw list onto the window: the bars beside the game's view, then each item in turn, leaving out what
// a later item paints fully opaque (it would never be seen), text and sprites at whole pixels where they can be.
#include <SDL.h>

#include <array>
#include <vector>

#include "engine/backends/sdl/SdlArtCache.h"
#include "engine/backends/sdl/SdlPlatform.h"
#include "engine/render/Camera.h"

namespace engine {

struct SdlCanvas;
struct SdlText;
struct SdlWindow;

struct SdlPainter {
    SdlPainter(const SdlOptions& options, SdlWindow& window, SdlCanvas& canvas, SdlArtCache& art, SdlText& text)
        : options(options), window(window), canvas(canvas), art(art), text(text) {}

    // The bars beside the view (all of the window without a camera), with the side image when there is one, and
    // the shade of a popup's veil over them.
    void PaintBars(const DrawList& list, const Camera* camera);
    // A translucent plain shade over the whole view (a popup's veil) darkens the window beside the view as well, so
    // that the scene around the game does not stay bright behind a popup.
    void ShadeBeside(const DrawList& list, const Rect& view, int ow, int oh);
    void Paint(const DrawList& list, const Camera& camera);

    using Raster = SdlArtCache::Raster;
    using Look = SdlArtCache::Look;
    // The largest opaque rectangles of what is drawn later in the frame: what of an item is never seen.
    static constexpr int kHoles = 16;
    struct Holes {
        std::array<SDL_FRect, kHoles> rects{};
        int count = 0;
    };

    void DrawQuad(SDL_FPoint c, float w, float h, float screenDegrees, SDL_Color color);
    // Where a sprite stands on screen: its centre in window pixels and its size in pixels.
    SDL_FPoint ScreenCentre(const DrawItem& item, const Rect& view, float ppu) const;
    static bool AtRasterSize(const Raster& r, float w, float h);
    // A clipped item's own rectangle (see ClipToWidget) in window pixels, inside the view; empty when none of it
    // is in the view.
    SDL_Rect ClipRect(const DrawItem& item, const Rect& view, float ppu) const;
    // The window pixels that an unturned, unclipped, fully shown sprite drawn at its raster size paints fully
    // opaque (whatever was drawn there before it is never seen); empty for any other item.
    SDL_FRect Solid(const DrawItem& item, const Rect& view, float ppu);
    void FillAround(const SDL_FRect& rect, SDL_Color c, const Holes& holes);
    // A copy at raster size (one texture pixel to one window pixel) that leaves out what `holes` cover, and what
    // lies outside the clip.
    void CopyAround(const Raster& r, const SDL_Rect& src, const SDL_FRect& dst, const Holes& holes, bool tinted);
    // The part of a copy at raster size from `src` to `dst` that lands on `part`. Where it copies only fully
    // opaque pixels of an untinted raster it writes them over (a plain copy of rows) instead of blending them.
    void CopyPiece(const Raster& r, const SDL_Rect& src, const SDL_FRect& dst, const SDL_FRect& part, bool tinted);
    void Draw(const DrawItem& item, const Camera& camera, const Holes& hidden);

    const SdlOptions& options;
    SdlWindow& window;
    SdlCanvas& canvas;
    SdlArtCache& art;
    SdlText& text;
    std::vector<Holes> hidden;  // per item of the frame (kept for its storage)
};

}  // namespace engine
