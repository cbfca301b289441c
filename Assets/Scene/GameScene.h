#pragma once
// Builds the game's one scene into an engine.
#include <memory>

namespace engine {
class Engine;
class Scene;
}  // namespace engine
namespace services {
struct SimulatedAdLook;
}

namespace haymaw {
// The game's name where the engine needs one: in files (data folder, store file) and as a title (window, web
// requests).
inline constexpr const char* kAppName = "haymaw";
inline constexpr const char* kAppTitle = "Haymaw";

void BuildGameScene(engine::Engine& engine);
// The same scene built a part at a time: a page builds a few parts a frame, so that its loader keeps moving.
// Nothing may step the engine until the scene is whole.
class GameSceneSteps {
public:
    explicit GameSceneSteps(engine::Engine& engine);
    GameSceneSteps(const GameSceneSteps&) = delete;
    GameSceneSteps& operator=(const GameSceneSteps&) = delete;
    ~GameSceneSteps();
    // Builds the next part; false once the scene is whole.
    bool Next();

private:
    struct Build;
    std::unique_ptr<Build> build_;
};
// The simulated video's texts for a video starting now in `scene`, in the language of the moment: its countdown
// names what the video pays, and promises nothing when it pays nothing.
services::SimulatedAdLook VideoAdLook(engine::Scene& scene);
}  // namespace haymaw
