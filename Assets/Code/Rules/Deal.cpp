/*
 * Flattens the runs of both scans into one list, whose emptiness can end the loop in
 * DealWithoutMatches.
 */
#include "Assets/Code/Rules/Deal.h"

namespace Assets::Code::Rules {

std::vector<Cell> CellsInRuns(const Board& board) {
    std::vector<Cell> cells;
    for (bool rows : {true, false})
        for (const auto& run : LongRuns(board, rows)) cells.insert(cells.end(), run.begin(), run.end());
    return cells;
}

}  // namespace Assets::Code::Rules
