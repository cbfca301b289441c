#include "Assets/Code/FXManager.h"

#include "Assets/Code/GameManager.h"
#include "Assets/Code/SoundManager.h"
#include "engine/Scene.h"

namespace Assets::Code {

namespace {
engine::Weak<FXManager> gInstance;
}

FXManager* FXManager::Instance() { return engine::Scene::FindCached(gInstance); }

void FXManager::Start() {
    GManager = GameManager::Instance();
    lineHighlight->SetActive(false);
}

void FXManager::PlayLineHighlight(engine::Vec3 position) {
    if (lineHighlight->ActiveSelf()) return;  // placed once, in the first frame of the drag
    engine::Vec3 centre = GManager->Container->WorldCenter();
    if (GManager->direction == Directions::vertical) {
        lineHighlight->SetRotation(0);
        lineHighlight->SetPosition({position.x, centre.y, position.z});
    } else if (GManager->direction == Directions::horizontal) {
        lineHighlight->SetRotation(90);
        lineHighlight->SetPosition({centre.x, position.y, position.z});
    }
    lineHighlight->SetActive(true);
}

void FXManager::StopLineHighlight() { lineHighlight->SetActive(false); }

void FXManager::PlayCollapseFX(engine::Vec3 position) { (void)position; }

void FXManager::PlayAddedMovesFX() { StartRoutine(PlaySoundDeley()); }

engine::Routine FXManager::PlaySoundDeley() {
    co_await engine::WaitForEndOfFrame();
    GManager->SManager->PlaySound(Clips::addMoves);
}

}  // namespace Assets::Code
