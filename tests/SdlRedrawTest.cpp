// The software renderer draws again only where a frame differs from the last: a frame that changes nothing
// draws and shows nothing, a moving band is drawn again in its band alone, and what it shows is, pixel for pixel,
// the frame drawn whole.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SdlGameFixture.h"
#include "engine/backends/sdl/SdlCanvas.h"
#include "engine/backends/sdl/SdlCapture.h"
#include "engine/backends/sdl/SdlDamage.h"
#include "engine/backends/sdl/SdlPlatform.h"
#include "engine/backends/sdl/SdlTurned.h"
#include "engine/backends/sdl/SdlWindow.h"

using namespace engine;
using Assets::Code::Directions;

namespace {

constexpr int kW = 200, kH = 300;

DrawOp FillOp(SDL_FRect r) {
    DrawOp op;
    op.kind = DrawOp::Kind::Fill;
    op.dst = r;
    op.color = {250, 220, 90, 200};
    op.box = BoxOf(op, kW, kH);
    return op;
}

// A copy of a 40 x 40 texture, drawn at `w` x `h`.
DrawOp CopyOp(SDL_Texture* tex, SDL_FRect dst) {
    DrawOp op;
    op.kind = DrawOp::Kind::Copy;
    op.texture = tex;
    op.src = {0, 0, 40, 40};
    op.dst = dst;
    op.box = BoxOf(op, kW, kH);
    return op;
}

std::vector<SDL_Rect> Sorted(std::vector<SDL_Rect> rects) {
    std::sort(rects.begin(), rects.end(),
              [](const SDL_Rect& a, const SDL_Rect& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return rects;
}

bool Equal(const std::vector<SDL_Rect>& a, const std::vector<SDL_Rect>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const SDL_Rect& x, const SDL_Rect& y) {
               return x.x == y.x && x.y == y.y && x.w == y.w && x.h == y.h;
           });
}

std::string Text(const std::vector<SDL_Rect>& rects) {
    std::string s;
    for (const SDL_Rect& r : rects)
        s += "{" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," +
             std::to_string(r.h) + "} ";
    return s;
}

}  // namespace

TEST(SdlRedrawTest, DamageIsWhereTheCallsDiffer) {
    auto* a = reinterpret_cast<SDL_Texture*>(0x1000);  // never drawn: only compared
    auto* b = reinterpret_cast<SDL_Texture*>(0x2000);
    const DrawOp ground = FillOp({0, 0, kW, kH});
    const DrawOp tile = CopyOp(a, {20, 20, 40, 40});
    struct Case {
        const char* what;
        std::vector<DrawOp> before, now;
        SDL_Texture* gone;
        std::vector<SDL_Rect> damage;
    };
    DrawOp moved = tile;
    moved.dst.x = 24.5f;
    moved.box = BoxOf(moved, kW, kH);
    DrawOp otherTexture = tile;
    otherTexture.texture = b;
    DrawOp tinted = tile;
    tinted.color.a = 128;
    DrawOp clipped = tile;
    clipped.clip = {0, 0, 30, 30};
    clipped.box = BoxOf(clipped, kW, kH);
    // A picture drawn scaled over the lower half: touched by a change anywhere in it, it is drawn again whole.
    const DrawOp scaled = CopyOp(b, {0, 150, 200, 150});
    DrawOp dot = FillOp({100, 200, 4, 4});
    DrawOp dotMoved = FillOp({110, 200, 4, 4});
    const std::vector<Case> cases = {
        {"the same calls", {ground, tile}, {ground, tile}, nullptr, {}},
        {"a copy moved by 4.5 pixels", {ground, tile}, {ground, moved}, nullptr, {{20, 20, 45, 40}}},
        {"another texture", {ground, tile}, {ground, otherTexture}, nullptr, {{20, 20, 40, 40}}},
        {"another alpha", {ground, tile}, {ground, tinted}, nullptr, {{20, 20, 40, 40}}},
        {"clipped", {ground, tile}, {ground, clipped}, nullptr, {{20, 20, 40, 40}}},
        {"its texture destroyed since", {ground, tile}, {ground, tile}, a, {{20, 20, 40, 40}}},
        {"a call added", {ground}, {ground, tile}, nullptr, {{20, 20, 40, 40}}},
        {"a call left out", {ground, tile}, {ground}, nullptr, {{20, 20, 40, 40}}},
        {"a change under a scaled picture",
         {ground, dot, scaled},
         {ground, dotMoved, scaled},
         nullptr,
         {{0, 149, 200, 151}}},
    };
    for (const Case& c : cases) {
        auto damage = Damage(c.before, c.now, [&](SDL_Texture* t) { return t == c.gone; });
        EXPECT_TRUE(Equal(Sorted(damage), Sorted(c.damage))) << c.what << ": " << Text(damage);
    }
}

TEST(SdlRedrawTest, ManyScatteredChangesAreAFewDisjointRectanglesCoveringThemAll) {
    std::vector<DrawOp> before{FillOp({0, 0, kW, kH})}, now = before;
    for (int i = 0; i < 30; ++i) {
        const float x = static_cast<float>((i * 37) % 190), y = static_cast<float>((i * 53) % 290);
        before.push_back(FillOp({x, y, 6, 6}));
        now.push_back(FillOp({x + 3, y + 1, 6, 6}));
    }
    const auto damage = Damage(before, now, nullptr, 8);
    ASSERT_FALSE(damage.empty());
    EXPECT_LE(damage.size(), 8u);
    for (size_t i = 0; i < damage.size(); ++i)
        for (size_t j = i + 1; j < damage.size(); ++j)
            EXPECT_FALSE(SDL_HasIntersection(&damage[i], &damage[j])) << Text(damage);
    for (const auto* list : {&before, &now})
        for (size_t i = 1; i < list->size(); ++i) {
            const SDL_Rect& box = (*list)[i].box;
            const bool held = std::any_of(damage.begin(), damage.end(), [&](const SDL_Rect& r) {
                SDL_Rect both;
                return SDL_IntersectRect(&r, &box, &both) && both.w == box.w && both.h == box.h;
            });
            EXPECT_TRUE(held) << "call " << i << " is not drawn again whole: " << Text(damage);
        }
}

// The window's canvas itself, frame by frame, on the software renderer of an offscreen window.
TEST(SdlRedrawTest, AFrameThatChangesNothingShowsNothingAndAMovingBandIsDrawnInItsBand) {
    SdlOptions options;
    options.forceOffscreen = true;
    options.width = kW;
    options.height = kH;
    std::string error;
    {
        SdlWindow window(options);
        ASSERT_TRUE(window.StartVideo(error)) << error;
        ASSERT_TRUE(window.Open(error)) << error;
        ASSERT_TRUE(window.softwareRenderer);
        window.Watch();
        SdlCapture capture;
        SdlTurned turned;
        uint64_t frame = 0;
        SdlCanvas canvas(window, capture, turned, frame);
        canvas.checkRedraw = true;
        SDL_Texture* tex =
            SDL_CreateTexture(window.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 40, 40);
        ASSERT_TRUE(tex);
        std::vector<Uint32> pixels(size_t{40} * 40);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x80000000u | static_cast<Uint32>(i * 2654435761u >> 8);
        SDL_UpdateTexture(tex, nullptr, pixels.data(), 40 * 4);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        const SDL_Rect view{0, 10, kW, kH - 20};
        auto draw = [&](float lineY) {
            ++frame;
            canvas.BeginFrame();
            canvas.Fill({0, 0, kW, kH}, {40, 80, 30, 255});
            canvas.Clip(&view);
            canvas.Copy(tex, nullptr, {150, 150, 40, 40}, 0, nullptr);
            canvas.Copy(tex, nullptr, {30, 200, 60, 50}, 0, nullptr);  // scaled
            canvas.Fill({0, lineY, kW, 12}, {250, 220, 90, 200});
            canvas.Clip(nullptr);
            canvas.FinishFrame();
            canvas.Present();
        };
        struct Step {
            const char* what;
            float lineY;
            SdlCanvas::Shown shown;
            std::vector<SDL_Rect> redrawn;  // empty: not looked at
        };
        const std::vector<Step> steps = {
            {"the first frame", 50, SdlCanvas::Shown::Whole, {{0, 0, kW, kH}}},
            {"the same frame", 50, SdlCanvas::Shown::Nothing, {}},
            {"the band moved by 3.5 pixels", 53.5f, SdlCanvas::Shown::Parts, {{0, 50, kW, 16}}},
            {"the band moved far", 100, SdlCanvas::Shown::Parts, {{0, 53, kW, 13}, {0, 100, kW, 12}}},
            // Over the scaled copy, the band's rectangle takes in all of the copy.
            {"the band over the scaled copy", 210, SdlCanvas::Shown::Parts, {{0, 100, kW, 12}, {0, 199, kW, 52}}},
            {"the same again", 210, SdlCanvas::Shown::Nothing, {}},
        };
        uint64_t presents = 0;
        for (const Step& s : steps) {
            draw(s.lineY);
            EXPECT_EQ(canvas.shown, s.shown) << s.what;
            if (s.shown != SdlCanvas::Shown::Nothing) ++presents;
            EXPECT_EQ(canvas.presents, presents) << s.what;
            if (s.shown != SdlCanvas::Shown::Nothing) {
                EXPECT_TRUE(Equal(Sorted(canvas.redrawn), Sorted(s.redrawn))) << s.what << ": " << Text(canvas.redrawn);
            }
        }
        EXPECT_EQ(canvas.checkedFrames, 3u);
        EXPECT_EQ(canvas.differingFrames, 0u) << "pixels unlike the frame drawn whole: " << canvas.differingPixels;

        // A texture destroyed and another made (perhaps at its address) is drawn again where it is drawn.
        capture.Forget(tex);
        draw(210);
        EXPECT_EQ(canvas.shown, SdlCanvas::Shown::Parts);
        EXPECT_TRUE(Equal(Sorted(canvas.redrawn), Sorted({{29, 199, 62, 52}, {150, 150, 40, 40}})))
            << Text(canvas.redrawn);
        // The window was covered and shown again: what it showed may be gone, so all of it is drawn.
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_EXPOSED;
        SDL_PushEvent(&e);
        draw(210);
        EXPECT_EQ(canvas.shown, SdlCanvas::Shown::Whole);
        SDL_DestroyTexture(tex);
    }
    SDL_Quit();
}

// The game itself: its menu, a round at rest and its drags, each frame drawn in part set against it drawn whole.
TEST(SdlRedrawTest, TheGameDrawnInPartIsTheGameDrawnWholeAndAtRestLittleIsDrawn) {
    SdlOptions options;
    options.checkRedraw = true;
    // Art made ahead arrives in the frame after it was asked for, whatever the machine's speed: the counts
    // below are those of one run.
    options.steadyArt = true;
    SdlGame game("redraw", options, 42);
    ASSERT_TRUE(game.platform) << game.error;
    SdlPlatform& platform = *game.platform;
    haymaw::Playback& play = *game.play;
    play.Frames(120);
    const RedrawCounts menu = platform.Redraws();
    EXPECT_GT(menu.unchanged, 100u) << "the menu at rest draws and shows nothing new";
    EXPECT_EQ(menu.shown + menu.unchanged, menu.frames);
    ASSERT_TRUE(play.EnterGame());
    ASSERT_TRUE(play.Quiet());
    play.Frames(240);  // what the game screen makes after it comes in is done
    const RedrawCounts settled = platform.Redraws();
    play.Frames(180);
    const RedrawCounts rest = platform.Redraws();
    const double window = static_cast<double>(options.width) * options.height;
    EXPECT_LT((rest.pixels - settled.pixels) / window / static_cast<double>(rest.frames - settled.frames), 0.35)
        << "at rest, most of the window stays as it is";
    EXPECT_EQ(rest.inPart + rest.unchanged - settled.inPart - settled.unchanged, rest.frames - settled.frames)
        << "no frame at rest is drawn whole";
    ASSERT_TRUE(play.Drag(Directions::horizontal, 2, 1));
    ASSERT_TRUE(play.Drag(Directions::vertical, 1, 2));
    play.Frames(60);  // what the drags set off, to its end
    const RedrawCounts all = platform.Redraws();
    EXPECT_GT(all.checked, 100u) << all.checked;
    EXPECT_EQ(all.unlike, 0u) << "a frame drawn in part is not the frame drawn whole";
}
