#pragma once
// The review of the board after a drag: the runs of equal tiles, the groups they form, the tile of each group
// that grows and the points it scores, what becomes of every tile of a group, the 3 x 3 growth around an eaten
// tile, and the timeline of one review pass.
#include <array>
#include <optional>
#include <vector>

#include "Assets/Code/Rules/Board.h"
#include "Assets/Code/Rules/Directions.h"

namespace Assets::Code::Rules {

// Timeline of one review pass, in seconds from its scan.
inline constexpr double SpeedCollapse = 0.15;        // a collapsing tile slides onto its group's growing tile
inline constexpr double WaitIncreaseAdjacent = 0.4;  // then the growing tiles grow, or are eaten
inline constexpr double SpeedMoveToMouth = 0.25;     // an eaten tile flies to the critter
inline constexpr double WaitFindMatches = 0.75;      // and the board is scanned again
// A collapsed tile is back in its own cell, with a new random value, when its slide ends.
inline constexpr double CollapsedTileReturns = SpeedCollapse;
// An eaten tile is back in its own cell, with a new random value, when its flight ends.
inline constexpr double EatenTileReturns = WaitIncreaseAdjacent + SpeedMoveToMouth;
static_assert(CollapsedTileReturns < WaitIncreaseAdjacent,
              "a collapsed tile next to an eaten one grows from its new value");
static_assert(EatenTileReturns < WaitFindMatches, "every move has ended before the next scan");

// Every run of `totalSimilar` or more equal values along the rows (bottom row first, left to right) or the
// columns (left column first, bottom to top). Runs never continue into the next line or wrap around the edge.
std::vector<std::vector<Cell>> LongRuns(const Board& board, bool rows);

// What a scan leaves on each tile of a group (the tiles' working fields).
struct Marks {
    int indexComb = -1;           // position of the row group that holds the tile, -1 for none
    bool IsIncreaseTile = false;  // the tile grows
    bool IsCornerMatch = false;   // the tile is in a corner group (a row run joined with column runs)
};

struct Group {
    // Row groups in increasing x; column groups in increasing y; a corner group holds its row run without the
    // crossing tiles, then each joined column run in increasing y with its crossing tile in place.
    std::vector<Cell> tiles;
    std::optional<Cell> grow;  // the growing tile as the scan leaves it: the last marked tile of the group
};

struct Scan {
    // Row groups in scan order, then the column runs that joined no row group.
    std::vector<Group> groups;
    std::array<Marks, size_t{FieldSize} * FieldSize> marks{};  // [x * FieldSize + y]

    Marks& operator[](Cell c) { return marks.at(static_cast<size_t>(c.x) * FieldSize + static_cast<size_t>(c.y)); }
    const Marks& operator[](Cell c) const {
        return marks.at(static_cast<size_t>(c.x) * FieldSize + static_cast<size_t>(c.y));
    }
};

// The groups of a review pass. `direction` and `line` are the drag that started the turn (`unknown` and any line
// on every later scan): a group crossing the dragged line grows at its tile on that line, a group lying along
// it at its middle tile, a group off it at no tile; without a drag a group grows at its middle tile. A corner
// group grows where its row run and its first joined column run cross, whatever the drag.
Scan FindMatches(const Board& board, Directions direction, int line);

// Points a group adds: `scorePerTile` per tile and growth level (all its tiles are the same size), stopping
// at the limits of int.
int GroupPoints(const Board& board, const Group& group, int scorePerTile);

// What becomes of a tile when its group is resolved.
enum class Fate {
    Grows,      // a growing tile: one size more after WaitIncreaseAdjacent
    IsEaten,    // a fully grown growing tile: grows BlockAround it, flies to the critter, comes back new
    Collapses,  // slides onto the group's growing tile and comes back new
    Stays,      // its group has no growing tile: it keeps its cell and value
};
struct TileFate {
    Cell cell;
    Fate fate = Fate::Stays;
};
struct Resolution {
    std::optional<Cell> into;     // the growing tile the others collapse onto
    std::vector<TileFate> tiles;  // in the group's order
};
// Resolves the groups of `scan` in order, all in one frame. Each group collapses onto its last tile still
// marked as growing; every tile's marks are cleared once it has been handled, so a tile shared by two groups
// (a column run joined to the lower of two row groups it crosses) is handled by each with what the first left.
std::vector<Resolution> Resolve(const Board& board, const Scan& scan);

// The block an eaten tile grows, in order: the 3 x 3 cells around it (itself included), x outer and y inner,
// cut off at the board's edges (2 x 2 in a corner, 2 x 3 along an edge). Each of them grows as Grown() says.
std::vector<Cell> BlockAround(Cell eaten);

}  // namespace Assets::Code::Rules
