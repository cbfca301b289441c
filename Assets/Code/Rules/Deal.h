#pragma once
// Dealing a board without a ready-made match: tiles that stand in a straight run of totalSimilar or more are
// dealt again until none does.
#include <algorithm>
#include <vector>

#include "Assets/Code/Rules/Board.h"
#include "Assets/Code/Rules/Review.h"

namespace Assets::Code::Rules {

// The cells of every straight run of totalSimilar or more equal tiles, rows first, then columns, each run in
// its order; a cell in a row run and a column run comes twice (and is dealt twice).
std::vector<Cell> CellsInRuns(const Board& board);

// Deals every tile of a run again, `dealAgain(cell)` giving its new value (once for each, in CellsInRuns
// order), and repeats until no run is left. Cells in `keep` are never dealt again; a run made of kept cells
// only is let be.
template <class DealAgain>
Board DealWithoutMatches(Board board, DealAgain&& dealAgain, const std::vector<Cell>& keep = {}) {
    while (true) {
        std::vector<Cell> redeal = CellsInRuns(board);
        std::erase_if(redeal, [&](Cell c) { return std::find(keep.begin(), keep.end(), c) != keep.end(); });
        if (redeal.empty()) return board;
        for (Cell c : redeal) board[c] = dealAgain(c);
    }
}

}  // namespace Assets::Code::Rules
