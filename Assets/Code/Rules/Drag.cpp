/*
 * Turns drags into rotated boards and finds the one worth most. BestDrag takes each entry of
 * AllDrags, normalizes its counter, rotates a copy of the board and has PlanPass score it; the
 * board passed in is never changed.
 */
#include "Assets/Code/Rules/Drag.h"

#include "Assets/Code/Rules/Turn.h"

namespace Assets::Code::Rules {

// C++ keeps the sign in %, hence the added FieldSize: -2 gives 3 and 7 gives 2, but -5 gives 5,
// not 0.
int NormalizeCounter(int counter) { return counter < 0 ? (counter % FieldSize) + FieldSize : counter % FieldSize; }

// Takes a normalized counter; 0 and 5 are both free, as the line ends where it began.
bool ChargesMove(int counter) { return counter >= 1 && counter != FieldSize; }

std::array<Cell, FieldSize> LineCells(Directions direction, int line) {
    std::array<Cell, FieldSize> cells;
    for (int d = 0; d < FieldSize; ++d)
        cells[static_cast<size_t>(d)] = direction == Directions::vertical ? Cell{line, d} : Cell{d, line};
    return cells;
}

Board RotateLine(const Board& board, Directions direction, int line, int counter) {
    const std::array<Cell, FieldSize> cells = LineCells(direction, line);
    std::array<int, FieldSize> values;
    for (size_t d = 0; d < cells.size(); ++d) values[d] = board[cells[d]];
    values = RotateLine(values, counter);
    Board rotated = board;
    for (size_t d = 0; d < cells.size(); ++d) rotated[cells[d]] = values[d];
    return rotated;
}

// Built once: 2 directions x 5 lines x 4 pulls = 40 drags. Longer pulls add nothing, as 3 cells
// one way equal 2 the other.
const std::vector<Drag>& AllDrags() {
    static const std::vector<Drag> drags = [] {
        std::vector<Drag> all;
        for (Directions direction : {Directions::horizontal, Directions::vertical})
            for (int line = 0; line < FieldSize; ++line)
                for (int cells : {-2, -1, 1, 2}) all.push_back({direction, line, cells});
        return all;
    }();
    return drags;
}

std::optional<ScoredDrag> BestDrag(const Board& board, int scorePerTile) {
    // Scored as the turn scores its first pass: the same rotation, scan and points, so that the hint and the
    // simulator can never disagree with a played turn.
    const TurnConfig config{scorePerTile};
    std::optional<ScoredDrag> best;
    for (const Drag& drag : AllDrags()) {
        const Board after = RotateLine(board, drag.direction, drag.line, NormalizeCounter(CounterOfPull(drag.cells)));
        const int points = PlanPass(after, drag.direction, drag.line, config).Points();
        // Starting from 0 leaves out drags without points; on a tie the earlier drag stays.
        if (points > (best ? best->points : 0)) best = ScoredDrag{drag, points};
    }
    return best;
}

}  // namespace Assets::Code::Rules
