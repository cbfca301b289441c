/*
 * Draws a turned copy by locking the art's texture, sampling it with DrawTurned into a scratch
 * texture and copying that straight to the target. The scratch is shared by all copies and kept
 * between frames until Trim finds it idle.
 */
#include "engine/backends/sdl/SdlTurned.h"

#include <algorithm>

#include "engine/backends/sdl/SdlTurn.h"

namespace engine {

SdlTurned::~SdlTurned() {
    if (turnScratch) SDL_DestroyTexture(turnScratch);
}

bool SdlTurned::Copy(SDL_Renderer* renderer, SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst,
                     double degrees, const SDL_FPoint* pivot, const SDL_Rect& clipNow, uint64_t frame) {
    // Only a streaming ARGB texture can be locked and read as DrawTurned expects; for others
    // nothing is drawn and the caller is told so.
    Uint32 format = 0;
    int access = 0, tw = 0, th = 0;
    if (SDL_QueryTexture(tex, &format, &access, &tw, &th) != 0 || access != SDL_TEXTUREACCESS_STREAMING ||
        format != SDL_PIXELFORMAT_ARGB8888)
        return false;
    const SDL_Rect rect = src ? *src : SDL_Rect{0, 0, tw, th};
    const SDL_FPoint p = pivot ? *pivot : SDL_FPoint{dst.w * 0.5f, dst.h * 0.5f};
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    const SDL_Rect box = TurnedBox(dst, degrees, p, clipNow.w > 0 ? clipNow : SDL_Rect{0, 0, ow, oh});
    if (box.w <= 0 || box.h <= 0) return true;  // none of it shows
    // The scratch only grows: after boxes of 300 x 100 and 200 x 400 it is 300 x 400, so changing
    // angles seldom make a new one.
    if (box.w > scratchW || box.h > scratchH) {
        if (turnScratch) SDL_DestroyTexture(turnScratch);
        scratchW = std::max(box.w, scratchW);
        scratchH = std::max(box.h, scratchH);
        turnScratch =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, scratchW, scratchH);
        if (!turnScratch) {
            // Zero sizes make the next call try again.
            scratchW = scratchH = 0;
            return false;
        }
        // Always blended, even for opaque art (copied unblended when straight): turned, it has clear corners.
        SDL_SetTextureBlendMode(turnScratch, SDL_BLENDMODE_BLEND);
    }
    scratchUsed = frame;
    void* from = nullptr;
    void* to = nullptr;
    int fromPitch = 0, toPitch = 0;
    const SDL_Rect part{0, 0, box.w, box.h};
    if (SDL_LockTexture(tex, nullptr, &from, &fromPitch) != 0) return false;
    // (Locking the scratch first draws what was queued with it.)
    if (SDL_LockTexture(turnScratch, &part, &to, &toPitch) != 0) {
        SDL_UnlockTexture(tex);
        return false;
    }
    // SDL gives pitches in bytes, DrawTurned counts four-byte pixels.
    DrawTurned(static_cast<const uint32_t*>(from), fromPitch / 4, rect, dst, degrees, p, box,
               static_cast<uint32_t*>(to), toPitch / 4);
    SDL_UnlockTexture(turnScratch);
    SDL_UnlockTexture(tex);
    // The sampled texels carry no tint, so the art's colour and alpha are handed to the scratch
    // for this copy.
    Uint8 r = 255, g = 255, b = 255, a = 255;
    SDL_GetTextureColorMod(tex, &r, &g, &b);
    SDL_GetTextureAlphaMod(tex, &a);
    SDL_SetTextureColorMod(turnScratch, r, g, b);
    SDL_SetTextureAlphaMod(turnScratch, a);
    SDL_RenderCopy(renderer, turnScratch, &part, &box);
    return true;
}

void SdlTurned::Trim(uint64_t frame, uint64_t maxAge) {
    if (turnScratch && scratchUsed + maxAge < frame) {
        SDL_DestroyTexture(turnScratch);
        turnScratch = nullptr;
        // Zeroed with the texture, or Copy would take the missing scratch for one large enough.
        scratchW = scratchH = 0;
    }
}

}  // namespace engine
