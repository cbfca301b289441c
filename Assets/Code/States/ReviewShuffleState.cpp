#include "Assets/Code/States/ReviewShuffleState.h"

#include "Assets/Code/CharacterAnimation.h"
#include "Assets/Code/FXManager.h"
#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/Saturate.h"
#include "Assets/Code/SoundManager.h"
#include "Assets/Code/States/GameOverState.h"
#include "Assets/Code/States/ShuffleState.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "Assets/Code/TurnObserver.h"

namespace Assets::Code::States {

void ReviewShuffleState::Start() {
    BaseState::Start();
    StartRoutine(CheckCombo());
}

int ReviewShuffleState::FindMatches() {
    const Directions dir = GManager->direction;
    const bool dragged = dir == Directions::horizontal || dir == Directions::vertical;
    board_ = GManager->Values();
    scan_ = Rules::FindMatches(board_, dir, dragged ? GManager->GetSelectedIndex(dir) : -1);
    MatchGroups.clear();
    for (const Rules::Group& group : scan_.groups) {
        Group& tiles = MatchGroups.emplace_back();
        for (Rules::Cell c : group.tiles) {
            Tiles::GameTile* t = GManager->tiles[c.x][c.y];
            t->indexComb = scan_[c].indexComb;
            t->IsIncreaseTile = scan_[c].IsIncreaseTile;
            t->IsCornerMatch = scan_[c].IsCornerMatch;
            tiles.push_back(t);
        }
    }
    return static_cast<int>(MatchGroups.size());
}

void ReviewShuffleState::ReportScan(const std::vector<int>& scores) {
    if (!GManager->observer) return;
    std::vector<ScanGroup> report;
    for (size_t i = 0; i < MatchGroups.size(); ++i) {
        const std::optional<Rules::Cell> grow = scan_.groups[i].grow;
        report.push_back({MatchGroups[i], grow ? GManager->tiles[grow->x][grow->y] : nullptr, scores[i]});
    }
    Directions dir = GManager->direction;
    int line = dir == Directions::unknown ? -1 : GManager->GetSelectedIndex(dir);
    GManager->observer->OnScan(*GManager, dir, line, report);
}

engine::Routine ReviewShuffleState::CheckCombo() {
    while (true) {
        int n = FindMatches();
        std::vector<int> scores;  // "ScorePerTile" is read for each group: a copy without it says so each time
        for (const Rules::Group& group : scan_.groups)
            scores.push_back(Rules::GroupPoints(board_, group, LManager->GetConfig<int>("ScorePerTile")));
        ReportScan(scores);
        if (n == 0) {
            if (LManager->Moves() <= 0)
                GManager->SetState<GameOverState>();
            else
                GManager->SetState<ShuffleState>();
            co_return;
        }
        const std::vector<Rules::Resolution> resolutions = Rules::Resolve(board_, scan_);
        for (size_t g = 0; g < resolutions.size(); ++g) {
            LManager->Score(SatAdd(LManager->Score(), scores[g]));
            const Rules::Resolution& r = resolutions[g];
            Tiles::GameTile* grow = r.into ? GManager->tiles[r.into->x][r.into->y] : nullptr;
            for (const Rules::TileFate& fate : r.tiles) {
                Tiles::GameTile* t = GManager->tiles[fate.cell.x][fate.cell.y];
                switch (fate.fate) {
                    case Rules::Fate::Grows:
                    case Rules::Fate::IsEaten:
                        t->StartRoutine(fate.fate == Rules::Fate::IsEaten ? IncreaseAdjacent(t) : BackReturn(t));
                        if (grow) FxManager->PlayCollapseFX(grow->GetObject().Position());
                        GManager->SManager->PlaySound(Clips::combine);
                        break;
                    case Rules::Fate::Collapses:
                        if (grow) t->MoveTo(grow->GetObject().Position(), SpeedCollapse);
                        break;
                    case Rules::Fate::Stays: break;
                }
                t->IsIncreaseTile = false;
                t->IsCornerMatch = false;
                t->indexComb = -1;
            }
        }
        co_await engine::WaitForSeconds(WaitFindMatches);
        GManager->direction = Directions::unknown;
        MatchGroups.clear();
    }
}

engine::Routine ReviewShuffleState::BackReturn(Tiles::GameTile* input) {
    co_await engine::WaitForSeconds(WaitIncreaseAdjacent);
    input->IncreaseTile();
}

engine::Routine ReviewShuffleState::IncreaseAdjacent(Tiles::GameTile* input) {
    co_await engine::WaitForSeconds(WaitIncreaseAdjacent);
    GameManager* gm = input->GManager;
    for (Rules::Cell c : Rules::BlockAround({input->X(), input->Y()})) gm->tiles[c.x][c.y]->IncreaseTile();
    input->LeaveShadow(SpeedMoveToMouth);
    input->MoveTo(gm->CharAnimation->GetObject().Position(), SpeedMoveToMouth);
    gm->CharAnimation->PlayCharAnimation(Sequence::EATING);
}

}  // namespace Assets::Code::States
