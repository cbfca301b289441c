#pragma once
// Guides a first-time player through two scripted moves on a predefined board: only the taught line can be
// grabbed and only along the taught axis, an arrow points at it, three crops pulse and glow brighter as the
// dragged crop nears its target, and a popup explains each step.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Rendering.h"
#include "engine/Routine.h"
#include "engine/Tweener.h"

namespace Assets::Code {

class GameManager;
class LevelsManager;
namespace Tiles {
class GameTile;
}

enum class TutorialSteps : int32_t { first = 0, second = 1, third = 2, end = 3 };

class Tutorial : public engine::Component {
public:
    GameManager* GManager = nullptr;
    LevelsManager* LManager = nullptr;
    static constexpr int firstblockedLine = 3;
    static constexpr int secondlockedLine = 2;
    TutorialSteps tutorialSteps = TutorialSteps::end;
    static constexpr const char* TagUnDraggable = "Untagged";
    static constexpr const char* TagDraggable = "Draggable";
    engine::Vec3 roundGlowEnd;
    engine::Vec3 roundGlowStart;
    engine::Object* targetGlow = nullptr;
    engine::SpriteRenderer* RoundGlow = nullptr;
    std::vector<std::pair<engine::SpriteRenderer*, engine::ScaleTweener*>> RoundGlowsSet;

    void StartTutorial();
    void EndTutorial() { SetTutorialParams(TutorialSteps::third); }
    void SetTutorialParams(TutorialSteps step);

protected:
    void Start() override;
    void Update() override;

private:
    void SetPredefinedField();
    void ChangeTilesTag(const std::string& tag);
    void SetupRoundGlowAmim(Tiles::GameTile* tile);
    void SetupTargetGlow(Tiles::GameTile* tile);
    void SetupBrightRoundGlow(float start, float end, float current);
    void RemoveHighlights();
    engine::Routine MoveArrow(bool horizontal);

    engine::Weak<engine::Object> targetGlowAlive_;
    int startHandler_ = 0;
};

}  // namespace Assets::Code
