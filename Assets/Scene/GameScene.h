#pragma once
// Builds the game's one scene into an engine.
namespace engine {
class Engine;
}

namespace haymaw {
// The game's name where the engine needs one (data folder, store file, web requests) and its window's title.
inline constexpr const char* kAppName = "haymaw";
inline constexpr const char* kWindowTitle = "Haymaw";

void BuildGameScene(engine::Engine& engine);
}
