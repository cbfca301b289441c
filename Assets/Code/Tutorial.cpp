#include "Assets/Code/Tutorial.h"

#include <algorithm>
#include <cmath>

#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/Rules/BoardText.h"
#include "Assets/Code/Rules/Deal.h"
#include "Assets/Code/States/GameOverState.h"
#include "Assets/Code/States/ReviewShuffleState.h"
#include "Assets/Code/States/ShuffleState.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "Assets/Code/TutorialPopUp.h"
#include "Assets/Code/UIManager.h"
#include "engine/core/Log.h"
#include "engine/host/Engine.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Resources.h"
#include "engine/time/Routine.h"

namespace Assets::Code {

void Tutorial::Start() {
    GManager = GameManager::Instance(GetScene());
    LManager = GManager->LManager;
    tutorialSteps = TutorialSteps::end;
    GManager->UI->ArrowPopUp->SetActive(false);
    RoundGlowsSet.clear();
    targetGlow = GetScene().CreateObject("TargetGlow");
    targetGlowAlive_ = targetGlow;
    auto& store = GetEngine().Store();
    if (store.GetInt("IsFirsrGame", 0) != 0) {
        tutorialSteps = TutorialSteps::end;
    } else {
        store.SetInt("IsFirsrGame", 1);
        store.Save();
        startHandler_ = GManager->UI->playBotton->onClick.Add([this] { StartTutorial(); });
    }
    GManager->UI->TutorialFirstPopUp->SetActive(false);
    GManager->UI->TutorialSecondPopUp->SetActive(false);
}

void Tutorial::StartTutorial(bool keepRound) {
    // Lessons replayed before the interrupted round came back: that round is still the one to go back to.
    std::optional<SavedRound> round = roundAfterLessons_;
    if (!round && keepRound) round = RoundInProgress();
    SetTutorialParams(TutorialSteps::first);
    roundAfterLessons_ = round;
    GManager->UI->playBotton->onClick.Remove(startHandler_);
    startHandler_ = 0;
}

void Tutorial::Update() {
    GlowTaughtLine();
    if (tutorialSteps == TutorialSteps::first) {
        SetupBrightRoundGlow(roundGlowStart.x, roundGlowEnd.x, targetGlow->Position().x);
        if (GManager->direction != Directions::horizontal) GManager->direction = Directions::unknown;
        if (LManager->Score() >= 1) SetTutorialParams(TutorialSteps::second);
    } else if (tutorialSteps == TutorialSteps::second) {
        SetupBrightRoundGlow(roundGlowStart.y, roundGlowEnd.y, targetGlow->Position().y);
        if (GManager->direction != Directions::vertical) GManager->direction = Directions::unknown;
        // The lesson is done by the points of its own move. Points of the first move's cascade (its fresh crops
        // are random) may still be coming in when it begins: they count for nothing here.
        if (dynamic_cast<States::ShuffleState*>(GManager->CurState)) {
            if (secondLessonScore_ < 0) PrepareSecondLesson();
            secondLessonScore_ = LManager->Score();
        } else if (secondLessonScore_ >= 0 && LManager->Score() > secondLessonScore_) {
            auto round = roundAfterLessons_;
            SetTutorialParams(TutorialSteps::third);
            roundAfterLessons_ = round;
        }
    } else if (roundAfterLessons_ && dynamic_cast<States::ShuffleState*>(GManager->CurState)) {
        // Both lessons done and the board quiet: back to the round that "How to play" interrupted.
        ResumeRound(*roundAfterLessons_);
        roundAfterLessons_.reset();
    }
}

void Tutorial::SetTutorialParams(TutorialSteps step) {
    UIManager& ui = *GManager->UI;
    auto& tiles = GManager->tiles;
    switch (step) {
        case TutorialSteps::first:
            LManager->ReloadGame();
            SetPredefinedField();
            tutorialSteps = TutorialSteps::first;
            ui.TutorialFirstPopUp->GetComponent<TutorialPopUp>()->ShowPopUp(PopUpPlace(*ui.TutorialFirstPopUp));
            ChangeTilesTag(TagUnDraggable);
            targetGlow = GetScene().CreateObject("TargetGlow");
            targetGlowAlive_ = targetGlow;
            for (int i = 0; i < GameManager::FieldSize; ++i) tiles[i][firstblockedLine]->GetObject().tag = TagDraggable;
            ui.ArrowPopUp->SetActive(true);
            StartRoutine(MoveArrow(false));
            ShowTaughtLine(true, firstblockedLine);
            SetupRoundGlowAmim(tiles[1][3]);
            SetupRoundGlowAmim(tiles[2][2]);
            SetupRoundGlowAmim(tiles[2][4]);
            roundGlowStart = tiles[1][3]->GetObject().Position();
            roundGlowEnd = tiles[2][3]->GetObject().Position();
            SetupTargetGlow(tiles[1][3]);
            break;
        case TutorialSteps::second:
            tutorialSteps = TutorialSteps::second;
            secondLessonScore_ = -1;
            ui.TutorialFirstPopUp->GetComponent<TutorialPopUp>()->Retire();
            ui.TutorialSecondPopUp->GetComponent<TutorialPopUp>()->ShowPopUp(PopUpPlace(*ui.TutorialSecondPopUp));
            ChangeTilesTag(TagUnDraggable);
            for (int i = 0; i < GameManager::FieldSize; ++i) tiles[secondlockedLine][i]->GetObject().tag = TagDraggable;
            StartRoutine(MoveArrow(true));
            ShowTaughtLine(false, secondlockedLine);
            RemoveHighlights();
            SetupRoundGlowAmim(tiles[1][1]);
            SetupRoundGlowAmim(tiles[3][1]);
            SetupRoundGlowAmim(tiles[2][3]);
            roundGlowStart = tiles[2][2]->GetObject().Position();
            roundGlowEnd = tiles[2][1]->GetObject().Position();
            SetupTargetGlow(tiles[2][3]);
            break;
        case TutorialSteps::third:
            tutorialSteps = TutorialSteps::third;
            roundAfterLessons_.reset();
            ChangeTilesTag(TagDraggable);
            ui.ArrowPopUp->SetActive(false);
            if (TaughtLine) TaughtLine->GetObject().SetActive(false);
            ui.TutorialFirstPopUp->SetActive(false);
            ui.TutorialSecondPopUp->SetActive(false);
            if (engine::Object* glow = targetGlowAlive_.Get()) GetScene().Destroy(glow);
            RemoveHighlights();
            break;
        case TutorialSteps::end: break;
    }
}

void Tutorial::SetPredefinedField() {
    // The whole file is read before any tile changes, so a damaged file leaves the dealt board as it was.
    auto text = GetEngine().GetResources().LoadText("Config/StartField");
    std::string fault = "it is missing";
    std::optional<Rules::Board> board = text ? Rules::ParseBoard(*text, "StartField", fault) : std::nullopt;
    if (!board) {
        engine::Log::Error("Config/StartField cannot be used (" + fault + "); the tutorial keeps the dealt board");
        return;
    }
    GManager->SetValues(*board);
}

void Tutorial::ChangeTilesTag(const std::string& tag) {
    for (auto& column : GManager->tiles)
        for (Tiles::GameTile* t : column)
            if (t) t->GetObject().tag = tag;
}

void Tutorial::SetupRoundGlowAmim(Tiles::GameTile* tile) {
    engine::Object* glow = GetScene().Duplicate(RoundGlow->GetObject(), &tile->GetObject());
    if (!glow) return;
    glow->SetActive(true);
    glow->SetLocalPosition({0, 0, 0});
    // The copy hangs under the tile, whose scale (the interface's) applies to it as well: divide it out, so
    // that the glow keeps the template's size on screen.
    const engine::Vec3 want = RoundGlow->GetObject().LossyScale(), under = tile->GetObject().LossyScale();
    glow->SetLocalScale({want.x / under.x, want.y / under.y, want.z / under.z});
    auto* pulse = tile->GetObject().AddComponent<engine::ScaleTweener>();
    pulse->from = tile->GetObject().LocalScale();
    pulse->to = pulse->from * 1.2f;
    pulse->style = engine::TweenStyle::PingPong;
    RoundGlowsSet.emplace_back(glow->GetComponent<engine::SpriteRenderer>(), pulse);
}

void Tutorial::PrepareSecondLesson() {
    auto& tiles = GManager->tiles;
    // The crop that arrives on [2, 1] and the two it lands between.
    const std::vector<Rules::Cell> lesson = {{1, 1}, {3, 1}, {2, 3}};
    Rules::Board board = GManager->Values();
    const int value = board[lesson[0]] == board[lesson[1]] ? board[lesson[0]] : board[lesson[2]];
    bool changed = false;
    for (Rules::Cell c : lesson) {
        if (board[c] == value) continue;
        tiles[c.x][c.y]->SetSprite(value);
        board[c] = value;
        changed = true;
    }
    if (!changed) return;
    // No run may be ready before the move: the crops around the lesson's are dealt again until none is.
    Rules::DealWithoutMatches(
        board,
        [&](Rules::Cell c) {
            tiles[c.x][c.y]->SetNewParams();
            return tiles[c.x][c.y]->Value();
        },
        lesson);
}

std::optional<Tutorial::SavedRound> Tutorial::RoundInProgress() const {
    if (GManager->GetObject().GetComponent<States::GameOverState>()) return std::nullopt;
    const bool untouched = LManager->score == 0 && LManager->CurrentLevel == 1 &&
                           LManager->moves == LManager->GetConfig<int>("startMoves");
    if (untouched) return std::nullopt;  // nothing played yet: nothing to lose
    SavedRound round;
    round.values = GManager->Values();
    round.score = LManager->score;
    round.moves = LManager->moves;
    round.level = LManager->CurrentLevel;
    round.isAddMoves = LManager->IsAddMoves;
    round.offerShown = GManager->UI->getMoves->GetObject().ActiveSelf();
    return round;
}

void Tutorial::ResumeRound(const SavedRound& round) {
    for (auto& column : GManager->tiles)
        for (Tiles::GameTile* t : column) t->StopAndReturn();
    GManager->SetValues(round.values);
    // Put back as they were: written through the properties they would finish levels and make offers again.
    LManager->CurrentLevel = round.level;
    LManager->score = round.score;
    LManager->moves = round.moves;
    LManager->IsAddMoves = round.isAddMoves;
    GManager->UI->ScoreLabel(round.score);
    GManager->UI->ShowScoreNow();
    GManager->UI->ShowMovesNow(round.moves);
    GManager->UI->getMoves->GetObject().SetActive(round.offerShown);
    GManager->direction = Directions::unknown;
    GManager->SetState<States::ReviewShuffleState>();
}

engine::Vec3 Tutorial::PopUpPlace(const engine::Object& popup) const {
    // Just above the board, clear of every line a lesson moves.
    const engine::Widget& board = *GManager->Container;
    float half = 0;
    if (auto* art = popup.GetComponent<engine::SpriteRenderer>()) half = art->size.y * 0.5f * popup.LossyScale().y;
    const float gap = 0.02f;
    return {board.WorldCenter().x, board.WorldCorners()[1].y + half + gap, popup.Position().z};
}

void Tutorial::SetupTargetGlow(Tiles::GameTile* tile) {
    if (!targetGlowAlive_) return;
    targetGlow->SetParent(&tile->GetObject(), true);
    targetGlow->SetPosition(tile->GetObject().Position());
}

void Tutorial::SetupBrightRoundGlow(float start, float end, float current) {
    float a = 1 - std::fabs((end - current) / (end - start));
    for (size_t i = std::min<size_t>(3, RoundGlowsSet.size()); i-- > 0;)
        if (RoundGlowsSet[i].first) RoundGlowsSet[i].first->color.a = a;
}

void Tutorial::ShowTaughtLine(bool horizontal, int line) {
    if (!TaughtLine) return;
    const int middle = GameManager::FieldSize / 2;
    engine::Object& bar = TaughtLine->GetObject();
    bar.SetLocalPosition(horizontal ? GManager->GetPosition(static_cast<float>(middle), static_cast<float>(line))
                                    : GManager->GetPosition(static_cast<float>(line), static_cast<float>(middle)));
    bar.SetLocalRotation(horizontal ? 90.0f : 0.0f);
    bar.SetActive(true);
    GlowTaughtLine();
}

void Tutorial::GlowTaughtLine() {
    if (!TaughtLine || !TaughtLine->GetObject().ActiveSelf()) return;
    // At rest, before the drag: a slow breath. Once a crop is held the drag's own highlight takes over.
    const auto* shuffle = dynamic_cast<const States::ShuffleState*>(GManager->CurState);
    const bool waiting = shuffle && !shuffle->selectedTile;
    const double t = static_cast<double>(GetEngine().Clock().Now() % engine::SecondsToMicros(1.4)) / 1.4e6;
    TaughtLine->color.a = waiting ? 0.7f + 0.3f * static_cast<float>(std::sin(t * 2 * 3.14159265358979)) : 0.0f;
}

void Tutorial::RemoveHighlights() {
    while (!RoundGlowsSet.empty()) {
        auto [glow, pulse] = RoundGlowsSet.front();
        if (glow) GetScene().Destroy(&glow->GetObject());
        if (pulse) {
            // The crop stops pulsing at its own size, not wherever the pulse had taken it.
            pulse->GetObject().SetLocalScale(pulse->from);
            GetScene().Destroy(pulse);
        }
        RoundGlowsSet.erase(RoundGlowsSet.begin());
    }
}

engine::Routine Tutorial::MoveArrow(bool horizontal) {
    co_await engine::WaitForSeconds(0.5);
    engine::Object* arrow = GManager->UI->ArrowPopUp;
    auto* tweener = arrow->GetComponent<engine::PositionTweener>();
    if (!tweener) co_return;
    if (horizontal) {
        // Over the taught column, from the crop's row to its target's, and on screen all the way: the board's
        // bottom is the bottom of the view.
        tweener->from = {0, 480, 0};
        tweener->to = {0, 180, 0};
        arrow->SetLocalRotation(0);  // the art points down, the way the column goes
    } else {
        tweener->from = {-200, 468, 0};
        tweener->to = {100, 468, 0};
        arrow->SetLocalRotation(90);  // turned to point right, the way the row goes
    }
}

}  // namespace Assets::Code
