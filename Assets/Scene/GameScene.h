#pragma once
// Builds the game's one scene into an engine.
namespace engine {
class Engine;
}

namespace haymaw {
void BuildGameScene(engine::Engine& engine);
}
