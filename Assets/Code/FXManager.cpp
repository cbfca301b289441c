#include "Assets/Code/FXManager.h"

#include <algorithm>

#include "Assets/Code/GameManager.h"
#include "Assets/Code/SoundManager.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "Assets/Code/UIManager.h"
#include "engine/Engine.h"

namespace Assets::Code {

FXManager* FXManager::Instance(const engine::Scene& scene) { return scene.FindCached<FXManager>(); }

void FXManager::Start() {
    GManager = GameManager::Instance(GetScene());
    StartRoutine(PlayParticleStar());
    lineHighlight->SetActive(false);
    StartRoutine(DeleyReposition());
    for (int i = 0; i < collapseFXPoolSize; ++i) {
        engine::Object* copy = GetScene().Duplicate(collapseFX->GetObject(), collapseFX->GetObject().Parent());
        if (auto* emitter = copy ? copy->GetComponent<engine::ParticleEmitter>() : nullptr)
            collapseFXPool.push_back(emitter);
    }
}

engine::Routine FXManager::PlayParticleStar() {
    auto& random = GetEngine().GetRandom();
    while (IsPlayParticleStar) {
        co_await engine::WaitForSeconds(random.Range(5, delayParticleStar));
        const int n = GameManager::FieldSize;
        int a = random.Range(0, n);
        int b = random.Range(0, n);
        engine::Object& tile = GManager->tiles[a][b]->GetObject();
        engine::Object& star = ParticleStar->GetObject();
        star.SetPosition(tile.Position() + particleOffset);
        star.SetParent(&tile, true);  // it follows the crop while it moves
        star.SetPosition(star.Position() * random.Range(0.95f, 1.05f));
        ParticleStar->Play();
    }
}

engine::Routine FXManager::DeleyReposition() {
    co_await engine::WaitForSeconds(1);
    addedMovesFX->playOnAwake = false;
    addedMovesFX->GetObject().SetParent(GManager->UI->MovePanel, true);
    addedMovesFX->GetObject().SetLocalPosition({0, 0, 0});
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

engine::ParticleEmitter* FXManager::GetCollapseFX() {
    if (collapseFXPool.empty()) return nullptr;
    std::rotate(collapseFXPool.begin(), collapseFXPool.begin() + 1, collapseFXPool.end());
    return collapseFXPool.front();
}

void FXManager::PlayCollapseFX(engine::Vec3 position) {
    engine::ParticleEmitter* fx = GetCollapseFX();
    if (!fx) return;
    fx->Stop(true);
    fx->GetObject().SetPosition(position + particleOffset);
    fx->Play(true);
}

void FXManager::PlayAddedMovesFX() {
    addedMovesFX->Play();
    StartRoutine(PlaySoundDeley());
}

engine::Routine FXManager::PlaySoundDeley() {
    co_await engine::WaitForEndOfFrame();
    GManager->SManager->PlaySound(Clips::addMoves);
}

}  // namespace Assets::Code
