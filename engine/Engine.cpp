/*
 * Builds the services around one scene, runs them frame by frame and takes them down in order.
 * Step passes control from input through the scene's own steps to drawing, and moves the clock
 * only at the end, so everything within a frame sees the same delta time, measured on the frame
 * before.
 */
#include "engine/Engine.h"

#include <chrono>
#include <random>

#include "engine/Audio.h"
#include "engine/Camera.h"
#include "engine/Files.h"
#include "engine/Jobs.h"
#include "engine/KeyValueStore.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Rendering.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/WebRequest.h"

namespace engine {

namespace {
// Mixes the clock into the random device's output, so runs still differ where that device yields a
// fixed sequence.
uint64_t FreshSeed() {
    std::random_device rd;
    return (static_cast<uint64_t>(rd()) << 32) ^ rd() ^
           static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}
}  // namespace

Engine::Engine(Platform& platform, EngineOptions options)
    : platform_(platform),
      random_(options.seed ? *options.seed : FreshSeed()),
      resources_(std::make_unique<Resources>(options.resourceFolder)),
      dataFolder_(options.dataFolder.empty() ? DataFolder::DefaultPath(options.appName) : options.dataFolder),
      jobs_(std::make_unique<JobRunner>()),
      web_(std::make_unique<WebService>(*jobs_, clock_, options.offline, options.appTitle)) {
    // Stays empty when persistence is off or the folder cannot be made, which leaves the store in
    // memory only.
    std::string storePath;
    if (options.persistent) {
        if (Files::CreateDirectories(dataFolder_))
            storePath = dataFolder_ + "/store.txt";
        else
            Log::Error("The data folder " + dataFolder_ + " cannot be used; nothing will be kept after this run");
    }
    store_ = std::make_unique<KeyValueStore>(storePath, "# " + options.appName + " store 1");
    input_.SetScreenSize(platform.ScreenSize());  // known before the first frame, for the scene's creation steps
    scene_ = std::make_unique<Scene>(*this);
}

Engine::~Engine() {
    scene_.reset();
    // Nobody is left to read the answers: a stalled transfer must not hold the exit up for its full time limit.
    web_->AbortAll();
    jobs_->WaitAll();
}

AudioDevice& Engine::Audio() { return platform_.Audio(); }

// The comparison is strict, so among cameras of equal depth the first one found wins.
Camera* Engine::MainCamera() const {
    Camera* best = nullptr;
    for (Camera* c : scene_->FindObjectsOfType<Camera>())
        if (c->Enabled() && (!best || c->depth < best->depth)) best = c;
    return best;
}

void Engine::Step() {
    // Has to come before PollInput: it clears the previous frame's presses, releases and keys, and
    // would wipe new ones if it ran later.
    input_.BeginFrame();
    platform_.PollInput(input_);
    scene_->RunStarts();
    scene_->RunUpdates();
    web_->ReleaseFinished();
    scene_->Routines().ResumeTimed();
    scene_->Tweens().Advance();
    platform_.Render(BuildDrawList(*scene_), MainCamera());
    scene_->Routines().ResumeEndOfFrame();
    // After Render, because draw items point at their objects, and after the end-of-frame
    // routines, so that what they mark for destruction goes in this same frame.
    scene_->FlushDestroyed();
    Files::PersistChanges();
    clock_.Advance(platform_.EndFrame(clock_.TargetFrameRate()));
}

}  // namespace engine
