#pragma once
// Hooks for scripted runs and traces. The game calls them at fixed points of a turn; nothing in the game
// depends on what they do.
#include <vector>

#include "Assets/Code/GameManager.h"

namespace Assets::Code {

struct ScanGroup {
    std::vector<Tiles::GameTile*> tiles;
    Tiles::GameTile* grow = nullptr;
    int score = 0;
};

class TurnObserver {
public:
    virtual ~TurnObserver() = default;
    // The board of a round is dealt and may be replaced before its first review pass.
    virtual void OnBoardReady(GameManager& gm) { (void)gm; }
    // A drag with a decided direction was released; `before` is the board before the line was re-indexed.
    virtual void OnDragReleased(GameManager& gm, Directions dir, int line, int counter, bool charged,
                                const std::vector<std::vector<int>>& before) {
        (void)gm, (void)dir, (void)line, (void)counter, (void)charged, (void)before;
    }
    // A review pass scanned the board.
    virtual void OnScan(GameManager& gm, Directions dir, int line, const std::vector<ScanGroup>& groups) {
        (void)gm, (void)dir, (void)line, (void)groups;
    }
};

// The board as values, top row (Y = FieldSize - 1) first, X = 0.. in each row.
std::vector<std::vector<int>> BoardValues(const GameManager& gm);

}  // namespace Assets::Code
