#pragma once
// The turn state after every drag: finds the groups, resolves them into score, growth, eating and fresh
// tiles, and scans again until the board is quiet. What the groups are and what becomes of each tile is
// decided by the board rules (Assets/Code/Rules/Review.h); this state carries it out on the scene's tiles.
#include <vector>

#include "Assets/Code/Rules/Review.h"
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
    // everything they need from the tile and never touch the state.
    static engine::Routine BackReturn(Tiles::GameTile* input);
    static engine::Routine IncreaseAdjacent(Tiles::GameTile* input);

protected:
    void Start() override;

private:
    // Scans the board, fills MatchGroups and marks the tiles of every group; the number of groups.
    int FindMatches();
    void ReportScan(const std::vector<int>& scores);

    Rules::Board board_;  // the board of the last scan
    Rules::Scan scan_;
};

}  // namespace Assets::Code::States
