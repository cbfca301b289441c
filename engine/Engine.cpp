#include "engine/Engine.h"

#include <chrono>
#include <random>

#include "engine/Log.h"

namespace engine {

namespace {
uint64_t FreshSeed() {
    std::random_device rd;
    return (static_cast<uint64_t>(rd()) << 32) ^ rd() ^
           static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}
}  // namespace

Engine::Engine(Platform& platform, EngineOptions options)
    : platform_(platform),
      random_(options.seed ? *options.seed : FreshSeed()),
      resources_(options.resourceFolder),
      dataFolder_(options.dataFolder.empty() ? DataFolder::DefaultPath() : options.dataFolder),
      web_(jobs_, clock_, options.offline) {
    std::string storePath;
    if (options.persistent) {
        if (Files::CreateDirectories(dataFolder_))
            storePath = dataFolder_ + "/store.txt";
        else
            Log::Error("The data folder " + dataFolder_ + " cannot be used; nothing will be kept after this run");
    }
    store_ = std::make_unique<KeyValueStore>(storePath);
    input_.SetScreenSize(platform.ScreenSize());  // known before the first frame, for the scene's creation steps
    scene_ = std::make_unique<Scene>(*this);
}

Engine::~Engine() {
    scene_.reset();
    // Nobody is left to read the answers: a stalled transfer must not hold the exit up for its full time limit.
    web_.AbortAll();
    jobs_.WaitAll();
}

Camera* Engine::MainCamera() const {
    // Asked many times a frame: the few cameras that ever woke are looked at, not every component of the scene.
    Camera* best = nullptr;
    for (const Weak<Camera>& w : cameras_) {
        Camera* c = w.Get();
        if (!c || !c->Enabled() || c->IsMarkedForDestroy() || !c->GetObject().ActiveInHierarchy()) continue;
        if (!best || c->depth < best->depth) best = c;
    }
    return best;
}

void Engine::Step() {
    input_.BeginFrame();
    platform_.PollInput(input_);
    scene_->RunStarts();
    scene_->RunUpdates();
    web_.ReleaseFinished();
    scene_->Routines().ResumeTimed();
    scene_->Tweens().Advance();
    if (platform_.WantsDrawList())
        BuildDrawList(*scene_, drawList_);
    else
        drawList_.clear();
    platform_.Render(drawList_, MainCamera());
    scene_->Routines().ResumeEndOfFrame();
    scene_->FlushDestroyed();
    Files::PersistChanges();
    clock_.Advance(platform_.EndFrame(clock_.TargetFrameRate()));
}

}  // namespace engine
