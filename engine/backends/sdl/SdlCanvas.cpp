#include "engine/backends/sdl/SdlCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/backends/sdl/SdlCapture.h"
#include "engine/backends/sdl/SdlTurned.h"
#include "engine/backends/sdl/SdlWindow.h"

namespace engine {

double SdlCanvas::Area(const SDL_FRect& r) const {
    float x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
    if (clipNow.w > 0) {
        x0 = std::max(x0, static_cast<float>(clipNow.x));
        y0 = std::max(y0, static_cast<float>(clipNow.y));
        x1 = std::min(x1, static_cast<float>(clipNow.x + clipNow.w));
        y1 = std::min(y1, static_cast<float>(clipNow.y + clipNow.h));
    }
    return x1 > x0 && y1 > y0 ? static_cast<double>(x1 - x0) * (y1 - y0) : 0.0;
}

void SdlCanvas::Copy(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, double degrees,
                     const SDL_FPoint* pivot) {
    // Turned, it stays within the circle about its pivot through its farthest corner.
    SDL_FPoint p0 = pivot ? *pivot : SDL_FPoint{dst.w * 0.5f, dst.h * 0.5f};
    float reach = degrees == 0 ? 0 : std::hypot(std::max(p0.x, dst.w - p0.x), std::max(p0.y, dst.h - p0.y));
    SDL_FRect box = degrees == 0 ? dst : SDL_FRect{dst.x + p0.x - reach, dst.y + p0.y - reach, 2 * reach, 2 * reach};
    double area = Area(box);
    if (area <= 0) return;  // nothing of it would show (text laid out off screen, for one)
    if (degrees == 0 || !window.softwareRenderer ||
        !turned.Copy(window.renderer, tex, src, dst, degrees, pivot, clipNow, frame))
        SDL_RenderCopyExF(window.renderer, tex, src, &dst, degrees, pivot, SDL_FLIP_NONE);
    capture.pixels += degrees == 0 ? area : std::min(area, static_cast<double>(dst.w) * dst.h);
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
    SDL_SetRenderDrawColor(window.renderer, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectF(window.renderer, &rect);
    capture.pixels += Area(rect);
    if (capture.drawLog)
        std::fprintf(capture.drawLog, "F %.2f %.2f %.2f %.2f %u %u %u %u\n", rect.x, rect.y, rect.w, rect.h, c.r, c.g,
                     c.b, c.a);
}

void SdlCanvas::Quad(const SDL_Vertex (&v)[4]) {
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(window.renderer, nullptr, v, 4, idx, 6);
    capture.pixels +=
        std::fabs((v[1].position.x - v[0].position.x) * (v[3].position.y - v[0].position.y) -
                  (v[1].position.y - v[0].position.y) * (v[3].position.x - v[0].position.x));  // unclipped
    if (!capture.drawLog) return;
    std::fprintf(capture.drawLog, "Q");
    for (const SDL_Vertex& x : v) std::fprintf(capture.drawLog, " %.2f %.2f", x.position.x, x.position.y);
    std::fprintf(capture.drawLog, " %u %u %u %u\n", v[0].color.r, v[0].color.g, v[0].color.b, v[0].color.a);
}

void SdlCanvas::Clip(const SDL_Rect* rect) {
    SDL_RenderSetClipRect(window.renderer, rect);
    clipNow = rect ? *rect : SDL_Rect{0, 0, 0, 0};
    if (!capture.drawLog) return;
    if (rect)
        std::fprintf(capture.drawLog, "K %d %d %d %d\n", rect->x, rect->y, rect->w, rect->h);
    else
        std::fprintf(capture.drawLog, "K -\n");
}

}  // namespace engine
