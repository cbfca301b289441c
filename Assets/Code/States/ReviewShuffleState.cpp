/*
 * Plays the whole review as one routine, CheckCombo. Each round of its loop plans a pass from
 * board_, reports it, adds its points and starts the tiles' animations, then waits and takes the
 * pass's board as the next starting point. A pass without groups ends the loop by switching to
 * another state. The pass is shared, because the tiles' routines and landing callbacks keep
 * working on it while CheckCombo waits.
 */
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
#include "engine/host/Engine.h"

namespace Assets::Code::States {

void ReviewShuffleState::Start() {
    BaseState::Start();
    StartRoutine(CheckCombo());
}

int ReviewShuffleState::FindMatches() {
    const Directions dir = GManager->direction;
    // Only the pass right after the drag has a dragged line; later passes run with an unknown
    // direction and hand the planner -1 instead.
    const bool dragged = dir == Directions::horizontal || dir == Directions::vertical;
    Rules::TurnConfig config;
    config.scorePerTile = LManager->GetConfig<int>("ScorePerTile");
    pass_ = std::make_shared<Rules::Pass>(
        Rules::PlanPass(board_, dir, dragged ? GManager->GetSelectedIndex(dir) : -1, config));
    const Rules::Scan& scan = pass_->scan;
    MatchGroups.clear();
    for (const Rules::Group& group : scan.groups) {
        Group& tiles = MatchGroups.emplace_back();
        for (Rules::Cell c : group.tiles) {
            Tiles::GameTile* t = GManager->tiles[c.x][c.y];
            t->indexComb = scan[c].indexComb;
            t->IsIncreaseTile = scan[c].IsIncreaseTile;
            t->IsCornerMatch = scan[c].IsCornerMatch;
            tiles.push_back(t);
        }
    }
    return static_cast<int>(MatchGroups.size());
}

// Needs FindMatches to have run just before: MatchGroups, the scan's groups and the points are
// read by the same index. A group without a growing tile is reported with a null grow.
void ReviewShuffleState::ReportScan() {
    if (!GManager->observer) return;
    std::vector<ScanGroup> report;
    for (size_t i = 0; i < MatchGroups.size(); ++i) {
        const std::optional<Rules::Cell> grow = pass_->scan.groups[i].grow;
        report.push_back({MatchGroups[i], grow ? GManager->tiles[grow->x][grow->y] : nullptr, pass_->points[i]});
    }
    Directions dir = GManager->direction;
    int line = dir == Directions::unknown ? -1 : GManager->GetSelectedIndex(dir);
    GManager->observer->OnScan(*GManager, dir, line, report);
}

engine::Routine ReviewShuffleState::CheckCombo() {
    board_ = GManager->Values();  // as the drag left it
    for (int passOfTurn = 1;; ++passOfTurn) {
        int n = FindMatches();
        ReportScan();
        if (n == 0) {
            FxManager->PlayChain(1);  // the next turn starts a chain of its own
            // Moves are checked only once the board is quiet, so the cascades of the last move
            // still count towards the score.
            if (LManager->Moves() <= 0)
                GManager->SetState<GameOverState>();
            else
                GManager->SetState<ShuffleState>();
            // The state has just been replaced, so the routine ends here instead of planning
            // another pass.
            co_return;
        }
        FxManager->PlayChain(passOfTurn);
        for (size_t g = 0; g < pass_->resolutions.size(); ++g) {
            LManager->Score(SatAdd(LManager->Score(), pass_->points[g]));
            const Rules::Resolution& r = pass_->resolutions[g];
            Tiles::GameTile* grow = r.into ? GManager->tiles[r.into->x][r.into->y] : nullptr;
            for (const Rules::TileFate& fate : r.tiles) {
                Tiles::GameTile* t = GManager->tiles[fate.cell.x][fate.cell.y];
                switch (fate.fate) {
                    case Rules::Fate::Grows:
                    case Rules::Fate::IsEaten:
                        t->StartRoutine(fate.fate == Rules::Fate::IsEaten ? IncreaseAdjacent(t, pass_, fate)
                                                                          : BackReturn(t, pass_, fate));
                        if (grow) FxManager->PlayCollapseFX(grow->GetObject().Position());
                        // A cascade climbs: each later pass sounds higher.
                        GManager->SManager->PlaySound(passOfTurn == 1   ? Clips::combine
                                                      : passOfTurn == 2 ? Clips::combine2
                                                                        : Clips::combine3);
                        break;
                    case Rules::Fate::Collapses:
                        // In the order of Pass::collapses: a second slide replaces the first.
                        if (grow) t->MoveTo(grow->GetObject().Position(), SpeedCollapse, ComeBack(t, pass_));
                        break;
                    case Rules::Fate::Stays: break;
                }
                // The marks have served their pass. FindMatches sets them only on tiles in a
                // group, so a mark left here would stay on a tile that is in no group next time.
                t->IsIncreaseTile = false;
                t->IsCornerMatch = false;
                t->indexComb = -1;
            }
        }
        co_await engine::WaitForSeconds(WaitFindMatches);
        board_ = pass_->now;  // every slide, growth and flight of the pass has ended (Review.h)
        // Only the first pass belongs to the drag; from here on the scan and its report have no
        // selected line.
        GManager->direction = Directions::unknown;
        MatchGroups.clear();
    }
}

// Builds the callback that MoveTo calls on arrival, so Land runs when the tile lands and not when
// the slide starts. It holds the cell, the random source and a share of the pass, but neither the
// tile nor this state.
std::function<int()> ReviewShuffleState::ComeBack(Tiles::GameTile* input, const std::shared_ptr<Rules::Pass>& pass) {
    const Rules::Cell c{input->X(), input->Y()};
    engine::Random* random = &input->GetEngine().GetRandom();
    return [pass, c, random] { return Rules::Land(*pass, c, *random); };
}

void ReviewShuffleState::ShowGrowth(Tiles::GameTile* input, Rules::Pass& pass, const Rules::TileFate& fate) {
    GameManager* gm = input->GManager;
    // GrowAt runs once, before the first sprite is set, so pass.now already holds the new values
    // when the loop reads them.
    for (Rules::Cell c : Rules::GrowAt(pass, fate)) gm->tiles[c.x][c.y]->SetSprite(pass.now[c]);
}

// The pass and the fate are taken by value: the routine outlasts the caller's loop, and references
// to its variables would dangle after the wait.
engine::Routine ReviewShuffleState::BackReturn(Tiles::GameTile* input, std::shared_ptr<Rules::Pass> pass,
                                               Rules::TileFate fate) {
    co_await engine::WaitForSeconds(WaitIncreaseAdjacent);
    ShowGrowth(input, *pass, fate);
}

engine::Routine ReviewShuffleState::IncreaseAdjacent(Tiles::GameTile* input, std::shared_ptr<Rules::Pass> pass,
                                                     Rules::TileFate fate) {
    co_await engine::WaitForSeconds(WaitIncreaseAdjacent);
    GameManager* gm = input->GManager;
    // The order matters. Growth can replace this tile's art, so it comes first and the shade is
    // taken from the crop that really flies off. The shade must then be detached before MoveTo, or
    // it would travel along; it fades over the same time as the flight lasts.
    ShowGrowth(input, *pass, fate);
    input->LeaveShadow(SpeedMoveToMouth);
    // In the order of Pass::eaten.
    input->MoveTo(gm->CharAnimation->GetObject().Position(), SpeedMoveToMouth, ComeBack(input, pass));
    gm->CharAnimation->PlayCharAnimation(Sequence::EATING);
}

}  // namespace Assets::Code::States
