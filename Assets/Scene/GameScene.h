#pragma once
// Builds the game's one scene into an engine.
namespace engine {
class Engine;
}

namespace haymaw {
// The game's name where the engine needs one: in files (data folder, store file) and as a title (window, web
// requests).
inline constexpr const char* kAppName = "haymaw";
inline constexpr const char* kAppTitle = "Haymaw";

void BuildGameScene(engine::Engine& engine);
}  // namespace haymaw
