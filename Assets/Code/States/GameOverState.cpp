/*
 * Runs the end-of-round steps in order from Start, then leaves the popup to a routine so that the
 * delay holds up no frame.
 */
#include "Assets/Code/States/GameOverState.h"

#include "Assets/Code/FlurryManager.h"
#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/TurnObserver.h"
#include "Assets/Code/UIManager.h"

namespace Assets::Code::States {

void GameOverState::Start() {
    // Must come first: GManager, LManager and flurryManager are null until it has run.
    BaseState::Start();
    GManager->UI->getMoves->GetObject().SetActive(false);
    flurryManager->RoundFinishedEvent(LManager->score);
    flurryManager->SessionsNumber += 1;
    LManager->BestScore(LManager->score);
    if (GManager->observer) GManager->observer->OnRoundEnd(*GManager, LManager->score);
    StartRoutine(WaitReloadLevel());
}

engine::Routine GameOverState::WaitReloadLevel() {
    co_await engine::WaitForSeconds(0.5);
    GManager->UI->ShowGameOverPopUp();
}

}  // namespace Assets::Code::States
