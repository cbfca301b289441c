/*
 * Plans a review pass without drawing random values, and keeps the round's score, moves and level.
 * PlanPass scans the board, scores its groups, resolves them and flattens the resulting fates into
 * the ordered lists that PlayPass walks. Points and fates both come from the scanned board; later
 * steps change only `now`.
 */
#include "Assets/Code/Rules/Turn.h"

#include <algorithm>

#include "Assets/Code/Saturate.h"

namespace Assets::Code::Rules {

int AddPoints(int a, int b) { return SatAdd(a, b); }

int LevelTarget(int level, int increaseLevel) { return SatMul(level, increaseLevel); }

RoundState AddGroupPoints(RoundState round, int points, const TurnConfig& config) {
    round.score = AddPoints(round.score, points);
    // With increaseLevel 450, a score of 440 plus 30 points gives 470 at level 1: three moves are
    // added by default, and the next group is measured against 900.
    if (round.score >= LevelTarget(round.level, config.increaseLevel)) {
        round.moves = std::max(SatAdd(round.moves, config.movesByLevel), 0);
        round.level = SatAdd(round.level, 1);
    }
    return round;
}

int Pass::Points() const {
    int sum = 0;
    for (int p : points) sum = AddPoints(sum, p);
    return sum;
}

Pass PlanPass(const Board& board, Directions direction, int line, const TurnConfig& config) {
    Pass pass;
    pass.scanned = pass.now = board;
    pass.direction = direction;
    const bool dragged = direction == Directions::horizontal || direction == Directions::vertical;
    pass.line = dragged ? line : -1;
    pass.scan = FindMatches(board, direction, pass.line);
    for (const Group& group : pass.scan.groups) pass.points.push_back(GroupPoints(board, group, config.scorePerTile));
    pass.resolutions = Resolve(board, pass.scan);
    for (const Resolution& r : pass.resolutions) {
        for (const TileFate& t : r.tiles) {
            switch (t.fate) {
                case Fate::Grows:
                case Fate::IsEaten:
                    pass.growing.push_back(t);
                    if (t.fate == Fate::IsEaten) pass.eaten.push_back(t.cell);
                    break;
                case Fate::Collapses: {
                    // A second slide replaces the first: the tile goes where it says and ends after the others.
                    auto it = std::find(pass.collapses.begin(), pass.collapses.end(), t.cell);
                    if (it != pass.collapses.end()) {
                        // Both lists share indices, so the same position leaves each. collapseInto
                        // goes first because erasing from collapses invalidates `it`, which
                        // supplies the index.
                        pass.collapseInto.erase(pass.collapseInto.begin() + (it - pass.collapses.begin()));
                        pass.collapses.erase(it);
                    }
                    pass.collapses.push_back(t.cell);
                    // Resolve gives Collapses only when `into` is set, so the dereference holds.
                    pass.collapseInto.push_back(*r.into);
                    break;
                }
                case Fate::Stays: break;
            }
        }
    }
    return pass;
}

std::vector<Cell> GrowAt(Pass& pass, const TileFate& growing) {
    std::vector<Cell> touched =
        growing.fate == Fate::IsEaten ? BlockAround(growing.cell) : std::vector<Cell>{growing.cell};
    // Reads `now`, so a cell in two overlapping blocks goes through Grown twice, and a landed tile
    // grows from its new value.
    for (Cell c : touched) pass.now[c] = Grown(pass.now[c]);
    return touched;
}

}  // namespace Assets::Code::Rules
