/*
 * Converts between a board, whose y counts up from the bottom, and rows listed from the top; both
 * directions flip y, so each undoes the other.
 */
#include "Assets/Code/Rules/Board.h"

namespace Assets::Code::Rules {

std::vector<std::vector<int>> ToRows(const Board& board) {
    std::vector<std::vector<int>> rows;
    rows.reserve(FieldSize);
    for (int y = FieldSize - 1; y >= 0; --y) {
        std::vector<int> row;
        row.reserve(FieldSize);
        for (int x = 0; x < FieldSize; ++x) row.push_back(board[{x, y}]);
        rows.push_back(row);
    }
    return rows;
}

Board FromRows(const std::vector<std::vector<int>>& rows) {
    // Sizes are checked before anything is indexed, here and for each row below.
    if (rows.size() != static_cast<size_t>(FieldSize)) throw std::invalid_argument("a board has five rows");
    Board board;
    for (int i = 0; i < FieldSize; ++i) {
        const std::vector<int>& row = rows[static_cast<size_t>(i)];
        if (row.size() != static_cast<size_t>(FieldSize)) throw std::invalid_argument("a board row has five tiles");
        // Row 0 fills y = 4 and row 4 fills y = 0.
        for (int x = 0; x < FieldSize; ++x) board[{x, FieldSize - 1 - i}] = row[static_cast<size_t>(x)];
    }
    return board;
}

}  // namespace Assets::Code::Rules
