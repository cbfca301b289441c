#pragma once
// A whole turn as the rules decide it: the drag's rotation, every review pass with each tile's fate, every new
// crop, the points and the moves. The scene only plays it: it slides, grows and flies the tiles on the pass
// timeline (Review.h) and shows the values decided here; it never reads its own tiles back to decide anything.
//
// The turn draws its fresh crops in the order the scene's moves end: the collapsed tiles of a pass in the order
// their slides end, then its eaten tiles in the order their flights end. A pass is planned without drawing
// anything (PlanPass) and played tile by tile (Land, GrowAt), so that the scene can take each step at its moment
// of the timeline: the random values are then drawn exactly when they always were, between whatever else of the
// game draws from the same source (the critter's idle moves, the sparkle, the clouds). PlayTurn takes the same
// steps in the same order at once.
#include <algorithm>
#include <optional>
#include <vector>

#include "Assets/Code/Rules/Board.h"
#include "Assets/Code/Rules/Directions.h"
#include "Assets/Code/Rules/Drag.h"
#include "Assets/Code/Rules/Review.h"

namespace Assets::Code::Rules {

// What a turn reads of the game's configuration.
struct TurnConfig {
    int scorePerTile = 10;
    int increaseLevel = 450;  // level N is finished at N times this score
    int movesByLevel = 3;     // moves a finished level adds
};

// What a turn reads and changes of the round.
struct RoundState {
    int score = 0;
    int moves = 0;  // moves left, never below 0
    int level = 1;
    friend bool operator==(const RoundState&, const RoundState&) = default;
};
// The score that finishes level `level`, stopping at the limits of int.
int LevelTarget(int level, int increaseLevel);
// The round after a group adds `points`: a score that reaches the current level's target finishes that level (one
// level for each group at most) and adds its moves.
RoundState AddGroupPoints(RoundState round, int points, const TurnConfig& config);

// One review pass: its scan, what each group scores and what becomes of each tile, and the board as the steps of
// its timeline leave it.
struct Pass {
    Board scanned;  // the board the scan read
    Directions direction = Directions::unknown;
    int line = -1;  // the dragged line on the turn's first pass, else -1
    Scan scan;
    std::vector<int> points;  // one per group of scan.groups
    std::vector<Resolution> resolutions;
    // The tiles that slide onto a growing tile, in the order their slides end, with the growing tile each slides
    // onto. A tile sent on a second slide in the same pass (it is in two groups) makes only the second, which
    // ends last. Each comes back with a new crop at CollapsedTileReturns.
    std::vector<Cell> collapses;
    std::vector<Cell> collapseInto;
    // The growing tiles in the order they grow at WaitIncreaseAdjacent: Fate::Grows (one size more) or
    // Fate::IsEaten (the block around it grows, then it flies to the critter). Their flights end in this order
    // at EatenTileReturns, and each eaten tile comes back with a new crop.
    std::vector<TileFate> growing;
    std::vector<Cell> eaten;
    // The board as the pass has played so far (the scanned one, then after each step), and every new crop in
    // the order it was drawn.
    Board now;
    std::vector<int> newValues;

    int Points() const;  // the sum of `points`, stopping at the limits of int
    bool Quiet() const { return scan.groups.empty(); }
};

// The scan of `board` and everything it decides; no random value is drawn. `line` counts only when `direction`
// is horizontal or vertical.
Pass PlanPass(const Board& board, Directions direction, int line, const TurnConfig& config);

// A tile is back from its slide or flight with a new crop, drawn from `random` (`Range(min, max)`); its value.
template <class Random>
int Land(Pass& pass, Cell c, Random& random) {
    const int value = NewTile(random);
    pass.now[c] = value;
    pass.newValues.push_back(value);
    return value;
}
// A growing tile grows (or, fully grown, grows the block around it); the cells whose values it changed may be
// more than it: every cell it touched, in order.
std::vector<Cell> GrowAt(Pass& pass, const TileFate& growing);

// The steps of a pass in timeline order, for the whole turn at once.
template <class Random>
void PlayPass(Pass& pass, Random& random) {
    for (Cell c : pass.collapses) Land(pass, c, random);
    for (const TileFate& g : pass.growing) GrowAt(pass, g);
    for (Cell c : pass.eaten) Land(pass, c, random);
}

struct Turn {
    Board before;              // the board the drag was made on
    Board dragged;             // after the line's rotation
    int counter = 0;           // the normalised wrap count of the released line
    bool charged = false;      // the drag cost a move
    std::vector<Pass> passes;  // the last one is quiet
    int points = 0;            // the sum of every pass, stopping at the limits of int
    RoundState round;          // after the turn
    bool over = false;         // no move is left when the board is quiet: the round ends
    const Board& Final() const { return passes.back().now; }
};

// Plays a whole turn: the release of `line` (a row for horizontal, a column for vertical) with the raw wrap count
// `counter`, on `round`. A drag that does not change the line costs nothing, and its review still runs.
template <class Random>
Turn PlayTurn(const Board& board, Directions direction, int line, int counter, const TurnConfig& config,
              RoundState round, Random& random);

// --- implementation ---

int AddPoints(int a, int b);  // a + b, stopping at the limits of int

template <class Random>
Turn PlayTurn(const Board& board, Directions direction, int line, int counter, const TurnConfig& config,
              RoundState round, Random& random) {
    Turn turn;
    turn.before = board;
    turn.counter = NormalizeCounter(counter);
    turn.charged = ChargesMove(turn.counter);
    if (turn.charged) round.moves = std::max(round.moves - 1, 0);
    turn.dragged = RotateLine(board, direction, line, turn.counter);
    turn.round = round;
    Board now = turn.dragged;
    Directions dir = direction;
    while (true) {
        Pass& pass = turn.passes.emplace_back(PlanPass(now, dir, line, config));
        if (pass.Quiet()) break;
        PlayPass(pass, random);
        for (int p : pass.points) {  // group by group, as the score shows them
            turn.points = AddPoints(turn.points, p);
            turn.round = AddGroupPoints(turn.round, p, config);
        }
        now = pass.now;
        dir = Directions::unknown;
    }
    turn.over = turn.round.moves <= 0;
    return turn;
}

}  // namespace Assets::Code::Rules
