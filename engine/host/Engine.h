#pragma once
// The engine: one scene and the services around it, advanced in game steps of exactly 1/60 s, each in a fixed
// order:
//   1 input, 2 start steps, 3 per-frame steps, 4 routines whose wait ended, 5 tweens, 6 draw,
//   7 end-of-frame routines, 8 deferred destruction, 9 game clock += 1/60 s x time scale.
// A display frame runs as many steps as the time since the last one holds (none on a display faster than 60 Hz
// when the frame comes early, several after a slow one, at most kMaxStepsPerFrame; one each for frames of about
// 1/60 s, however unevenly they are measured), and draws the latest state once: the game plays the same at any
// refresh rate.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/core/Runtime.h"
#include "engine/core/Weak.h"
#include "engine/time/Clock.h"
#include "engine/ui/Input.h"

namespace engine {

// Kept out of this header, which nearly every file includes, so that changing one of them rebuilds only the
// files that use it.
class AudioDevice;
class Camera;
struct DrawItem;
class JobRunner;
class KeyValueStore;
class Platform;
class Resources;
class Scene;
class WebService;

struct EngineOptions {
    std::string resourceFolder;
    std::string dataFolder;        // empty: DataFolder::DefaultPath(appName)
    std::optional<uint64_t> seed;  // none: a different game every run
    bool persistent = true;        // false keeps the store in memory (tests that do not care)
    bool offline = false;          // the internet counts as unreachable and no web request is sent
    // The game's name, which the engine does not know: `appName` names the default data folder and heads the
    // store file; `appTitle`, when given, is the user agent of web requests.
    std::string appName;
    std::string appTitle;
};

class Engine final : public Runtime {
public:
    Engine(Platform& platform, EngineOptions options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    GameClock& Clock() override { return clock_; }
    const GameClock& Clock() const { return clock_; }
    Input& GetInput() override { return input_; }
    Vec2 ScreenSize() const override { return input_.ScreenSize(); }
    const Input& GetInput() const { return input_; }
    Random& GetRandom() { return random_; }
    Resources& GetResources() override { return *resources_; }
    const Resources& GetResources() const { return *resources_; }
    KeyValueStore& Store() { return *store_; }
    JobRunner& Jobs() { return *jobs_; }
    WebService& Web() { return *web_; }
    AudioDevice& Audio() override;
    Platform& GetPlatform() { return platform_; }
    Scene& GetScene() { return *scene_; }
    // The seed the random generator started from (the one given, or the one drawn for this run).
    uint64_t Seed() const { return seed_; }
    // Game time goes `speed` times as fast as the display's (a replay watched faster); 1 is normal.
    void SetSpeed(int speed) { speed_ = speed < 1 ? 1 : speed; }
    const std::string& DataFolderPath() const { return dataFolder_; }

    // The active camera of lowest depth, or null.
    Camera* MainCamera() const override;
    // One display frame: its game steps, then one drawing.
    void Step();
    // Watches the input of every game step after it was fed (a recording).
    void SetStepInputWatch(std::function<void(const Input&)> watch) { stepWatch_ = std::move(watch); }
    // Supplies the input of every game step in place of the back end's (a replay); the back end is still asked
    // every frame, for the window's own events.
    void SetStepInputSource(std::function<void(Input&)> source) { stepSource_ = std::move(source); }
    // The back end asked to quit (its window was closed) while a source supplied the input.
    bool BackEndQuit() const { return backEndQuit_; }

    static constexpr int kMaxStepsPerFrame = 5;
    // Asks the back end's loop to end after this frame.
    void Quit() { input_.RequestQuit(); }

private:
    void GameStep(bool firstOfFrame, bool draw);
    void Draw();

    Platform& platform_;
    std::function<void(const Input&)> stepWatch_;
    std::function<void(Input&)> stepSource_;
    bool backEndQuit_ = false;
    uint64_t seed_ = 0;
    int speed_ = 1;
    Micros realTime_ = 0;   // display time since launch, as the back end measured its frames
    Micros lastFrame_ = 0;  // the last frame's share of it
    uint64_t stepsRun_ = 0;
    uint64_t stepsDropped_ = 0;  // steps a stall would have asked for beyond the cap: skipped, never run late
    GameClock clock_;
    Input input_;
    Random random_;
    std::unique_ptr<Resources> resources_;
    std::string dataFolder_;
    std::unique_ptr<KeyValueStore> store_;
    std::unique_ptr<JobRunner> jobs_;
    std::unique_ptr<WebService> web_;
    std::unique_ptr<std::vector<DrawItem>> drawList_;  // kept from frame to frame, so its storage is reused
    std::unique_ptr<std::vector<DrawItem>> waiting_;   // what the scene holds but does not show (see Draw)
    uint64_t draws_ = 0;
    void AddCamera(Camera& camera) override;
    std::vector<Weak<Camera>> cameras_;  // every camera that woke; gone ones answer null
    std::unique_ptr<Scene> scene_;       // last: goes first, while everything it uses still exists
};

}  // namespace engine
