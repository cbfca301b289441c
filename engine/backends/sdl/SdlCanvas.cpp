/*
 * Draws textures, filled rectangles and quads, either straight through SDL's renderer or, when
 * that renderer is the software one, into a list that is replayed at the end of the frame only
 * where it differs from the last frame's. BeginFrame picks the mode and empties the list, the
 * drawing calls fill it, FinishFrame compares and replays it, and Present shows the result, so
 * they must come in that order. The clip the caller asked for (clipNow) is stored with each kept
 * operation, while clipSet follows what the renderer was given during replay. The draw log is
 * written as calls arrive in both modes, but pixels are counted when something is really drawn.
 */
#include "engine/backends/sdl/SdlCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/backends/sdl/SdlCapture.h"
#include "engine/backends/sdl/SdlTurned.h"
#include "engine/backends/sdl/SdlWindow.h"

namespace engine {

namespace {

// The part of r inside the clip, in pixels; a clip of width 0 stands for no clip at all. For
// example, a 20 x 20 rectangle at (10, 10) under a clip of 20 x 20 at (0, 0) leaves 10 x 10 = 100.
// Rectangles that miss the clip give 0, not a negative area.
double AreaIn(const SDL_FRect& r, const SDL_Rect& clip) {
    float x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
    if (clip.w > 0) {
        x0 = std::max(x0, static_cast<float>(clip.x));
        y0 = std::max(y0, static_cast<float>(clip.y));
        x1 = std::min(x1, static_cast<float>(clip.x + clip.w));
        y1 = std::min(y1, static_cast<float>(clip.y + clip.h));
    }
    return x1 > x0 && y1 > y0 ? static_cast<double>(x1 - x0) * (y1 - y0) : 0.0;
}

// Turned, a copy stays within the circle about its pivot through its farthest corner.
SDL_FRect CopyBox(const SDL_FRect& dst, double degrees, const SDL_FPoint* pivot) {
    if (degrees == 0) return dst;
    // Without a pivot SDL turns about the centre. A 30 x 40 copy then has its pivot at (15, 20)
    // and a reach of 25, so its box is 50 x 50 at any angle.
    const SDL_FPoint p0 = pivot ? *pivot : SDL_FPoint{dst.w * 0.5f, dst.h * 0.5f};
    const float reach = std::hypot(std::max(p0.x, dst.w - p0.x), std::max(p0.y, dst.h - p0.y));
    return {dst.x + p0.x - reach, dst.y + p0.y - reach, 2 * reach, 2 * reach};
}

}  // namespace

double SdlCanvas::Area(const SDL_FRect& r) const { return AreaIn(r, clipNow); }

void SdlCanvas::Copy(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, double degrees,
                     const SDL_FPoint* pivot) {
    // The box is never smaller than the turned copy, so a copy dropped here cannot have had a
    // visible corner. A dropped copy is not logged either.
    double area = Area(CopyBox(dst, degrees, pivot));
    if (area <= 0) return;  // nothing of it would show (text laid out off screen, for one)
    if (deferred) {
        DrawOp op;
        op.kind = DrawOp::Kind::Copy;
        op.texture = tex;
        // The tint, alpha and blend mode belong to the texture, and a later copy of the same
        // texture may change them before the replay, so their values are taken now.
        SDL_GetTextureColorMod(tex, &op.color.r, &op.color.g, &op.color.b);
        SDL_GetTextureAlphaMod(tex, &op.color.a);
        SDL_GetTextureBlendMode(tex, &op.blend);
        op.hasSrc = src != nullptr;
        if (src) {
            op.src = *src;
        } else {
            // The whole texture's size is recorded, but hasSrc stays false, so Replay still passes
            // SDL a null source.
            SDL_QueryTexture(tex, nullptr, nullptr, &op.src.w, &op.src.h);
        }
        op.dst = dst;
        op.degrees = degrees;
        op.hasPivot = pivot != nullptr;
        if (pivot) op.pivot = *pivot;
        Keep(op);
    } else {
        // Only a turned copy on the software renderer is offered to `turned`; when it declines by
        // returning false, SDL draws the copy instead.
        if (degrees == 0 || !window.softwareRenderer ||
            !turned.Copy(window.renderer, tex, src, dst, degrees, pivot, clipNow, frame))
            SDL_RenderCopyExF(window.renderer, tex, src, &dst, degrees, pivot, SDL_FLIP_NONE);
        // The box about a turned copy is larger than the picture, so the count is capped at the
        // picture's own size: the 30 x 40 copy counts at most 1200 pixels, not the 2500 of its
        // box.
        capture.pixels += degrees == 0 ? area : std::min(area, static_cast<double>(dst.w) * dst.h);
    }
    if (!capture.drawLog) return;
    Uint8 r = 255, g = 255, b = 255, a = 255;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_GetTextureColorMod(tex, &r, &g, &b);
    SDL_GetTextureAlphaMod(tex, &a);
    SDL_GetTextureBlendMode(tex, &blend);
    int tw = 0, th = 0;
    SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
    SDL_Rect s = src ? *src : SDL_Rect{0, 0, tw, th};
    SDL_FPoint p = pivot ? *pivot : SDL_FPoint{dst.w * 0.5f, dst.h * 0.5f};
    std::fprintf(capture.drawLog, "C %d %d %d %d %d %.2f %.2f %.2f %.2f %.3f %.2f %.2f %u %u %u %u %d\n",
                 capture.TextureId(tex), s.x, s.y, s.w, s.h, dst.x, dst.y, dst.w, dst.h, degrees, p.x, p.y, r, g, b, a,
                 static_cast<int>(blend));
}

void SdlCanvas::Fill(const SDL_FRect& rect, SDL_Color c) {
    if (deferred) {
        DrawOp op;
        op.kind = DrawOp::Kind::Fill;
        op.color = c;
        // The blend mode is the renderer's at the time of the call; Replay sets it again, since
        // other operations will have changed it by then.
        SDL_GetRenderDrawBlendMode(window.renderer, &op.blend);
        op.dst = rect;
        Keep(op);
    } else {
        SDL_SetRenderDrawColor(window.renderer, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(window.renderer, &rect);
        capture.pixels += Area(rect);
    }
    if (capture.drawLog)
        std::fprintf(capture.drawLog, "F %.2f %.2f %.2f %.2f %u %u %u %u\n", rect.x, rect.y, rect.w, rect.h, c.r, c.g,
                     c.b, c.a);
}

void SdlCanvas::Quad(const SDL_Vertex (&v)[4]) {
    // The cross product of the edges from corner 0 to corners 1 and 3, which is exact for a
    // parallelogram.
    const double area =
        std::fabs((v[1].position.x - v[0].position.x) * (v[3].position.y - v[0].position.y) -
                  (v[1].position.y - v[0].position.y) * (v[3].position.x - v[0].position.x));  // unclipped
    if (deferred) {
        DrawOp op;
        op.kind = DrawOp::Kind::Quad;
        SDL_GetRenderDrawBlendMode(window.renderer, &op.blend);
        std::copy(std::begin(v), std::end(v), std::begin(op.quad));
        op.color = v[0].color;
        Keep(op);
    } else {
        // Two triangles that share the diagonal from corner 0 to corner 2, so the corners must be
        // given in order around the quad.
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(window.renderer, nullptr, v, 4, idx, 6);
        capture.pixels += area;
    }
    if (!capture.drawLog) return;
    std::fprintf(capture.drawLog, "Q");
    for (const SDL_Vertex& x : v) std::fprintf(capture.drawLog, " %.2f %.2f", x.position.x, x.position.y);
    std::fprintf(capture.drawLog, " %u %u %u %u\n", v[0].color.r, v[0].color.g, v[0].color.b, v[0].color.a);
}

void SdlCanvas::Clip(const SDL_Rect* rect) {
    // While operations are being kept the renderer's clip is left alone: Keep stores clipNow with
    // each one and Replay applies it.
    if (!deferred) SDL_RenderSetClipRect(window.renderer, rect);
    clipNow = rect ? *rect : SDL_Rect{0, 0, 0, 0};
    if (!capture.drawLog) return;
    if (rect)
        std::fprintf(capture.drawLog, "K %d %d %d %d\n", rect->x, rect->y, rect->w, rect->h);
    else
        std::fprintf(capture.drawLog, "K -\n");
}

void SdlCanvas::BeginFrame() {
    // The accelerated renderers keep nothing of the last frame once it is shown: each frame is drawn whole.
    deferred = window.softwareRenderer;
    finished = false;
    ops.clear();
    // Needed before the first Keep, which works out each operation's box from this size.
    if (deferred) SDL_GetRendererOutputSize(window.renderer, &outW, &outH);
}

void SdlCanvas::Keep(DrawOp& op) {
    op.clip = clipNow;
    op.box = BoxOf(op, outW, outH);
    ops.push_back(op);
}

// Skips the SDL call when the clip is the one already set, which holds only while nothing else
// changes the renderer's clip during a replay.
void SdlCanvas::SetClip(const SDL_Rect& clip) {
    if (clip.x == clipSet.x && clip.y == clipSet.y && clip.w == clipSet.w && clip.h == clipSet.h) return;
    clipSet = clip;
    SDL_RenderSetClipRect(window.renderer, clip.w > 0 ? &clip : nullptr);
}

// Draws one kept operation, within `limit` when there is one. The operation's own clip still
// holds: a clip of 100 x 100 at (0, 0) and a limit of 50 x 50 at (80, 80) leave 20 x 20 at (80,
// 80). If the two do not meet, nothing is drawn and no state changes.
void SdlCanvas::Replay(const DrawOp& op, const SDL_Rect* limit) {
    SDL_Rect clip = op.clip;
    if (limit) {
        if (clip.w <= 0) {
            clip = *limit;
        } else if (!SDL_IntersectRect(&op.clip, limit, &clip)) {
            return;
        }
    }
    SetClip(clip);
    SDL_Renderer* renderer = window.renderer;
    switch (op.kind) {
        case DrawOp::Kind::Fill:
            SDL_SetRenderDrawBlendMode(renderer, op.blend);
            SDL_SetRenderDrawColor(renderer, op.color.r, op.color.g, op.color.b, op.color.a);
            SDL_RenderFillRectF(renderer, &op.dst);
            capture.pixels += AreaIn(op.dst, clip);
            break;
        case DrawOp::Kind::Quad: {
            const int idx[6] = {0, 1, 2, 0, 2, 3};
            SDL_SetRenderDrawBlendMode(renderer, op.blend);
            SDL_RenderGeometry(renderer, nullptr, op.quad, 4, idx, 6);
            capture.pixels += AreaIn({static_cast<float>(op.box.x), static_cast<float>(op.box.y),
                                      static_cast<float>(op.box.w), static_cast<float>(op.box.h)},
                                     clip);
            break;
        }
        case DrawOp::Kind::Copy: {
            SDL_SetTextureBlendMode(op.texture, op.blend);
            SDL_SetTextureColorMod(op.texture, op.color.r, op.color.g, op.color.b);
            SDL_SetTextureAlphaMod(op.texture, op.color.a);
            const SDL_Rect* src = op.hasSrc ? &op.src : nullptr;
            const SDL_FPoint* pivot = op.hasPivot ? &op.pivot : nullptr;
            if (op.degrees == 0 || !turned.Copy(renderer, op.texture, src, op.dst, op.degrees, pivot, clip, frame))
                SDL_RenderCopyExF(renderer, op.texture, src, &op.dst, op.degrees, pivot, SDL_FLIP_NONE);
            const double area = AreaIn(CopyBox(op.dst, op.degrees, pivot), clip);
            capture.pixels += op.degrees == 0 ? area : std::min(area, static_cast<double>(op.dst.w) * op.dst.h);
            break;
        }
    }
}

void SdlCanvas::FinishFrame() {
    finished = true;
    if (!deferred) {
        shown = Shown::Whole;
        return;
    }
    // After a change of size the last frame's operations are no basis for a comparison. Both
    // requests for a full redraw are used up by this frame.
    bool whole = redrawWhole || window.redrawAll || outW != lastW || outH != lastH;
    redrawWhole = window.redrawAll = false;
    std::vector<SDL_Rect>& rects = damage;
    rects.clear();
    if (!whole) {
        Damage(
            lastOps, ops, [this](SDL_Texture* t) { return capture.gone.count(t) != 0; }, 8, rects);
        // Plain sum of the rectangles; in a window of 1000 x 1000, more than 600,000 pixels of
        // damage means a full redraw.
        double area = 0;
        for (const SDL_Rect& r : rects) area += static_cast<double>(r.w) * r.h;
        // Most of the window: drawn in one pass, and shown in one.
        whole = area > 0.6 * static_cast<double>(outW) * outH;
    }
    // No real clip equals this, so the first SetClip always reaches the renderer, whose clip was
    // reset outside SetClip at the end of the last replay.
    clipSet = {-1, -1, -1, -1};
    redrawn.clear();
    if (whole) {
        for (const DrawOp& op : ops)
            if (op.box.w > 0) Replay(op, nullptr);
        redrawn.push_back({0, 0, outW, outH});
        shown = Shown::Whole;
        redrawnPixels += static_cast<double>(outW) * outH;
    } else if (rects.empty()) {
        shown = Shown::Nothing;
        ++unchanged;
    } else {
        ++inPart;
        // Within each rectangle the operations run in the order they were kept, unchanged ones
        // too, because whatever lies under or over a change has to be painted again with it.
        for (const SDL_Rect& r : rects)
            for (const DrawOp& op : ops)
                if (op.box.w > 0 && SDL_HasIntersection(&op.box, &r)) Replay(op, &r);
        redrawn = rects;
        shown = Shown::Parts;
        for (const SDL_Rect& r : rects) redrawnPixels += static_cast<double>(r.w) * r.h;
        // Must come before the swap below, as it replays `ops`.
        if (checkRedraw) CheckRedraw();
    }
    SDL_RenderSetClipRect(window.renderer, nullptr);
    clipNow = {0, 0, 0, 0};
    lastW = outW;
    lastH = outH;
    // This frame becomes the one the next is compared with.
    std::swap(lastOps, ops);
    ops.clear();
    capture.gone.clear();
}

// Tests the partial redraw: reads the pixels back, replays the whole frame over them, reads again
// and counts the pixels that differ.
void SdlCanvas::CheckRedraw() {
    std::vector<Uint32> part(static_cast<size_t>(outW) * outH), whole(part.size());
    SDL_RenderSetClipRect(window.renderer, nullptr);
    if (SDL_RenderReadPixels(window.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, part.data(), outW * 4) != 0) return;
    clipSet = {-1, -1, -1, -1};
    // The extra replay is kept out of the pixel count.
    const double pixels = capture.pixels;
    for (const DrawOp& op : ops)
        if (op.box.w > 0) Replay(op, nullptr);
    capture.pixels = pixels;
    SDL_RenderSetClipRect(window.renderer, nullptr);
    if (SDL_RenderReadPixels(window.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, whole.data(), outW * 4) != 0) return;
    ++checkedFrames;
    uint64_t differ = 0;
    for (size_t i = 0; i < part.size(); ++i) differ += part[i] != whole[i];
    if (differ == 0) return;
    // Keeps the pixel count of the first differing frame only, while every such frame is counted.
    if (differingFrames++ == 0) differingPixels = differ;
    std::fprintf(stderr, "Frame %llu drawn in part differs from it drawn whole in %llu pixels\n",
                 static_cast<unsigned long long>(frame), static_cast<unsigned long long>(differ));
    // What is shown is the frame drawn whole.
    redrawn = {{0, 0, outW, outH}};
    shown = Shown::Whole;
}

void SdlCanvas::Present() {
    if (!deferred || !finished || shown == Shown::Whole) {
        SDL_RenderPresent(window.renderer);
        ++presents;
        return;
    }
    if (shown == Shown::Nothing) return;  // the window shows this frame already
    // SDL may still hold queued drawing commands, and updating the window's surface does not run
    // them as SDL_RenderPresent would. If the update fails, the frame is presented the usual way.
    SDL_RenderFlush(window.renderer);
    if (SDL_UpdateWindowSurfaceRects(window.window, redrawn.data(), static_cast<int>(redrawn.size())) != 0)
        SDL_RenderPresent(window.renderer);
    ++presents;
}

}  // namespace engine
