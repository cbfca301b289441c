#pragma once
// Guides a first-time player through two scripted moves on a predefined board: only the taught line can be
// grabbed and only along the taught axis, an arrow points at it, three crops pulse and glow brighter as the
// dragged crop nears its target, and a popup explains each step.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Assets/Code/Rules/Board.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Rendering.h"
#include "engine/time/Tweener.h"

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
    // Scene: a bar over one line of the board, child of the board; it glows over the taught line while the
    // lesson waits for the drag.
    engine::SpriteRenderer* TaughtLine = nullptr;
    std::vector<std::pair<engine::SpriteRenderer*, engine::ScaleTweener*>> RoundGlowsSet;

    // `keepRound`: a round in progress goes on, as it was, once both lessons are done ("How to play" must not
    // throw a round away). A restart during the lessons starts a new round instead.
    void StartTutorial(bool keepRound = false);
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
    // Lays the taught line's glow over row `y` (horizontal) or column `x`.
    void ShowTaughtLine(bool horizontal, int line);
    void GlowTaughtLine();
    void RemoveHighlights();
    // Where an instruction comes to rest.
    engine::Vec3 PopUpPlace(const engine::Object& popup) const;
    engine::Routine MoveArrow(bool horizontal);
    // The second lesson, once the board waits for its move: the crops it needs, as the first lesson's fresh
    // random crops may have changed them.
    void PrepareSecondLesson();

    struct SavedRound {
        Rules::Board values;
        int score = 0, moves = 0, level = 1;
        bool isAddMoves = false, offerShown = false;
    };
    std::optional<SavedRound> RoundInProgress() const;
    void ResumeRound(const SavedRound& round);

    engine::Weak<engine::Object> targetGlowAlive_;
    int startHandler_ = 0;
    int secondLessonScore_ = -1;  // the score when the board last waited for the second lesson's move
    std::optional<SavedRound> roundAfterLessons_;
};

}  // namespace Assets::Code
