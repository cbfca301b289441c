#pragma once
// Hooks for scripted runs, traces and the recording of rounds. The game calls them at fixed points of a turn;
// nothing in the game depends on what they do. Observers form a chain: each passes what it sees on to `next`.
#include <vector>

#include "Assets/Code/Rules/Directions.h"

namespace Assets::Code {

class GameManager;
namespace Tiles {
class GameTile;
}

struct ScanGroup {
    std::vector<Tiles::GameTile*> tiles;
    Tiles::GameTile* grow = nullptr;
    int score = 0;
};

class TurnObserver {
public:
    virtual ~TurnObserver() = default;
    // The board of a round is dealt and may be replaced before its first review pass.
    virtual void OnBoardReady(GameManager& gm) {
        if (next) next->OnBoardReady(gm);
    }
    // A drag with a decided direction was released; `before` is the board before the line was re-indexed.
    virtual void OnDragReleased(GameManager& gm, Directions dir, int line, int counter, bool charged,
                                const std::vector<std::vector<int>>& before) {
        if (next) next->OnDragReleased(gm, dir, line, counter, charged, before);
    }
    // A review pass scanned the board.
    virtual void OnScan(GameManager& gm, Directions dir, int line, const std::vector<ScanGroup>& groups) {
        if (next) next->OnScan(gm, dir, line, groups);
    }
    // A round ended with `score`: it is over, or it gives way to a new one.
    virtual void OnRoundEnd(GameManager& gm, int score) {
        if (next) next->OnRoundEnd(gm, score);
    }

    TurnObserver* next = nullptr;
};

// The board as values, top row (Y = FieldSize - 1) first, X = 0.. in each row.
std::vector<std::vector<int>> BoardValues(const GameManager& gm);

}  // namespace Assets::Code
