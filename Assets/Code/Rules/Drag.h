#pragma once
// A drag of a row or a column: how the wrap count of a released line becomes a rotation of that line, whether it
// costs a move, and which drag scores most at once.
#include <array>
#include <optional>
#include <vector>

#include "Assets/Code/Rules/Board.h"
#include "Assets/Code/Rules/Directions.h"

namespace Assets::Code::Rules {

// The wrap count of a released line (+1 for every tile that crossed the lower border, -1 for the upper one)
// modulo FieldSize, the remainder taking the dividend's sign: 0..4 when it was not negative, 1..5 when it was
// (5 only for an exact negative multiple of 5, a whole line pulled right or up).
int NormalizeCounter(int counter);
// A drag costs one move when it changed the line, however far it went; `counter` is normalised.
bool ChargesMove(int counter);
// The wrap count of a line pulled `cells` whole cells (positive: right or up).
constexpr int CounterOfPull(int cells) { return -cells; }

// The rotation of a released line by its normalised `counter`: new place d holds what old place
// (d + counter) mod FieldSize held. A positive count moves everything left or down. The line may hold tile
// values or the tiles themselves.
template <class T>
std::array<T, FieldSize> RotateLine(const std::array<T, FieldSize>& line, int counter) {
    std::array<T, FieldSize> rotated = line;
    for (int d = 0; d < FieldSize; ++d)
        rotated[static_cast<size_t>(d)] = line[static_cast<size_t>(((d + counter) % FieldSize + FieldSize) % FieldSize)];
    return rotated;
}
// The cells of row `line` (horizontal, x = 0..4) or column `line` (vertical, y = 0..4), in line order.
std::array<Cell, FieldSize> LineCells(Directions direction, int line);
Board RotateLine(const Board& board, Directions direction, int line, int counter);

struct Drag {
    Directions direction = Directions::horizontal;
    int line = 0;   // y of the row, x of the column
    int cells = 0;  // whole cells pulled, positive right or up
    friend bool operator==(const Drag&, const Drag&) = default;
};
// Every drag that changes the board, once each, in a fixed order: rows 0..4, then columns 0..4, each pulled
// -2, -1, 1 and 2 cells (a pull of 3 is a pull of -2).
const std::vector<Drag>& AllDrags();

struct ScoredDrag {
    Drag drag;
    int points = 0;  // what the first review pass after it adds to the score
};
// The drag that scores most at once: the most points from the first review pass after it, with `scorePerTile`
// points per tile and growth level, as the round scores them (cascades that may follow are not counted). Of
// drags that score the same, the first of AllDrags() wins. None when no drag scores anything.
std::optional<ScoredDrag> BestDrag(const Board& board, int scorePerTile);

}  // namespace Assets::Code::Rules
