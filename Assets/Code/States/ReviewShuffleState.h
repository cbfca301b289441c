#pragma once
// The turn state after every drag: finds the groups, resolves them into score, growth, eating and fresh
// tiles, and scans again until the board is quiet.
#include <vector>

#include "Assets/Code/States/BaseState.h"
#include "engine/Routine.h"

namespace Assets::Code::Tiles {
class GameTile;
}

namespace Assets::Code::States {

class ReviewShuffleState : public BaseState {
public:
    using Group = std::vector<Tiles::GameTile*>;

    static constexpr double WaitFindMatches = 0.75;
    static constexpr double WaitIncreaseAdjacent = 0.4;
    static constexpr float SpeedMoveToMouth = 0.25f;
    static constexpr float SpeedCollapse = 0.15f;

    std::vector<Group> MatchGroups;
    Group MatchTiles;

    engine::Routine CheckCombo();
    // Started on the tile itself: they run to their end whatever happens to this state, so they take
    // everything they need from the tile and never touch the state.
    static engine::Routine BackReturn(Tiles::GameTile* input);
    static engine::Routine IncreaseAdjacent(Tiles::GameTile* input);

    // The tile of a group that grows: the last one marked, or none.
    static Tiles::GameTile* GrowingTile(const Group& group);
    // Points a cleared group adds.
    int GroupScore(const Group& group) const;

protected:
    void Start() override;

private:
    int FindMatches();
    void registerMatchGroup(int& groupIndex, const Group& matchGroup);
    void CheckCornerMatches(Group& matchTiles);
    void ReportScan(const std::vector<int>& scores);
};

}  // namespace Assets::Code::States
