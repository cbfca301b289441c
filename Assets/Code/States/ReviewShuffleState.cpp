#include "Assets/Code/States/ReviewShuffleState.h"

#include <algorithm>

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
    MatchGroups.clear();
    int groupIndex = 0;
    GManager->ForEachRun(true, [&](const Group& run) {
        MatchTiles = run;
        registerMatchGroup(groupIndex, MatchTiles);
    });
    GManager->ForEachRun(false, [&](const Group& run) {
        MatchTiles = run;
        CheckCornerMatches(MatchTiles);
    });

    const Directions dir = GManager->direction;
    for (Group& group : MatchGroups) {
        const int count = static_cast<int>(group.size());
        const int m = count / 2;
        int k = -1;
        if (dir == Directions::unknown) {
            for (int i = 0; i < count; ++i) {
                if (i == 0) {
                    k = m;
                    group[m]->IsIncreaseTile = true;
                } else if (i != k && group[i]->IsIncreaseTile) {
                    group[k]->IsIncreaseTile = false;
                }
            }
        } else if (dir == Directions::horizontal || dir == Directions::vertical) {
            const int line = GManager->GetSelectedIndex(dir);
            for (int i = 0; i < count; ++i) {
                Tiles::GameTile* t = group[i];
                if (t->IsCornerMatch) break;
                if (t->GetStaticCoordinate() != line) continue;
                if (k < 0) {
                    t->IsIncreaseTile = true;
                    k = i;
                } else {
                    group[k]->IsIncreaseTile = false;
                    group[m]->IsIncreaseTile = true;
                    break;
                }
            }
        }
    }
    return static_cast<int>(MatchGroups.size());
}

void ReviewShuffleState::registerMatchGroup(int& groupIndex, const Group& matchGroup) {
    if (static_cast<int>(matchGroup.size()) < GameManager::totalSimilar) return;
    for (Tiles::GameTile* t : matchGroup) t->indexComb = groupIndex;
    ++groupIndex;
    MatchGroups.push_back(matchGroup);
}

void ReviewShuffleState::CheckCornerMatches(Group& matchTiles) {
    if (static_cast<int>(matchTiles.size()) < GameManager::totalSimilar) return;
    for (Tiles::GameTile* c : matchTiles) {
        if (c->indexComb < 0) continue;
        Group& row = MatchGroups[static_cast<size_t>(c->indexComb)];
        row.insert(row.end(), matchTiles.begin(), matchTiles.end());
        if (!c->IsCornerMatch) c->IsIncreaseTile = true;
        for (Tiles::GameTile* t : row) t->IsCornerMatch = true;
        row.erase(std::find(row.begin(), row.end(), c));
        return;
    }
    MatchGroups.push_back(matchTiles);
}

Tiles::GameTile* ReviewShuffleState::GrowingTile(const Group& group) {
    for (auto it = group.rbegin(); it != group.rend(); ++it)
        if ((*it)->IsIncreaseTile) return *it;
    return nullptr;
}

int ReviewShuffleState::GroupScore(const Group& group) const {
    return SatMul(SatMul(LManager->GetConfig<int>("ScorePerTile"), static_cast<int>(group.size())), group.front()->size);
}

void ReviewShuffleState::ReportScan(const std::vector<int>& scores) {
    if (!GManager->observer) return;
    std::vector<ScanGroup> report;
    for (size_t i = 0; i < MatchGroups.size(); ++i)
        report.push_back({MatchGroups[i], GrowingTile(MatchGroups[i]), scores[i]});
    Directions dir = GManager->direction;
    int line = dir == Directions::unknown ? -1 : GManager->GetSelectedIndex(dir);
    GManager->observer->OnScan(*GManager, dir, line, report);
}

engine::Routine ReviewShuffleState::CheckCombo() {
    while (true) {
        int n = FindMatches();
        std::vector<int> scores;
        for (const Group& group : MatchGroups) scores.push_back(GroupScore(group));
        ReportScan(scores);
        if (n == 0) {
            if (LManager->Moves() <= 0)
                GManager->SetState<GameOverState>();
            else
                GManager->SetState<ShuffleState>();
            co_return;
        }
        for (size_t g = 0; g < MatchGroups.size(); ++g) {
            const Group& group = MatchGroups[g];
            LManager->Score(SatAdd(LManager->Score(), scores[g]));
            Tiles::GameTile* grow = GrowingTile(group);
            for (Tiles::GameTile* t : group) {
                if (t->IsIncreaseTile) {
                    if (t->size == 3)
                        t->StartRoutine(IncreaseAdjacent(t));
                    else
                        t->StartRoutine(BackReturn(t));
                    FxManager->PlayCollapseFX(grow->GetObject().Position());
                    GManager->SManager->PlaySound(Clips::combine);
                } else if (grow) {
                    t->MoveTo(grow->GetObject().Position(), SpeedCollapse);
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
    const int n = GameManager::FieldSize;
    const int x0 = input->X(), y0 = input->Y();
    for (int x = std::max(x0 - 1, 0); x <= std::min(x0 + 1, n - 1); ++x)
        for (int y = std::max(y0 - 1, 0); y <= std::min(y0 + 1, n - 1); ++y) gm->tiles[x][y]->IncreaseTile();
    input->MoveTo(gm->CharAnimation->GetObject().Position(), SpeedMoveToMouth);
    gm->CharAnimation->PlayCharAnimation(Sequence::EATING);
}

}  // namespace Assets::Code::States
