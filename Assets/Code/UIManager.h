#pragma once
// The screens and the HUD. For now: the score, level and moves labels, the progress bar, the get-moves offer
// and a game-over popup that starts a new round when tapped; the menus come with the screens.
#include "engine/Component.h"
#include "engine/Rendering.h"

namespace Assets::Code {

class GameManager;
class LevelsManager;
class LocalizedStrings;

class UIManager : public engine::Component {
public:
    engine::TextRenderer* scoreLabel = nullptr;
    engine::TextRenderer* levelLabel = nullptr;
    engine::TextRenderer* finishScoreLabel = nullptr;
    engine::TextRenderer* finishBestScoreLabel = nullptr;
    engine::TextRenderer* movesLabel = nullptr;
    engine::SpriteRenderer* scoreFilledBar = nullptr;
    engine::Object* getMoves = nullptr;
    engine::Object* gameOverPopUp = nullptr;
    engine::Object* MovePanel = nullptr;

    GameManager* GManager = nullptr;
    LevelsManager* LManager = nullptr;
    LocalizedStrings* localizedStrings = nullptr;

    void Moves(int value);
    void ScoreLabel(int value);
    void ShowGameOverPopUp();
    void ChangeFieldActivity(bool isActive);

protected:
    void Start() override;
    void Update() override;

private:
    engine::Routine InitializePoUpsDeley();
};

}  // namespace Assets::Code
