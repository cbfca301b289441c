#pragma once
// The turn state after every drag: plays each review pass of the turn, score, growth, eating and fresh tiles,
// until the board is quiet. Every value is decided by the turn's rules (Assets/Code/Rules/Turn.h) from the
// board the drag left: this state only moves the scene's tiles on the pass timeline and shows those values, and
// the next pass starts from the board the last one left, never from what the tiles show.
#include <functional>
#include <memory>
#include <vector>

#include "Assets/Code/Rules/Review.h"
#include "Assets/Code/Rules/Turn.h"
#include "Assets/Code/States/BaseState.h"
#include "engine/time/Routine.h"

namespace Assets::Code::Tiles {
class GameTile;
}

namespace Assets::Code::States {

class ReviewShuffleState : public BaseState {
public:
    using Group = std::vector<Tiles::GameTile*>;

    static constexpr double WaitFindMatches = Rules::WaitFindMatches;
    static constexpr double WaitIncreaseAdjacent = Rules::WaitIncreaseAdjacent;
    static constexpr float SpeedMoveToMouth = static_cast<float>(Rules::SpeedMoveToMouth);
    static constexpr float SpeedCollapse = static_cast<float>(Rules::SpeedCollapse);

    std::vector<Group> MatchGroups;

    engine::Routine CheckCombo();
    // Started on the tile itself: they run to their end whatever happens to this state, so they take
    // everything they need from the tile and the pass they share, and never touch the state.
    static engine::Routine BackReturn(Tiles::GameTile* input, std::shared_ptr<Rules::Pass> pass, Rules::TileFate fate);
    static engine::Routine IncreaseAdjacent(Tiles::GameTile* input, std::shared_ptr<Rules::Pass> pass,
                                            Rules::TileFate fate);

protected:
    void Start() override;

private:
    // Plans the pass on board_, fills MatchGroups and marks the tiles of every group; the number of groups.
    int FindMatches();
    void ReportScan();
    // A tile of the pass is back from its slide or flight with the crop the pass draws for it.
    static std::function<int()> ComeBack(Tiles::GameTile* input, const std::shared_ptr<Rules::Pass>& pass);
    // Shows on the tiles what growing `fate`'s tile did to the pass's board.
    static void ShowGrowth(Tiles::GameTile* input, Rules::Pass& pass, const Rules::TileFate& fate);

    Rules::Board board_;                 // the board the next pass starts from
    std::shared_ptr<Rules::Pass> pass_;  // shared with the tiles' moves and routines, which may outlive it
};

}  // namespace Assets::Code::States
