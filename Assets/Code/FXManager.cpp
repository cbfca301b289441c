#include "Assets/Code/FXManager.h"

#include <algorithm>

#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/SoundManager.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "Assets/Code/UIManager.h"
#include "engine/host/Engine.h"
#include "engine/render/Rendering.h"
#include "engine/time/Routine.h"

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
    // The group's points: what the score gained since the last group (a new round starts again from 0).
    const int score = GManager && GManager->LManager ? GManager->LManager->score : 0;
    if (score < shownScore_) shownScore_ = 0;
    if (score > shownScore_) StartRoutine(RisePoints(position, score - shownScore_));
    shownScore_ = score;
}

engine::Routine FXManager::RisePoints(engine::Vec3 at, int points) {
    engine::Object* parent = collapseFX->GetObject().Parent();
    engine::Object* o = GetScene().CreateObject("Points", parent);
    o->SetPosition({at.x, at.y, at.z - 2});
    // Cream letters over a dark rim, readable on the soil and on every crop.
    engine::TextRenderer* layers[2] = {};
    for (int i = 0; i < 2; ++i) {
        engine::Object* layer = GetScene().CreateObject(i ? "Text" : "Rim", o);
        layer->SetLocalPosition({i ? 0.0f : 3.0f, i ? 0.0f : -3.0f, i ? -1.0f : 0.0f});
        auto* t = layers[i] = layer->AddComponent<engine::TextRenderer>();
        t->text = "+" + std::to_string(points);
        t->fontSize = 48;
        t->bold = true;
        t->color = i ? engine::Color::Hex(0xfff4d6) : engine::Color::Hex(0x4a2c17);
        t->order = 17 + i;  // over the collapse burst
    }
    auto& clock = GetEngine().Clock();
    const engine::Micros start = clock.Now(), length = engine::SecondsToMicros(0.8);
    const float rise = 90 * (parent ? parent->LossyScale().y : 1.0f);
    while (clock.Now() - start < length) {
        const float t = static_cast<float>(clock.Now() - start) / static_cast<float>(length);
        o->SetPosition({at.x, at.y + rise * (1 - (1 - t) * (1 - t)), at.z - 2});
        for (auto* layer : layers) layer->color.a = t < 0.6f ? 1.0f : 1 - (t - 0.6f) / 0.4f;
        co_await engine::WaitForNextFrame();
    }
    GetScene().Destroy(o);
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
