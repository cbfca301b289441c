// Turned copies drawn by hand on the software renderer look like SDL's own, turned the same way.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/backends/sdl/SdlTurn.h"

namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

SurfacePtr Surface(int w, int h) {
    return {SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888), &SDL_FreeSurface};
}
uint32_t& At(SDL_Surface* s, int x, int y) { return static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x]; }

// Four coloured quarters (so a turn the wrong way or a mirror shows), inside a soft transparent rim.
SurfacePtr Art(int w, int h) {
    SurfacePtr art = Surface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool left = x < w / 2, up = y < h / 3;
            uint32_t rgb = up ? (left ? 0xD03020u : 0x30B040u) : (left ? 0x2050E0u : 0xF0E040u);
            const int rim = std::min({x, y, w - 1 - x, h - 1 - y});
            const uint32_t alpha = rim == 0 ? 0 : rim == 1 ? 128 : 255;
            At(art.get(), x, y) = alpha << 24 | rgb;
        }
    return art;
}

struct Drawn {
    SurfacePtr sdl{nullptr, &SDL_FreeSurface};
    SurfacePtr ours{nullptr, &SDL_FreeSurface};
};

// The art drawn into `dst` turned by `degrees` about `pivot` over a grey ground: once by SDL's software
// renderer, once by hand and blended with a plain copy, as the platform does.
Drawn Draw(const SDL_Rect& src, const SDL_FRect& dst, double degrees, SDL_FPoint pivot, SDL_Rect limit) {
    const int size = 200;
    SurfacePtr art = Art(96, 72);
    Drawn out;
    for (int way = 0; way < 2; ++way) {
        SurfacePtr target = Surface(size, size);
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target.get());
        EXPECT_NE(renderer, nullptr) << SDL_GetError();
        if (!renderer) return out;
        SDL_SetRenderDrawColor(renderer, 120, 120, 120, 255);
        SDL_RenderClear(renderer);
        SDL_RenderSetClipRect(renderer, &limit);
        SDL_Texture* tex =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, art->w, art->h);
        SDL_UpdateTexture(tex, nullptr, art->pixels, art->pitch);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        if (way == 0) {
            SDL_RenderCopyExF(renderer, tex, &src, &dst, degrees, &pivot, SDL_FLIP_NONE);
        } else {
            const SDL_Rect box = engine::TurnedBox(dst, degrees, pivot, limit);
            SurfacePtr turned = Surface(std::max(box.w, 1), std::max(box.h, 1));
            engine::DrawTurned(static_cast<const uint32_t*>(art->pixels), art->pitch / 4, src, dst, degrees, pivot, box,
                               static_cast<uint32_t*>(turned->pixels), turned->pitch / 4);
            SDL_Texture* scratch = SDL_CreateTextureFromSurface(renderer, turned.get());
            SDL_SetTextureBlendMode(scratch, SDL_BLENDMODE_BLEND);
            const SDL_Rect part{0, 0, box.w, box.h};
            if (box.w > 0) SDL_RenderCopy(renderer, scratch, &part, &box);
            SDL_DestroyTexture(scratch);
        }
        SDL_RenderPresent(renderer);
        SDL_DestroyTexture(tex);
        SDL_DestroyRenderer(renderer);
        (way == 0 ? out.sdl : out.ours) = std::move(target);
    }
    return out;
}

struct Difference {
    double mean = 0;      // per channel, over the whole target
    double farShare = 0;  // share of pixels off by more than a quarter in some channel
};
Difference Compare(SDL_Surface* a, SDL_Surface* b) {
    Difference d;
    long far = 0;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x) {
            const uint32_t p = At(a, x, y), q = At(b, x, y);
            int most = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int e = std::abs(static_cast<int>(p >> shift & 0xFF) - static_cast<int>(q >> shift & 0xFF));
                d.mean += e;
                most = std::max(most, e);
            }
            if (most > 64) ++far;
        }
    d.mean /= 3.0 * a->w * a->h;
    d.farShare = static_cast<double>(far) / (a->w * a->h);
    return d;
}

}  // namespace

TEST(TurnTest, ATurnedCopyByHandLooksLikeSdlsOwn) {
    const SDL_Rect whole{0, 0, 96, 72}, all{0, 0, 200, 200};
    struct Case {
        const char* what;
        SDL_Rect src;
        SDL_FRect dst;
        double degrees;
        SDL_FPoint pivot;
        SDL_Rect limit;
    };
    const Case cases[] = {
        {"a crop's wiggle, a little squashed", whole, {50, 60, 100, 69}, 7, {50, 34.5f}, all},
        {"the other way, stretched", whole, {50, 60, 92, 75}, -7, {46, 37.5f}, all},
        {"a steep turn about a corner", whole, {60, 40, 96, 72}, 33, {0, 0}, all},
        {"upside down, shrunk", whole, {70, 70, 64, 48}, 180, {32, 24}, all},
        {"part of the source", {10, 8, 60, 50}, {40, 50, 120, 100}, -20, {60, 50}, all},
        {"cut by the clip", whole, {50, 60, 100, 69}, 12, {50, 34.5f}, {70, 0, 60, 200}},
        {"reaching past the target", whole, {140, 150, 96, 72}, 25, {48, 36}, all},
    };
    for (const Case& c : cases) {
        Drawn drawn = Draw(c.src, c.dst, c.degrees, c.pivot, c.limit);
        ASSERT_TRUE(drawn.sdl && drawn.ours) << c.what;
        const Difference d = Compare(drawn.sdl.get(), drawn.ours.get());
        // Only the edges may differ (SDL scales and turns in two steps), and only there by much.
        EXPECT_LT(d.mean, 2.5) << c.what;
        EXPECT_LT(d.farShare, 0.01) << c.what;
    }
    // The measure sees a wrong turn: the same copy turned the other way is far off.
    Drawn right = Draw(whole, {50, 60, 100, 69}, 30, {50, 34.5f}, all);
    Drawn wrong = Draw(whole, {50, 60, 100, 69}, -30, {50, 34.5f}, all);
    EXPECT_GT(Compare(right.sdl.get(), wrong.ours.get()).farShare, 0.05);
}

TEST(TurnTest, TheBoxOfATurnedCopyIsCutToTheTarget) {
    const SDL_Rect all{0, 0, 200, 100};
    // A 40 x 20 copy turned a quarter about its middle stands 20 x 40 over the same middle.
    SDL_Rect box = engine::TurnedBox({80, 40, 40, 20}, 90, {20, 10}, all);
    EXPECT_EQ(box.x, 90);
    EXPECT_EQ(box.y, 30);
    EXPECT_EQ(box.w, 20);
    EXPECT_EQ(box.h, 40);
    box = engine::TurnedBox({180, 80, 40, 40}, 45, {20, 20}, all);
    EXPECT_EQ(box.x + box.w, 200);
    EXPECT_EQ(box.y + box.h, 100);
    box = engine::TurnedBox({300, 10, 40, 40}, 10, {20, 20}, all);
    EXPECT_EQ(box.w, 0) << "wholly outside: nothing to draw";
    box = engine::TurnedBox({1e9f, 10, 40, 40}, 10, {20, 20}, all);
    EXPECT_EQ(box.w, 0) << "far away: no overflow";
}
