#pragma once
// The engine: one scene and the services around it, stepped one frame at a time in a fixed order:
//   1 input, 2 start steps, 3 per-frame steps, 4 routines whose wait ended, 5 tweens, 6 draw,
//   7 end-of-frame routines, 8 deferred destruction, 9 game clock += frame time x time scale.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/Clock.h"
#include "engine/Input.h"
#include "engine/Random.h"

namespace engine {

// Kept out of this header, which nearly every file includes, so that changing one of them rebuilds only the
// files that use it.
class AudioDevice;
class Camera;
class JobRunner;
class KeyValueStore;
class Platform;
class Resources;
class Scene;
class WebService;

struct EngineOptions {
    std::string resourceFolder;
    std::string dataFolder;           // empty: DataFolder::DefaultPath(appName)
    std::optional<uint64_t> seed;     // none: a different game every run
    bool persistent = true;           // false keeps the store in memory (tests that do not care)
    bool offline = false;             // the internet counts as unreachable and no web request is sent
    // The game's name, which the engine does not know: `appName` names the default data folder and heads the
    // store file; `appTitle`, when given, is the user agent of web requests.
    std::string appName;
    std::string appTitle;
};

class Engine {
public:
    Engine(Platform& platform, EngineOptions options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    GameClock& Clock() { return clock_; }
    const GameClock& Clock() const { return clock_; }
    Input& GetInput() { return input_; }
    const Input& GetInput() const { return input_; }
    Random& GetRandom() { return random_; }
    Resources& GetResources() { return *resources_; }
    const Resources& GetResources() const { return *resources_; }
    KeyValueStore& Store() { return *store_; }
    JobRunner& Jobs() { return *jobs_; }
    WebService& Web() { return *web_; }
    AudioDevice& Audio();
    Platform& GetPlatform() { return platform_; }
    Scene& GetScene() { return *scene_; }
    const std::string& DataFolderPath() const { return dataFolder_; }

    // The active camera of lowest depth, or null.
    Camera* MainCamera() const;
    // One whole frame.
    void Step();
    // Asks the back end's loop to end after this frame.
    void Quit() { input_.RequestQuit(); }

private:
    Platform& platform_;
    GameClock clock_;
    Input input_;
    Random random_;
    std::unique_ptr<Resources> resources_;
    std::string dataFolder_;
    std::unique_ptr<KeyValueStore> store_;
    std::unique_ptr<JobRunner> jobs_;
    std::unique_ptr<WebService> web_;
    std::unique_ptr<Scene> scene_;  // last: goes first, while everything it uses still exists
};

}  // namespace engine
