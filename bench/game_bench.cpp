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
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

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
