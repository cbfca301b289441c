/*
 * Turns a frame's draw list into clipped fills, copies and quads on the canvas. PaintBars covers
 * the window around the view; Paint then walks the list backwards to learn what later opaque
 * sprites hide, and forwards to draw what is left. Solid supplies those hidden areas and has to
 * place a sprite exactly where Draw will. Draw sends sprites at their raster size through
 * CopyAround and CopyPiece, which leave out the hidden parts, while other pictures and text go to
 * the canvas whole.
 */
#include "engine/backends/sdl/SdlPainter.h"

#include <algorithm>
#include <cmath>

#include "engine/backends/sdl/SdlCanvas.h"
#include "engine/backends/sdl/SdlText.h"
#include "engine/backends/sdl/SdlWindow.h"
#include "engine/core/Math.h"

namespace engine {

namespace {

// Clamped before it is scaled, so colours outside 0 to 1 cannot wrap: 1.2 gives 255, and 0.5 gives
// 128.
Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

// Fills the whole window, the view's place included, so it has to run before Paint or it would
// cover the scene.
void SdlPainter::PaintBars(const DrawList& list, const Camera* camera) {
    SDL_RenderSetViewport(window.renderer, nullptr);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(window.renderer, &ow, &oh);
    if (!camera || window.viewport.w < ow || window.viewport.h < oh) {  // the bars beside the view
        canvas.Fill({0, 0, static_cast<float>(ow), static_cast<float>(oh)}, {0, 0, 0, 255});
        if (!options.sideImage.empty()) {
            // The scene beside the view: the image scaled to cover the whole window, in the game's own colours (it
            // carries the game's horizon on, with no seam at the view's edges).
            const float side = static_cast<float>(std::max(ow, oh));
            const Raster* r = art.Image(options.sideImage, side, side);
            if (r && r->texture && r->width > 0 && r->height > 0) {
                // The larger ratio covers both sides: an 800 x 800 raster in a 1600 x 900 window
                // gets k = max(2, 1.125) = 2, is drawn 1600 x 1600 and starts at y = -350.
                float k = std::max(static_cast<float>(ow) / static_cast<float>(r->width),
                                   static_cast<float>(oh) / static_cast<float>(r->height));
                SDL_FRect dst{(static_cast<float>(ow) - static_cast<float>(r->width) * k) * 0.5f +
                                  static_cast<float>(r->used.x) * k,
                              (static_cast<float>(oh) - static_cast<float>(r->height) * k) * 0.5f +
                                  static_cast<float>(r->used.y) * k,
                              static_cast<float>(r->used.w) * k, static_cast<float>(r->used.h) * k};
                // Blend mode and mods stay on a texture between draws, so they are set again here
                // in case an earlier draw left others.
                SDL_SetTextureBlendMode(r->texture, SDL_BLENDMODE_BLEND);
                SDL_SetTextureColorMod(r->texture, 255, 255, 255);
                SDL_SetTextureAlphaMod(r->texture, 255);
                canvas.Copy(r->texture, nullptr, dst, 0, nullptr);
            }
        }
        if (camera) ShadeBeside(list, camera->ViewRect(), ow, oh);
    }
}

// Carries a translucent plain rectangle that covers the whole view on over the bars, so that its
// shade does not stop at the view's edge.
void SdlPainter::ShadeBeside(const DrawList& list, const Rect& view, int ow, int oh) {
    const SDL_Rect& v = window.viewport;
    // The side bars take the full height and the other two only the view's width. No two overlap,
    // since a translucent colour laid twice would show darker or stronger there.
    const SDL_FRect bars[] = {
        {0, 0, static_cast<float>(v.x), static_cast<float>(oh)},
        {static_cast<float>(v.x + v.w), 0, static_cast<float>(ow - v.x - v.w), static_cast<float>(oh)},
        {static_cast<float>(v.x), 0, static_cast<float>(v.w), static_cast<float>(v.y)},
        {static_cast<float>(v.x), static_cast<float>(v.y + v.h), static_cast<float>(v.w),
         static_cast<float>(oh - v.y - v.h)}};
    for (const DrawItem& item : list) {
        // Only an untextured, unturned, full sprite with an alpha strictly between 0 and 1 counts.
        // An opaque one would wipe out the picture beside the view.
        if (item.kind != DrawItem::Kind::Sprite || !item.image.empty() || item.imageBytes || item.clipped ||
            item.rotation != 0 || item.fill < 1 || item.color.a <= 0 || item.color.a >= 1)
            continue;
        const float hw = item.size.x * 0.5f, hh = item.size.y * 0.5f;
        if (item.center.x - hw > view.x || item.center.x + hw < view.x + view.w || item.center.y - hh > view.y ||
            item.center.y + hh < view.y + view.h)
            continue;
        SDL_SetRenderDrawBlendMode(window.renderer, SDL_BLENDMODE_BLEND);
        const SDL_Color c{ToByte(item.color.r), ToByte(item.color.g), ToByte(item.color.b), ToByte(item.color.a)};
        for (const SDL_FRect& bar : bars)
            if (bar.w > 0 && bar.h > 0) canvas.Fill(bar, c);
    }
}

// The art is prepared before the backward pass, because Solid can only count rasters that are
// already there. Each item of the list then ends either in Draw or, when it is left out, in
// text.Touch.
void SdlPainter::Paint(const DrawList& list, const Camera& camera) {
    Rect view = camera.ViewRect();
    float ppu = static_cast<float>(window.viewport.h) / view.h;
    art.UploadFinished();
    art.RasteriseMissing(list, ppu, view);
    text.ShareSizes(list, ppu);
    // What a later sprite paints opaque is never seen underneath: each item learns the largest such area
    // drawn after it and leaves it out, and drawing starts from the last item whose area is the whole view.
    hidden.assign(list.size(), Holes{});
    Holes largest;  // the largest of the items after this one, largest first
    size_t first = 0;
    bool covered = false;
    for (size_t i = list.size(); i-- > 0;) {
        // Taken before the item's own area is added, so an item is cut only by what is drawn after
        // it and never by itself.
        hidden[i] = largest;
        SDL_FRect solid = Solid(list[i], view, ppu);
        const float area = solid.w * solid.h;
        if (area > 0) {
            // Finds the place that keeps the areas in falling order: with 900 and 400 held, a new
            // 600 goes to index 1 and 400 moves down. When the list is full the smallest drops
            // out, and an area smaller than all those held is ignored.
            int at = largest.count;
            while (at > 0 && largest.rects[at - 1].w * largest.rects[at - 1].h < area) --at;
            if (at < kHoles) {
                for (int k = std::min(largest.count, kHoles - 1); k > at; --k) largest.rects[k] = largest.rects[k - 1];
                largest.rects[at] = solid;
                largest.count = std::min(largest.count + 1, kHoles);
            }
        }
        if (!covered && solid.x <= window.viewport.x && solid.y <= window.viewport.y &&
            solid.x + solid.w >= window.viewport.x + window.viewport.w &&
            solid.y + solid.h >= window.viewport.y + window.viewport.h) {
            covered = true;
            first = i;
        }
    }
    // With no sprite over the whole view the background shows somewhere. By now `largest` holds
    // areas from the entire list, so the fill can leave them out.
    if (!covered) {
        Color bg = camera.background;
        FillAround({static_cast<float>(window.viewport.x), static_cast<float>(window.viewport.y),
                    static_cast<float>(window.viewport.w), static_cast<float>(window.viewport.h)},
                   {ToByte(bg.r), ToByte(bg.g), ToByte(bg.b), 255}, largest);
    }
    canvas.Clip(&window.viewport);
    for (size_t i = 0; i < first; ++i) text.Touch(list[i], ppu);
    bool clipping = false;
    for (size_t i = first; i < list.size(); ++i) {
        const DrawItem& item = list[i];
        if (item.clipped) {
            if (!MayShow(item, item.clip)) {
                text.Touch(item, ppu);
                continue;
            }
            const SDL_Rect both = ClipRect(item, view, ppu);
            // An empty rectangle must not be set as the clip, where empty stands for the whole
            // output and the item would be drawn unclipped.
            if (both.w <= 0 || both.h <= 0) {
                text.Touch(item, ppu);
                continue;
            }
            canvas.Clip(&both);
            clipping = true;
        } else if (clipping) {
            // Put back only when an unclipped item follows a clipped one; between two clipped
            // items the next clip simply replaces the last.
            canvas.Clip(&window.viewport);
            clipping = false;
        }
        if (!MayShow(item, view)) {
            text.Touch(item, ppu);
            continue;
        }
        Draw(item, camera, hidden[i]);
    }
    // The whole output is open again, so that drawing after this is not cut to the view.
    canvas.Clip(nullptr);
}

// Draws a plain rectangle centred on `c`, turned by degrees that run clockwise because y points
// down.
void SdlPainter::DrawQuad(SDL_FPoint c, float w, float h, float screenDegrees, SDL_Color color) {
    if (std::fmod(std::fabs(screenDegrees), 180.0f) < 0.01f ||
        std::fabs(std::fmod(std::fabs(screenDegrees), 180.0f) - 90.0f) < 0.01f) {
        // Axis-aligned: a plain rectangle (the software window.renderer's geometry path is slow and fragile).
        bool turned = std::fabs(std::fmod(std::fabs(screenDegrees), 180.0f) - 90.0f) < 0.01f;
        // A quarter turn swaps the sides: 40 x 10 at 270 degrees (270 mod 180 = 90) is filled as
        // 10 x 40 about the same centre.
        float rw = turned ? h : w, rh = turned ? w : h;
        canvas.Fill({c.x - rw * 0.5f, c.y - rh * 0.5f, rw, rh}, color);
        return;
    }
    float rad = screenDegrees * kDegToRad;
    float cs = std::cos(rad), sn = std::sin(rad);
    SDL_Vertex v[4];
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        float x = corners[i][0] * w, y = corners[i][1] * h;
        v[i].position = {c.x + x * cs - y * sn, c.y + x * sn + y * cs};
        v[i].color = color;
        v[i].tex_coord = {0, 0};
    }
    canvas.Quad(v);
}

// World y points up and screen y down, so the height is measured from the view's top: with a view
// from y 0 to 10, 50 pixels per unit and the viewport at y 20, a centre at y 9 lands on 20 + (10 -
// 9) * 50 = 70.
SDL_FPoint SdlPainter::ScreenCentre(const DrawItem& item, const Rect& view, float ppu) const {
    return {static_cast<float>(window.viewport.x) + (item.center.x - view.x) * ppu,
            static_cast<float>(window.viewport.y) + (view.y + view.h - item.center.y) * ppu};
}

bool SdlPainter::AtRasterSize(const Raster& r, float w, float h) {
    return r.width == static_cast<int>(std::ceil(w - 0.01f)) && r.height == static_cast<int>(std::ceil(h - 0.01f));
}

// Rounds the corner down and the size up to whole pixels, then cuts the result to the viewport. A
// clip outside the viewport comes back with zero size.
SDL_Rect SdlPainter::ClipRect(const DrawItem& item, const Rect& view, float ppu) const {
    SDL_Rect r{window.viewport.x + static_cast<int>(std::floor((item.clip.x - view.x) * ppu)),
               window.viewport.y + static_cast<int>(std::floor((view.y + view.h - item.clip.y - item.clip.h) * ppu)),
               static_cast<int>(std::ceil(item.clip.w * ppu)), static_cast<int>(std::ceil(item.clip.h * ppu))};
    SDL_Rect both{0, 0, 0, 0};
    if (!SDL_IntersectRect(&r, &window.viewport, &both)) return {0, 0, 0, 0};
    return both;
}

// The window pixels this item is sure to paint opaque, or an empty rectangle whenever that is in
// doubt. Too small an answer only costs extra drawing; too large a one would leave holes in the
// picture, so anything translucent, part filled, turned or scaled gives nothing.
SDL_FRect SdlPainter::Solid(const DrawItem& item, const Rect& view, float ppu) {
    if (item.kind != DrawItem::Kind::Sprite || item.image.empty() || item.imageBytes) return {};
    if (item.clipped && !MayShow(item, item.clip)) return {};
    if (item.fill < 1 || ToByte(item.color.a) != 255) return {};
    const Look look = art.LookOf(item, ppu);
    if (std::fmod(look.degrees, 360.0f) != 0) return {};
    auto [rw, rh] = art.RasterSize(look.art, look.w, look.h);
    // Only a raster already held counts, and only at the size at which Draw would copy it one to
    // one.
    auto* e = art.images.Find(look.art, rw, rh, 0);
    if (!e || e->texture.solid.h <= 0 || !AtRasterSize(e->texture, look.w, look.h)) return {};
    const Raster& r = e->texture;
    SDL_FPoint c = ScreenCentre(item, view, ppu);
    // Must round as Draw does for its one to one copy. A pixel's difference would leave a strip
    // that neither this sprite nor those under it paint.
    float x = std::round(c.x - static_cast<float>(r.width) * 0.5f),
          y = std::round(c.y - static_cast<float>(r.height) * 0.5f);
    SDL_FRect solid{x + static_cast<float>(r.solid.x), y + static_cast<float>(r.solid.y), static_cast<float>(r.solid.w),
                    static_cast<float>(r.solid.h)};
    if (!item.clipped) return solid;
    const SDL_Rect clip = ClipRect(item, view, ppu);
    // A clipped sprite hides nothing outside its clip, so its opaque block is cut to it.
    const float x0 = std::max(solid.x, static_cast<float>(clip.x)), y0 = std::max(solid.y, static_cast<float>(clip.y));
    const float x1 = std::min(solid.x + solid.w, static_cast<float>(clip.x + clip.w));
    const float y1 = std::min(solid.y + solid.h, static_cast<float>(clip.y + clip.h));
    return x1 > x0 && y1 > y0 ? SDL_FRect{x0, y0, x1 - x0, y1 - y0} : SDL_FRect{0, 0, 0, 0};
}

namespace {

// Calls `draw` with each piece of `part` that none of `holes` (from `from` on) covers.
template <class Draw>
void Around(const SDL_FRect& part, const SdlPainter::Holes& holes, int from, const Draw& draw) {
    // The first hole that meets the part splits it, and the pieces go on to the holes after it
    // only, being already clear of this one. A part that meets no hole is drawn whole.
    for (int h = from; h < holes.count; ++h) {
        const SDL_FRect& hole = holes.rects[h];
        // Holes shrink to whole pixels: one from 10.4 to 20.6 counts as 11 to 20, so a pixel it
        // covers only in part is still drawn.
        float hx0 = std::max(part.x, std::ceil(hole.x)), hx1 = std::min(part.x + part.w, std::floor(hole.x + hole.w));
        float hy0 = std::max(part.y, std::ceil(hole.y)), hy1 = std::min(part.y + part.h, std::floor(hole.y + hole.h));
        if (hx1 <= hx0 || hy1 <= hy0) continue;
        // Above, below, left and right, without overlap. A part of 100 x 100 at 0,0 with a hole of
        // 40 x 50 at 20,30 gives 100 x 30, 100 x 20, 20 x 50 and 40 x 50: 8000 pixels, which is
        // 10000 less the hole's 2000.
        const SDL_FRect pieces[4] = {{part.x, part.y, part.w, hy0 - part.y},
                                     {part.x, hy1, part.w, part.y + part.h - hy1},
                                     {part.x, hy0, hx0 - part.x, hy1 - hy0},
                                     {hx1, hy0, part.x + part.w - hx1, hy1 - hy0}};
        for (const SDL_FRect& p : pieces)
            if (p.w > 0 && p.h > 0) Around(p, holes, h + 1, draw);
        return;
    }
    draw(part);
}

}  // namespace

void SdlPainter::FillAround(const SDL_FRect& rect, SDL_Color c, const Holes& holes) {
    Around(rect, holes, 0, [&](const SDL_FRect& p) { canvas.Fill(p, c); });
}

// For copies of one texture pixel to one window pixel only. The target is first cut to the clip,
// so that no piece is sent that would not show, but the uncut `dst` goes along because CopyPiece
// measures texture positions from it.
void SdlPainter::CopyAround(const Raster& r, const SDL_Rect& src, const SDL_FRect& dst, const Holes& holes,
                            bool tinted) {
    SDL_FRect clipped = dst;
    // A clip of zero width stands for the whole output, so there is nothing to cut.
    if (canvas.clipNow.w > 0) {
        float x0 = std::max(dst.x, static_cast<float>(canvas.clipNow.x)),
              y0 = std::max(dst.y, static_cast<float>(canvas.clipNow.y));
        float x1 = std::min(dst.x + dst.w, static_cast<float>(canvas.clipNow.x + canvas.clipNow.w));
        float y1 = std::min(dst.y + dst.h, static_cast<float>(canvas.clipNow.y + canvas.clipNow.h));
        if (x1 <= x0 || y1 <= y0) return;
        clipped = {x0, y0, x1 - x0, y1 - y0};
    }
    Around(clipped, holes, 0, [&](const SDL_FRect& part) { CopyPiece(r, src, dst, part, tinted); });
}

void SdlPainter::CopyPiece(const Raster& r, const SDL_Rect& src, const SDL_FRect& dst, const SDL_FRect& part,
                           bool tinted) {
    // At one to one a distance in the window is the same distance in the texture: with `dst` at x
    // 100 and `part` at 130, the source starts 30 pixels in.
    SDL_Rect s{src.x + static_cast<int>(part.x - dst.x), src.y + static_cast<int>(part.y - dst.y),
               static_cast<int>(part.w), static_cast<int>(part.h)};
    // One copy in the mode Draw has set will do when the raster is opaque or has no solid block. A
    // tinted copy may be translucent, so it is not split either.
    if (tinted || r.opaque || r.solid.w <= 0) {
        canvas.Copy(r.texture, &s, part, 0, nullptr);
        return;
    }
    // The raster's own opaque block is copied over, the rest of it blended. `s` is in the texture, which
    // holds the raster from its used corner on.
    const SDL_Rect solid{r.solid.x - r.used.x, r.solid.y - r.used.y, r.solid.w, r.solid.h};
    SDL_Rect inner;
    // Under 8 pixels either way the block is not worth splitting one copy into as many as five.
    if (!SDL_IntersectRect(&s, &solid, &inner) || inner.w < 8 || inner.h < 8) {
        canvas.Copy(r.texture, &s, part, 0, nullptr);
        return;
    }
    const SDL_Rect around[4] = {{s.x, s.y, s.w, inner.y - s.y},
                                {s.x, inner.y + inner.h, s.w, s.y + s.h - inner.y - inner.h},
                                {s.x, inner.y, inner.x - s.x, inner.h},
                                {inner.x + inner.w, inner.y, s.x + s.w - inner.x - inner.w, inner.h}};
    auto at = [&](const SDL_Rect& t) {
        return SDL_FRect{part.x + static_cast<float>(t.x - s.x), part.y + static_cast<float>(t.y - s.y),
                         static_cast<float>(t.w), static_cast<float>(t.h)};
    };
    for (const SDL_Rect& t : around)
        if (t.w > 0 && t.h > 0) canvas.Copy(r.texture, &t, at(t), 0, nullptr);
    SDL_SetTextureBlendMode(r.texture, SDL_BLENDMODE_NONE);
    canvas.Copy(r.texture, &inner, at(inner), 0, nullptr);
    // Blending comes back before the next piece of this sprite, whose edges may be translucent.
    SDL_SetTextureBlendMode(r.texture, SDL_BLENDMODE_BLEND);
}

void SdlPainter::Draw(const DrawItem& item, const Camera& camera, const Holes& hidden) {
    Rect view = camera.ViewRect();
    float ppu = static_cast<float>(window.viewport.h) / view.h;  // pixels per world unit
    SDL_FPoint c{static_cast<float>(window.viewport.x) + (item.center.x - view.x) * ppu,
                 static_cast<float>(window.viewport.y) + (view.y + view.h - item.center.y) * ppu};
    float screenDegrees = -item.rotation;  // y points down on screen
    SDL_Color color{ToByte(item.color.r), ToByte(item.color.g), ToByte(item.color.b), ToByte(item.color.a)};
    if (color.a == 0) {
        text.Touch(item, ppu);
        return;
    }

    if (item.kind == DrawItem::Kind::Text) {
        if (item.text.size() > kMaxLaidOutTextBytes) {
            // Cut before SDL_ttf sees it: its layout of a long text takes seconds, and of a huge one crashes.
            DrawItem capped = item;
            capped.text = CapLaidOutText(item.text);
            // Ends after one step as long as CapLaidOutText returns no more than
            // kMaxLaidOutTextBytes bytes.
            return Draw(capped, camera, hidden);
        }
        auto [px, wrap] = text.SizeOf(item, ppu);
        SDL_Texture* tex = text.Text(item.text, px, item.bold, wrap, item.align);
        if (!tex) return;
        int tw = 0, th = 0;
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
        // The texture turns about its own centre, so that centre is moved along the text's
        // direction to keep the aligned edge on the item's position. Left-aligned text 200 wide
        // moves by 100, which puts `dst.x` at `c.x` when unturned.
        float shift = item.align == TextAlign::Left ? tw * 0.5f : item.align == TextAlign::Right ? -tw * 0.5f : 0.0f;
        float rad = screenDegrees * kDegToRad;
        SDL_FRect dst{c.x + shift * std::cos(rad) - tw * 0.5f, c.y + shift * std::sin(rad) - th * 0.5f,
                      static_cast<float>(tw), static_cast<float>(th)};
        SDL_SetTextureColorMod(tex, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(tex, color.a);
        canvas.Copy(tex, nullptr, dst, screenDegrees, nullptr);
        return;
    }

    float w = std::fabs(item.size.x * ppu), h = std::fabs(item.size.y * ppu);
    // Written as !(fill > 0) so that a NaN fill is left out as well.
    if (w < 0.5f || h < 0.5f || !(item.fill > 0)) return;
    // Something scaled far past the screen is a layout fault; drawing it would only exhaust the window.renderer.
    if (w > 16384 || h > 16384) return;
    // A partly filled sprite keeps its left edge where it is.
    float shown = w * item.fill;
    float rad = screenDegrees * kDegToRad;
    // With w = 200 and a fill of 0.25, 50 pixels show and the centre moves 75 to the left, so the
    // left edge stays 100 from the item's centre. The move follows the turned axis.
    float dx = -(w - shown) * 0.5f;
    SDL_FPoint fc{c.x + dx * std::cos(rad), c.y + dx * std::sin(rad)};
    if (item.image.empty() && !item.imageBytes) {
        DrawQuad(fc, shown, h, screenDegrees, color);
        return;
    }
    if (item.imageBytes) {
        SDL_Texture* tex = art.MemoryImage(item.imageBytes);
        if (!tex) return;
        int tw = 0, th = 0;
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
        // At least one column is taken, so a tiny fill does not ask for an empty source.
        SDL_Rect src{0, 0, std::max(1, static_cast<int>(std::lround(tw * item.fill))), th};
        SDL_FRect dst{fc.x - shown * 0.5f, fc.y - h * 0.5f, shown, h};
        SDL_SetTextureColorMod(tex, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(tex, color.a);
        canvas.Copy(tex, &src, dst, screenDegrees, nullptr);
        return;
    }
    const Look look = art.LookOf(item, ppu);
    if (look.art != item.image) {  // made turned: drawn as it stands
        w = look.w;
        h = look.h;
        screenDegrees = 0;
    }
    const Raster* r = art.Image(look.art, w, h);
    if (!r || !r->texture || r->width <= 0 || r->height <= 0) return;
    // Only the raster's used rectangle is in the texture, and the fill cuts it from the right.
    int right = std::min(r->used.x + r->used.w, static_cast<int>(std::lround(r->width * item.fill)));
    SDL_Rect src{0, 0, right - r->used.x, r->used.h};
    if (src.w <= 0) return;
    float sx = w / static_cast<float>(r->width), sy = h / static_cast<float>(r->height);
    SDL_FRect dst{c.x - w * 0.5f + static_cast<float>(r->used.x) * sx,
                  c.y - h * 0.5f + static_cast<float>(r->used.y) * sy, static_cast<float>(src.w) * sx,
                  static_cast<float>(src.h) * sy};
    // An opaque raster at full alpha replaces what is under it, so blending would be wasted work.
    SDL_SetTextureBlendMode(r->texture, r->opaque && color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(r->texture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(r->texture, color.a);
    if (screenDegrees == 0 && AtRasterSize(*r, w, h)) {
        // Drawn at its raster size: whole pixels, one to one, which keeps the art crisp (and is a plain copy).
        dst = {std::round(c.x - static_cast<float>(r->width) * 0.5f) + static_cast<float>(r->used.x),
               std::round(c.y - static_cast<float>(r->height) * 0.5f) + static_cast<float>(r->used.y),
               static_cast<float>(src.w), static_cast<float>(src.h)};
        const bool tinted = color.r != 255 || color.g != 255 || color.b != 255 || color.a != 255;
        CopyAround(*r, src, dst, hidden, tinted);
        return;
    }
    // The pivot is counted from the corner of `dst`: for a centre at x 200, a width of 100 and a
    // used part starting at 10 (unscaled), `dst.x` is 160 and the pivot 40. Without it the copy
    // would turn about the middle of the cut piece.
    SDL_FPoint pivot{c.x - dst.x, c.y - dst.y};  // turns about the whole sprite's centre, as before the cut
    canvas.Copy(r->texture, &src, dst, screenDegrees, &pivot);
}

}  // namespace engine
