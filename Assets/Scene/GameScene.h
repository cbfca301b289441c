#pragma once
// Builds the game's one scene into an engine.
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
// The simulated video's texts for a video starting now in `scene`, in the language of the moment: its countdown
// names what the video pays, and promises nothing when it pays nothing.
services::SimulatedAdLook VideoAdLook(engine::Scene& scene);
}  // namespace haymaw
