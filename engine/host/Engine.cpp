#include "engine/host/Engine.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/host/Platform.h"
#include "engine/io/Files.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Resources.h"
#include "engine/render/Camera.h"
#include "engine/render/Rendering.h"
#include "engine/time/Jobs.h"
#include "engine/time/Routine.h"
#include "engine/time/Tween.h"
#include "engine/web/WebRequest.h"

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
      seed_(options.seed ? *options.seed : FreshSeed()),
      random_(seed_),
      resources_(std::make_unique<Resources>(options.resourceFolder)),
      dataFolder_(options.dataFolder.empty() ? DataFolder::DefaultPath(options.appName) : options.dataFolder),
      jobs_(std::make_unique<JobRunner>()),
      web_(std::make_unique<WebService>(*jobs_, clock_, options.offline, options.appTitle)),
      drawList_(std::make_unique<std::vector<DrawItem>>()),
      waiting_(std::make_unique<std::vector<DrawItem>>()) {
    std::string storePath;
    if (options.persistent) {
        if (Files::CreateDirectories(dataFolder_))
            storePath = dataFolder_ + "/store.txt";
        else
            Log::Error("The data folder " + dataFolder_ + " cannot be used; nothing will be kept after this run");
    }
    store_ = std::make_unique<KeyValueStore>(storePath, KeyValueStore::HeaderFor(options.appName));
    input_.SetScreenSize(platform.ScreenSize());  // known before the first frame, for the scene's creation steps
    input_.SetSafeInsets(platform.SafeInsets());
    scene_ = std::make_unique<Scene>(*this, *this);
}

Engine::~Engine() {
    scene_.reset();
    // Nobody is left to read the answers: a stalled transfer must not hold the exit up for its full time limit.
    web_->AbortAll();
    jobs_->WaitAll();
}

AudioDevice& Engine::Audio() { return platform_.Audio(); }

void Engine::AddCamera(Camera& camera) {
    std::erase_if(cameras_, [](const Weak<Camera>& c) { return !c; });
    cameras_.emplace_back(&camera);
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
    // Step n (from 1) is due once n - 1 sixtieths of a second have passed; the extra microsecond absorbs the
    // rounding of frames that were measured in whole microseconds.
    const uint64_t due = 1 + static_cast<uint64_t>((realTime_ + 1) * 60 / 1000000) - stepsDropped_;
    // A frame runs as many steps as the last frame's length holds, rounded, while that keeps the game no more than
    // one step beyond the steps due: frames of about 1/60 s run one step each even when each is measured a little
    // early or late (a display's jitter), where counting the steps due alone would run none in one frame and two
    // in the next whenever frames end near a step's boundary. Only a display steadily faster or slower than
    // 60 Hz reaches an edge of that margin now and then, and a frame then runs one step fewer or more.
    const uint64_t natural = static_cast<uint64_t>((lastFrame_ * 60 + 500000) / 1000000);
    const uint64_t target = std::max(stepsRun_, std::clamp(stepsRun_ + natural, due, due + 1));
    uint64_t steps = target - stepsRun_;
    const uint64_t cap = static_cast<uint64_t>(kMaxStepsPerFrame) * static_cast<uint64_t>(speed_);
    if (steps > cap) {
        stepsDropped_ += steps - cap;
        steps = cap;
    }
    // A frame without a step leaves the input where it waits (the back end's queue) for the next step.
    for (uint64_t i = 0; i < steps; ++i) GameStep(i == 0, i + 1 == steps);
    if (steps == 0) Draw();
    platform_.NoteSteps(static_cast<int>(steps));
    lastFrame_ = std::max<Micros>(0, platform_.EndFrame(clock_.TargetFrameRate())) * speed_;
    realTime_ += lastFrame_;
}

void Engine::Draw() {
    // Headless play and the simulator draw nothing: building and sorting a list nobody reads would cost most of
    // their time.
    if (!platform_.WantsDrawList()) {
        drawList_->clear();
        platform_.Render(*drawList_, MainCamera());
        return;
    }
    // Once a second, what is hidden now (a panel not yet opened, the highlight of a drag) is offered to the back
    // end, so that its art can be made ahead of need instead of in the frame that first shows it.
    if (draws_++ % 60 == 1) {  // not in the first frame: that one has art of its own to make
        BuildWaitingList(*scene_, *waiting_);
        platform_.Prepare(*waiting_, MainCamera());
    }
    BuildDrawList(*scene_, *drawList_);
    platform_.Render(*drawList_, MainCamera());
}

void Engine::GameStep(bool firstOfFrame, bool draw) {
    // Events are applied at the first step of their frame; the later steps see the pointer held where it is, so
    // a line still follows the finger at its pace in game time.
    input_.BeginFrame();
    if (stepSource_) {
        if (firstOfFrame) {
            Input window;
            window.SetScreenSize(input_.ScreenSize());
            platform_.PollInput(window);
            backEndQuit_ = backEndQuit_ || window.QuitRequested();
        }
        stepSource_(input_);
    } else if (firstOfFrame) {
        platform_.PollInput(input_);
    }
    if (firstOfFrame) input_.SetSafeInsets(platform_.SafeInsets());
    if (stepWatch_) stepWatch_(input_);
    scene_->RunStarts();
    scene_->RunUpdates();
    web_->ReleaseFinished();
    scene_->Routines().ResumeTimed();
    scene_->Tweens().Advance();
    // The scene's first step sets it up: what waits for the end of that frame (screens that start hidden once
    // every start step has run) is done before the first picture, which would otherwise show them for a frame.
    const bool settingUp = stepsRun_ == 0;
    if (draw && !settingUp) Draw();
    scene_->Routines().ResumeEndOfFrame();
    if (draw && settingUp) Draw();
    scene_->FlushDestroyed();
    Files::PersistChanges();
    // Step n ends at round-down(n / 60 s): every step is 1/60 s and no error builds up.
    ++stepsRun_;
    clock_.Advance(static_cast<Micros>(stepsRun_ * 1000000 / 60) - static_cast<Micros>((stepsRun_ - 1) * 1000000 / 60));
}

}  // namespace engine
