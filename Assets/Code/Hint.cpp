#include "Assets/Code/Hint.h"

#include <cmath>
#include <cstdlib>

#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/LocalizeComponent.h"
#include "Assets/Code/States/ShuffleState.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "Assets/Code/Tutorial.h"
#include "Assets/Code/UIManager.h"
#include "engine/core/Log.h"
#include "engine/host/Engine.h"
#include "engine/io/KeyValueStore.h"
#include "engine/time/Tweener.h"
#include "engine/ui/Physics.h"

namespace Assets::Code {

namespace {
bool TutorialRunning(const Tutorial& t) {
    return t.tutorialSteps == TutorialSteps::first || t.tutorialSteps == TutorialSteps::second;
}
}  // namespace

bool Hint::HintsOn() const { return GetEngine().Store().GetInt(HintsOffKey, 0) == 0; }

void Hint::HintsButton() {
    auto& store = GetEngine().Store();
    store.SetInt(HintsOffKey, HintsOn() ? 1 : 0);
    if (!store.Save()) engine::Log::Error("The hints switch could not be saved");
    ShowCaption();
}

void Hint::ShowCaption() {
    const char* key = HintsOn() ? "HintsOn" : "HintsOff";
    // Through the label's localizer, so that the caption keeps its state when the texts are filled in again.
    if (auto* localize = hintsLabel->GetObject().GetComponent<LocalizeComponent>()) {
        localize->Key = key;
        localize->Localize();
    }
}

void Hint::Start() {
    hintsButton->onClick.Add([this] { HintsButton(); });
    ShowCaption();
    idleSince_ = GetEngine().Clock().Now();
}

bool Hint::Allowed() const {
    const UIManager& ui = *GManager->UI;
    auto* shuffle = dynamic_cast<States::ShuffleState*>(GManager->CurState);
    const auto* collider =
        GManager->tiles[0][0] ? GManager->tiles[0][0]->GetObject().GetComponent<engine::BoxCollider>() : nullptr;
    return HintsOn() && shuffle && shuffle->HasStarted() && !shuffle->selectedTile &&
           !TutorialRunning(*GManager->tutorial) && collider && collider->Enabled() &&  // the board takes touches
           !ui.PausePopUp->ActiveSelf() && !ui.gameOverPopUp->ActiveSelf() &&
           // An advertisement stops the game's time, or covers it.
           GetEngine().Clock().TimeScale() > 0 && !GetEngine().GetInput().Covered();
}

void Hint::Update() {
    const engine::Micros now = GetEngine().Clock().Now();
    const engine::Input& input = GetEngine().GetInput();
    if (GManager->CurState != watchedState_.Get()) {  // a new turn: the wait starts again
        watchedState_ = GManager->CurState;
        idleSince_ = now;
    }
    if (input.PointerPressed() || input.PointerHeld() || !Allowed()) {
        if (shown_) Hide();
        idleSince_ = now;
        return;
    }
    if (shown_) {
        const double t = engine::MicrosToSeconds(now - shownAt_);
        PlaceLine(WiggleAmplitude * static_cast<float>(std::sin(2 * 3.14159265358979 * t / WigglePeriod)));
        return;
    }
    if (now - idleSince_ < engine::SecondsToMicros(IdleSeconds)) return;
    Rules::Board board;
    for (int x = 0; x < GameManager::FieldSize; ++x)
        for (int y = 0; y < GameManager::FieldSize; ++y) board[{x, y}] = GManager->tiles[x][y]->Value();
    if (auto best = Rules::BestDrag(board, GManager->LManager->GetConfig<int>("ScorePerTile")))
        Show(best->drag);
    else
        idleSince_ = now;  // nothing scores: look again in a while
}

void Hint::Show(const Rules::Drag& drag) {
    shown_ = drag;
    shownAt_ = GetEngine().Clock().Now();
    const bool row = drag.direction == Directions::horizontal;
    const float sign = drag.cells > 0 ? 1.0f : -1.0f;
    // The arrow sweeps, over the middle of the line, as many cells as the line is to be pulled and the same way:
    // a player who copies it pulls the whole drag that scores, never a part of it.
    engine::Object* arrow = GManager->UI->ArrowPopUp;
    const auto cells = Rules::LineCells(drag.direction, drag.line);
    const engine::Vec3 middle = GManager->tiles[cells[2].x][cells[2].y]->GetObject().Position();
    const int cellPixels = GManager->Container->width / GameManager::FieldSize;  // whole pixels, as laid out
    const float cell = static_cast<float>(cellPixels) * GManager->Container->GetObject().LossyScale().x;  // world units
    const engine::Vec3 step = (row ? engine::Vec3{1, 0, 0} : engine::Vec3{0, 1, 0}) * (cell * sign);
    if (auto* sweep = arrow->GetComponent<engine::PositionTweener>()) {
        const engine::Object* parent = arrow->Parent();
        const float z = arrow->LocalPosition().z;
        auto local = [&](engine::Vec3 world) {
            engine::Vec3 p = parent ? parent->InverseTransformPoint(world) : world;
            return engine::Vec3{p.x, p.y, z};
        };
        const engine::Vec3 half = step * (0.5f * static_cast<float>(std::abs(drag.cells)));
        sweep->from = local(middle - half);
        sweep->to = local(middle + half);
        sweep->ResetToBeginning();  // from its start, wherever a lesson left it
    }
    // The art points down at 0 degrees.
    arrow->SetLocalRotation(row ? (sign > 0 ? 90.0f : -90.0f) : (sign > 0 ? 180.0f : 0.0f));
    arrow->SetActive(true);
}

void Hint::Hide() {
    PlaceLine(0);
    shown_.reset();
    // The tutorial may have the arrow now (a lesson began while the hint showed): it keeps it.
    if (!TutorialRunning(*GManager->tutorial)) GManager->UI->ArrowPopUp->SetActive(false);
}

void Hint::PlaceLine(float offset) {
    const bool row = shown_->direction == Directions::horizontal;
    const engine::Vec3 axis = row ? engine::Vec3{1, 0, 0} : engine::Vec3{0, 1, 0};
    for (Rules::Cell c : Rules::LineCells(shown_->direction, shown_->line)) {
        Tiles::GameTile* t = GManager->tiles[c.x][c.y];
        t->GetObject().SetLocalPosition(GManager->GetPosition(static_cast<float>(t->X()), static_cast<float>(t->Y())) +
                                        axis * offset);
    }
}

}  // namespace Assets::Code
