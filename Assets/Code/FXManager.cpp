/*
 * Plays the board's visual effects as routines that run beside the game and hold nothing up. A
 * turn reaches it in two steps: PlayChain stores the number of the pass, then PlayCollapseFX plays
 * a burst for each group and starts its rising points, which take their size and colour from that
 * stored number. The points are worked out from the difference between the current score and the
 * one last shown, so the score must be updated before the burst is requested. Start builds the
 * pool of burst emitters that PlayCollapseFX takes from.
 */
#include "Assets/Code/FXManager.h"

#include <algorithm>
#include <cmath>

#include "Assets/Code/CharacterAnimation.h"
#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/LocalizedStrings.h"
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
    // The pool holds copies placed under the same parent as the original; the original itself is
    // not added.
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
        // The world position is kept while the parent changes, so the star does not jump when it
        // is attached to the tile.
        star.SetParent(&tile, true);  // it follows the crop while it moves
        // One random factor scales the whole world position: a star at x 200 lands between 190 and
        // 210, and one near the origin barely moves.
        star.SetPosition(star.Position() * random.Range(0.95f, 1.05f));
        ParticleStar->Play();
    }
}

engine::Routine FXManager::DeleyReposition() {
    co_await engine::WaitForSeconds(1);
    addedMovesFX->playOnAwake = false;
    addedMovesFX->GetObject().SetParent(GManager->UI->MovePanel, true);
    // Reparenting kept the world position, so the local position is cleared to bring the effect to
    // the panel's origin.
    addedMovesFX->GetObject().SetLocalPosition({0, 0, 0});
}

void FXManager::PlayLineHighlight(engine::Vec3 position) {
    if (lineHighlight->ActiveSelf()) return;  // placed once, in the first frame of the drag
    engine::Vec3 centre = GManager->Container->WorldCenter();
    // A vertical drag takes its x from the touched position and its y from the board's centre; a
    // horizontal drag does the reverse and turns the highlight by 90 degrees.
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
    // The front emitter goes to the back and the new front is returned, so with five in the pool a
    // burst is cut short only by the fifth request after it.
    std::rotate(collapseFXPool.begin(), collapseFXPool.begin() + 1, collapseFXPool.end());
    return collapseFXPool.front();
}

void FXManager::PlayCollapseFX(engine::Vec3 position) {
    engine::ParticleEmitter* fx = GetCollapseFX();
    if (!fx) return;
    // The emitter may still be playing an earlier burst, so it is stopped before it is moved and
    // started again.
    fx->Stop(true);
    fx->GetObject().SetPosition(position + particleOffset);
    fx->Play(true);
    // The group's points: what the score gained since the last group (a new round starts again from 0).
    const int score = GManager && GManager->LManager ? GManager->LManager->score : 0;
    // If 120 was shown last and the score is now 150, "+30" rises. If the score has dropped to 20,
    // counting restarts from 0 and "+20" rises. An unchanged score shows nothing.
    if (score < shownScore_) shownScore_ = 0;
    if (score > shownScore_) StartRoutine(RisePoints(position, score - shownScore_));
    shownScore_ = score;
}

namespace {
constexpr float kSwell = 1.35f;  // how much a later pass's points swell as they land
}  // namespace

// Passes 1 to 4 give 48, 64, 80 and 96; later passes stay at 96.
float FXManager::PointsSize(int pass) { return 48.0f + 16.0f * static_cast<float>(std::clamp(pass, 1, 4) - 1); }

engine::Color FXManager::PointsColor(int pass) {
    // Cream, then gold, then a hot orange: the eye reads the heat before the number.
    if (pass <= 1) return engine::Color::Hex(0xfff4d6);
    if (pass == 2) return engine::Color::Hex(0xffd23f);
    return engine::Color::Hex(0xff7a2f);
}

engine::Routine FXManager::RisePoints(engine::Vec3 at, int points) {
    engine::Object* parent = collapseFX->GetObject().Parent();
    // Offsets below are in the parent's units, and this scale turns them into world distances,
    // because the points are placed by world position.
    const float unit = parent ? parent->LossyScale().y : 1.0f;
    // From above the crop, never over it (its swell included): the crop is growing there.
    const int pass = chain_;
    // The pass was copied above because chain_ can change while these points are still rising. For
    // pass 2 the offset is 66 + 32 * 1.35, or 109.2 units.
    const float above = (66 + PointsSize(pass) * 0.5f * kSwell) * unit;
    engine::Object* o = GetScene().CreateObject("Points", parent);
    o->SetPosition({at.x, at.y + above, at.z - 2});
    // Bright letters over a dark rim, readable on the soil and on every crop.
    engine::TextRenderer* layers[2] = {};
    // Layer 0 is the dark rim, shifted 3 right and 3 down; layer 1 is the coloured text, one step
    // nearer in z and one higher in order, so it is drawn over the rim.
    for (int i = 0; i < 2; ++i) {
        engine::Object* layer = GetScene().CreateObject(i ? "Text" : "Rim", o);
        layer->SetLocalPosition({i ? 0.0f : 3.0f, i ? 0.0f : -3.0f, i ? -1.0f : 0.0f});
        auto* t = layers[i] = layer->AddComponent<engine::TextRenderer>();
        t->text = "+" + std::to_string(points);
        t->fontSize = PointsSize(pass);
        t->bold = true;
        t->color = i ? PointsColor(pass) : engine::Color::Hex(0x4a2c17);
        t->order = 17 + i;  // over the collapse burst
    }
    auto& clock = GetEngine().Clock();
    const engine::Micros start = clock.Now(), length = engine::SecondsToMicros(0.8);
    const float rise = 90 * unit;
    while (clock.Now() - start < length) {
        const float t = static_cast<float>(clock.Now() - start) / static_cast<float>(length);
        // The rise slows towards its end: at half time the text has already covered three quarters
        // of the way.
        o->SetPosition({at.x, at.y + above + rise * (1 - (1 - t) * (1 - t)), at.z - 2});
        // A later pass's points land with a swell.
        const float swell = pass > 1 && t < 0.2f ? 1 + (kSwell - 1) * std::sin(t / 0.2f * 3.14159265f) : 1.0f;
        o->SetLocalScale({swell, swell, 1});
        // Opaque for the first 60 percent of the time, then a straight fade: at t 0.8 the alpha is
        // 0.5.
        for (auto* layer : layers) layer->color.a = t < 0.6f ? 1.0f : 1 - (t - 0.6f) / 0.4f;
        co_await engine::WaitForNextFrame();
    }
    // The layers are children of this object and go with it, so their pointers must not be used
    // after this.
    GetScene().Destroy(o);
}

// Must be called before the bursts of its pass, since RisePoints reads chain_ when it starts. Pass
// 1 stores the number and returns, with no call and no cheer.
void FXManager::PlayChain(int pass) {
    chain_ = std::max(pass, 1);
    if (chain_ < 2 || !chainCallout || !chainLabel) return;
    if (const LocalizedStrings* texts = LocalizedStrings::Instance(GetScene()))
        chainLabel->text = texts->GetFormatString("Chain", {std::to_string(chain_)});
    chainLabel->color = PointsColor(chain_);
    // The earlier call has to be stopped, or it would hide the callout at its own end while the
    // new one is still showing.
    StopRoutine(callout_);
    callout_ = StartRoutine(CallChain());
    if (GManager && GManager->CharAnimation) GManager->CharAnimation->Cheer(chain_ - 1);
}

engine::Routine FXManager::CallChain() {
    auto& clock = GetEngine().Clock();
    const engine::Micros start = clock.Now(), length = engine::SecondsToMicros(0.7);
    chainCallout->SetActive(true);
    while (clock.Now() - start < length) {
        const float t = static_cast<float>(clock.Now() - start) / static_cast<float>(length);
        // Slams in big and settles, then fades.
        const float grow = 1.0f + 0.05f * static_cast<float>(std::min(chain_, 4) - 2);
        // The scale falls from 1.2 to 1 in the first 15 percent of the time, multiplied by 1 for
        // pass 2, 1.05 for pass 3 and 1.1 from pass 4 on.
        const float s = (t < 0.15f ? 1.2f - 0.2f * t / 0.15f : 1.0f) * grow;
        chainCallout->SetLocalScale({s, s, 1});
        chainLabel->color.a = t < 0.7f ? 1.0f : 1 - (t - 0.7f) / 0.3f;
        co_await engine::WaitForNextFrame();
    }
    chainCallout->SetActive(false);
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
