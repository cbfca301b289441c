// Google Benchmark figures of the game's own work, for tools/bench.sh: headless play against real time, one
// frame at rest and during a drag on the real SDL back end (offscreen), and the allocations a frame makes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "Assets/Scene/GameScene.h"
#include "apps/haymaw/Playback.h"
#include "engine/backends/headless/HeadlessPlatform.h"
#include "engine/backends/sdl/SdlPlatform.h"
#include "engine/backends/sdl/SdlRaster.h"
#include "engine/backends/sdl/SdlTurn.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/host/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/Rendering.h"

namespace {

std::atomic<long> gAllocations{0};

std::string DataFolder(const char* name) {
    std::string dir = (std::filesystem::temp_directory_path() / ("haymaw-bench-" + std::string(name))).string();
    std::filesystem::remove_all(dir);
    return dir;
}

engine::EngineOptions Options(const char* name) {
    return {HAYMAW_RESOURCE_DIR, DataFolder(name), uint64_t{7}, true, true, haymaw::kAppName, haymaw::kAppTitle};
}

// Game seconds played per second of wall time, headless, in random drags.
void HeadlessPlay(benchmark::State& state) {
    double played = 0;
    for (auto _ : state) {
        engine::HeadlessPlatform platform;
        platform.KeepDrawList(false);
        engine::Engine engine(platform, Options("headless"));
        haymaw::BuildGameScene(engine);
        haymaw::Playback play(engine, platform);
        play.Attach();
        play.EnterGame();
        play.Autoplay(30, 3);
        played += engine.Clock().Seconds();
    }
    state.counters["x_real_time"] = benchmark::Counter(played, benchmark::Counter::kIsRate);
}
BENCHMARK(HeadlessPlay)->Unit(benchmark::kMillisecond)->MinTime(2);

// One frame of the game on the SDL back end, at rest in the game screen or while drags and cascades run.
void SdlFrame(benchmark::State& state) {
    const bool dragging = state.range(0) != 0;
    std::string error;
    engine::SdlOptions sdl;
    sdl.forceOffscreen = true;
    sdl.fixedStep = true;
    auto platform = engine::SdlPlatform::Create(sdl, error);
    if (!platform) {
        state.SkipWithError(error.c_str());
        return;
    }
    engine::Engine engine(*platform, Options("sdl"));
    haymaw::BuildGameScene(engine);
    haymaw::Playback play(engine, *platform);
    play.Attach();
    play.EnterGame();
    play.WaitSeconds(2);  // every raster of the game screen made and uploaded
    long allocations = 0, frames = 0;
    int drag = 0;
    for (auto _ : state) {
        if (dragging && frames % 90 == 0) {
            state.PauseTiming();
            play.Drag(drag % 2 ? Assets::Code::Directions::vertical : Assets::Code::Directions::horizontal, drag % 5,
                      1 + drag % 2);
            ++drag;
            state.ResumeTiming();
        }
        long before = gAllocations.load(std::memory_order_relaxed);
        engine.Step();
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        ++frames;
    }
    state.counters["allocations_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(std::max(1L, frames));
}
BENCHMARK(SdlFrame)->Arg(0)->Arg(1)->ArgName("dragging")->Unit(benchmark::kMicrosecond);

// The first frame that shows a button caption of this many characters on the SDL back end (offscreen, the
// window's default size): the caption is fitted to its box, shrunk and wrapped, with nothing cached.
void LongCaption(benchmark::State& state) {
    std::string error;
    engine::SdlOptions sdl;
    sdl.forceOffscreen = true;
    sdl.fixedStep = true;
    auto platform = engine::SdlPlatform::Create(sdl, error);
    if (!platform) {
        state.SkipWithError(error.c_str());
        return;
    }
    engine::Engine engine(*platform, Options("caption"));
    engine.GetScene().CreateObject("camera")->AddComponent<engine::Camera>();
    auto* caption = engine.GetScene().CreateObject("caption")->AddComponent<engine::TextRenderer>();
    // A wide button's caption: 40 of the 1280 virtual pixels high, in a box of 306 x 76 of them.
    caption->fontSize = 40 * 2.0f / 1280;
    caption->box = {306 * 2.0f / 1280, 76 * 2.0f / 1280};
    caption->bold = true;
    std::string words;
    while (words.size() < static_cast<size_t>(state.range(0))) words += "Tap to continue ";
    words.resize(static_cast<size_t>(state.range(0)));
    char first = 'A';
    for (auto _ : state) {
        words[0] = first = first == 'Z' ? 'A' : static_cast<char>(first + 1);  // a text never laid out before
        caption->text = words;
        engine.Step();
    }
}
BENCHMARK(LongCaption)
    ->Arg(10)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(60000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One wiggling crop at 1440 x 2560 (162 pixels, turned 7 degrees and squashed) onto a software renderer's
// target: SDL's own turned copy (arg 0) against the hand-drawn one through a scratch texture (arg 1).
void TurnedCrop(benchmark::State& state) {
    const std::string art = std::string(HAYMAW_RESOURCE_DIR) + "/Art/Tiles/Tile21.svg";
    engine::RasterPixels p = engine::Rasterise(art, 162, 162);
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 400, 400, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = p.surface && target ? SDL_CreateSoftwareRenderer(target) : nullptr;
    if (!renderer) {
        state.SkipWithError("no software renderer");
        return;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");  // smooth, as the game draws
    SDL_Texture* tex =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, p.surface->w, p.surface->h);
    SDL_UpdateTexture(tex, nullptr, p.surface->pixels, p.surface->pitch);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_Texture* scratch = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 400, 400);
    SDL_SetTextureBlendMode(scratch, SDL_BLENDMODE_BLEND);
    const SDL_FRect dst{100, 100, 168.5f, 157.1f};
    const SDL_FPoint pivot{dst.w / 2, dst.h / 2};
    const SDL_Rect all{0, 0, 400, 400};
    for (auto _ : state) {
        if (state.range(0) == 0) {
            SDL_RenderCopyExF(renderer, tex, nullptr, &dst, 7, &pivot, SDL_FLIP_NONE);
        } else {
            const SDL_Rect box = engine::TurnedBox(dst, 7, pivot, all);
            const SDL_Rect part{0, 0, box.w, box.h};
            void* from = nullptr;
            void* to = nullptr;
            int fromPitch = 0, toPitch = 0;
            SDL_LockTexture(tex, nullptr, &from, &fromPitch);
            SDL_LockTexture(scratch, &part, &to, &toPitch);
            engine::DrawTurned(static_cast<const uint32_t*>(from), fromPitch / 4, {0, 0, p.surface->w, p.surface->h},
                               dst, 7, pivot, box, static_cast<uint32_t*>(to), toPitch / 4);
            SDL_UnlockTexture(scratch);
            SDL_UnlockTexture(tex);
            SDL_RenderCopy(renderer, scratch, &part, &box);
        }
        SDL_RenderFlush(renderer);
    }
    SDL_DestroyTexture(scratch);
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
}
BENCHMARK(TurnedCrop)->Arg(0)->Arg(1)->ArgName("by_hand")->Unit(benchmark::kMicrosecond);

}  // namespace

// Every allocation of the process is counted (the worker threads' too, which do not allocate at rest).
void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
    engine::Log::SetEcho(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
