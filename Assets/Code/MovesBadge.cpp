/*
 * Show sets a target and Update climbs to it one move per step, while a fall or a big rise goes
 * through ShowNow at once. Both paths end in Draw, which writes the number and decides the
 * warning. Update also sets the scale: a fading pop comes before the warning beat.
 */
#include "Assets/Code/MovesBadge.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "engine/host/Engine.h"

namespace Assets::Code {

namespace {
const engine::Color kWarnInk = engine::Color::Hex(0xd63a1f);
const engine::Color kWarnPlate = engine::Color(1.0f, 0.72f, 0.62f, 1.0f);
}  // namespace

void MovesBadge::Start() {
    // Both colours are kept before Draw can overwrite them with the warning ones.
    if (Label) labelColor_ = Label->color;
    if (Plate) plateColor_ = Plate->color;
    Draw();
}

int MovesBadge::FewMoves() const {
    const GameManager* gm = GameManager::Instance(GetScene());
    const int offer = gm && gm->LManager ? gm->LManager->GetConfig<int>("minMovesToOffer") : 0;
    // An offer at 5 warns from 7; a missing manager counts as 1 and gives 3.
    return std::max(offer, 1) + 2;
}

void MovesBadge::Show(int moves) {
    target_ = moves;
    // From 10, a rise to 22 counts up and one to 23 jumps.
    if (moves <= shown_ || moves - shown_ > kCountUpAtMost) {
        ShowNow(moves);
        return;
    }
    // A count already running keeps its schedule; only the target moves.
    if (nextStep_ <= 0) nextStep_ = GetEngine().Clock().Now();  // the first move comes in this frame
    Update();
}

void MovesBadge::ShowNow(int moves) {
    target_ = shown_ = moves;
    nextStep_ = 0;
    Draw();
}

void MovesBadge::Update() {
    const int64_t now = GetEngine().Clock().Now();
    if (shown_ < target_ && now >= nextStep_) {
        ++shown_;
        popAt_ = now;
        // Zero marks the count as finished, so the next rise starts at once.
        nextStep_ = shown_ < target_ ? now + engine::SecondsToMicros(kStepSeconds) : 0;
        Draw();
    }
    // A pop for each counted move; a slow beat while few are left.
    float s = 1;
    if (popAt_ >= 0 && now - popAt_ < engine::SecondsToMicros(kStepSeconds)) {
        const float t = static_cast<float>(now - popAt_) / static_cast<float>(engine::SecondsToMicros(kStepSeconds));
        s += 0.22f * (1 - t);
    } else if (warning_) {
        // The phase comes from the clock alone; the scale swings between 0.92 and 1.08.
        const double beat = static_cast<double>(now % engine::SecondsToMicros(0.9)) / 0.9e6;
        s += 0.08f * static_cast<float>(std::sin(beat * 2 * 3.14159265358979));
    }
    const engine::Vec3 was = GetObject().LocalScale();
    if (was.x != s) GetObject().SetLocalScale({s, s, 1});
}

void MovesBadge::Draw() {
    if (!Label) return;
    Label->text = std::to_string(shown_);
    warning_ = shown_ <= FewMoves();
    Label->color = warning_ ? kWarnInk : labelColor_;
    if (Plate) Plate->color = warning_ ? kWarnPlate : plateColor_;
}

}  // namespace Assets::Code
