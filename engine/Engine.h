#pragma once
// The engine: one scene and the services around it, stepped one frame at a time in a fixed order:
//   1 input, 2 start steps, 3 per-frame steps, 4 routines whose wait ended, 5 tweens, 6 draw,
//   7 end-of-frame routines, 8 deferred destruction, 9 game clock += frame time x time scale.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Audio.h"
#include "engine/Camera.h"
#include "engine/Clock.h"
#include "engine/Input.h"
#include "engine/Jobs.h"
#include "engine/KeyValueStore.h"
#include "engine/Platform.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/WebRequest.h"

namespace engine {

struct EngineOptions {
    std::string resourceFolder;
    std::string dataFolder;           // empty: DataFolder::DefaultPath()
    std::optional<uint64_t> seed;     // none: a different game every run
    bool persistent = true;           // false keeps the store in memory (tests that do not care)
    bool offline = false;             // the internet counts as unreachable and no web request is sent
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
    Resources& GetResources() { return resources_; }
    const Resources& GetResources() const { return resources_; }
    KeyValueStore& Store() { return *store_; }
    JobRunner& Jobs() { return jobs_; }
    WebService& Web() { return web_; }
    AudioDevice& Audio() { return platform_.Audio(); }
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
    Resources resources_;
    std::string dataFolder_;
    std::unique_ptr<KeyValueStore> store_;
    JobRunner jobs_;
    WebService web_;
    DrawList drawList_;  // kept from frame to frame, so its storage is reused
    friend class Camera;
    void AddCamera(Camera& camera) {
        std::erase_if(cameras_, [](const Weak<Camera>& c) { return !c; });
        cameras_.emplace_back(&camera);
    }
    std::vector<Weak<Camera>> cameras_;  // every camera that woke; gone ones answer null
    std::unique_ptr<Scene> scene_;  // last: goes first, while everything it uses still exists
};

}  // namespace engine
