#include "Assets/Code/UIManager.h"

#include <cmath>

#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/LocalizedStrings.h"
#include "Assets/Code/States/GameOverState.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "engine/Engine.h"
#include "engine/Physics.h"

namespace Assets::Code {

void UIManager::Start() {
    GManager = GameManager::Instance();
    LManager = GManager->LManager;
    localizedStrings = LocalizedStrings::Instance();
    StartRoutine(InitializePoUpsDeley());
}

engine::Routine UIManager::InitializePoUpsDeley() {
    co_await engine::WaitForEndOfFrame();
    gameOverPopUp->SetActive(false);
    getMoves->SetActive(false);
}

void UIManager::Update() {
    // Until the menus exist, a tap on the game-over popup starts the next round.
    if (gameOverPopUp->ActiveSelf() && GetEngine().GetInput().PointerPressed() &&
        GetObject().GetComponent<States::GameOverState>()) {
        gameOverPopUp->SetActive(false);
        LManager->ReloadGame();
    }
}

void UIManager::Moves(int value) { movesLabel->text = std::to_string(value); }

void UIManager::ScoreLabel(int value) {
    float progress = LManager->GetLevelProgres();
    scoreFilledBar->fill = std::isfinite(progress) ? progress : 0.0f;
    levelLabel->text = localizedStrings->GetString("Level") + std::to_string(LManager->CurrentLevel);
    scoreLabel->text = std::to_string(value);
    finishScoreLabel->text = std::to_string(value);
}

void UIManager::ShowGameOverPopUp() {
    for (int x = 0; x < GameManager::FieldSize; ++x)
        for (int y = 0; y < GameManager::FieldSize; ++y) GManager->tiles[x][y]->GetObject().SetActive(false);
    finishBestScoreLabel->text = std::to_string(LManager->BestScore());
    gameOverPopUp->SetActive(true);
}

void UIManager::ChangeFieldActivity(bool isActive) {
    for (auto& column : GManager->tiles)
        for (Tiles::GameTile* tile : column)
            if (tile)
                if (auto* collider = tile->GetObject().GetComponent<engine::BoxCollider>()) collider->SetEnabled(isActive);
}

}  // namespace Assets::Code
