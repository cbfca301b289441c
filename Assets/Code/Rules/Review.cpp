#include "Assets/Code/Rules/Review.h"

#include <algorithm>

#include "Assets/Code/Saturate.h"

namespace Assets::Code::Rules {

namespace {

// A row run of totalSimilar or more becomes a row group; its tiles remember its position.
void registerMatchGroup(Scan& scan, int& groupIndex, const std::vector<Cell>& run) {
    if (static_cast<int>(run.size()) < totalSimilar) return;
    for (Cell c : run) scan[c].indexComb = groupIndex;
    ++groupIndex;
    scan.groups.push_back({run, std::nullopt});
}

// A column run of totalSimilar or more joins the row group of its lowest tile that is in one (only that one,
// even if it crosses another row group further up), or else becomes a group of its own.
void CheckCornerMatches(Scan& scan, const std::vector<Cell>& run) {
    if (static_cast<int>(run.size()) < totalSimilar) return;
    for (Cell c : run) {
        if (scan[c].indexComb < 0) continue;
        std::vector<Cell>& row = scan.groups[static_cast<size_t>(scan[c].indexComb)].tiles;
        row.insert(row.end(), run.begin(), run.end());
        if (!scan[c].IsCornerMatch) scan[c].IsIncreaseTile = true;
        for (Cell t : row) scan[t].IsCornerMatch = true;
        row.erase(std::find(row.begin(), row.end(), c));  // the crossing tile stays among the column's tiles
        return;
    }
    scan.groups.push_back({run, std::nullopt});
}

int StaticCoordinate(Cell c, Directions direction) { return direction == Directions::horizontal ? c.y : c.x; }

// Marks the tile of each group that grows. The marks live on the tiles, so a tile shared by two groups carries
// what either group left on it.
void ChooseGrowingTiles(Scan& scan, Directions direction, int line) {
    for (Group& group : scan.groups) {
        std::vector<Cell>& tiles = group.tiles;
        const int count = static_cast<int>(tiles.size());
        const int m = count / 2;  // the middle tile: index 1 of 3, 2 of 4, 2 of 5
        int k = -1;
        auto tile = [&](int i) -> Marks& { return scan[tiles[static_cast<size_t>(i)]]; };
        if (direction == Directions::unknown) {
            // The middle tile, unless the group already holds a marked tile (a corner group's crossing tile).
            for (int i = 0; i < count; ++i) {
                if (i == 0) {
                    k = m;
                    tile(m).IsIncreaseTile = true;
                } else if (i != k && tile(i).IsIncreaseTile) {
                    tile(k).IsIncreaseTile = false;
                }
            }
        } else if (direction == Directions::horizontal || direction == Directions::vertical) {
            // The group's tile on the dragged line; the middle one when two or more lie on it.
            for (int i = 0; i < count; ++i) {
                if (tile(i).IsCornerMatch) break;
                if (StaticCoordinate(tiles[static_cast<size_t>(i)], direction) != line) continue;
                if (k < 0) {
                    tile(i).IsIncreaseTile = true;
                    k = i;
                } else {
                    tile(k).IsIncreaseTile = false;
                    tile(m).IsIncreaseTile = true;
                    break;
                }
            }
        }
    }
}

std::optional<Cell> LastMarked(const std::vector<Cell>& tiles, const Scan& scan) {
    for (auto it = tiles.rbegin(); it != tiles.rend(); ++it)
        if (scan[*it].IsIncreaseTile) return *it;
    return std::nullopt;
}

}  // namespace

std::vector<std::vector<Cell>> LongRuns(const Board& board, bool rows) {
    std::vector<std::vector<Cell>> runs;
    auto at = [&](int k, int line) { return rows ? Cell{k, line} : Cell{line, k}; };
    for (int line = 0; line < FieldSize; ++line) {
        for (int k = 0; k < FieldSize;) {
            int end = k + 1;
            while (end < FieldSize && board[at(end, line)] == board[at(k, line)]) ++end;
            if (end - k >= totalSimilar) {  // (shorter ones are never made: this runs for every drag tried)
                std::vector<Cell>& run = runs.emplace_back();
                for (int i = k; i < end; ++i) run.push_back(at(i, line));
            }
            k = end;
        }
    }
    return runs;
}

Scan FindMatches(const Board& board, Directions direction, int line) {
    Scan scan;
    int groupIndex = 0;
    for (const auto& run : LongRuns(board, true)) registerMatchGroup(scan, groupIndex, run);
    for (const auto& run : LongRuns(board, false)) CheckCornerMatches(scan, run);
    ChooseGrowingTiles(scan, direction, line);
    for (Group& group : scan.groups) group.grow = LastMarked(group.tiles, scan);
    return scan;
}

int GroupPoints(const Board& board, const Group& group, int scorePerTile) {
    return SatMul(SatMul(scorePerTile, static_cast<int>(group.tiles.size())), SizeOf(board[group.tiles.front()]));
}

std::vector<Resolution> Resolve(const Board& board, const Scan& scan) {
    Scan left = scan;  // the marks as each group finds them
    std::vector<Resolution> resolutions;
    for (const Group& group : scan.groups) {
        Resolution r;
        r.into = LastMarked(group.tiles, left);
        for (Cell c : group.tiles) {
            Fate fate = Fate::Stays;
            if (left[c].IsIncreaseTile)
                fate = SizeOf(board[c]) == TilesSize ? Fate::IsEaten : Fate::Grows;
            else if (r.into)
                fate = Fate::Collapses;
            r.tiles.push_back({c, fate});
            left[c] = Marks{};
        }
        resolutions.push_back(std::move(r));
    }
    return resolutions;
}

std::vector<Cell> BlockAround(Cell eaten) {
    std::vector<Cell> block;
    for (int x = std::max(eaten.x - 1, 0); x <= std::min(eaten.x + 1, FieldSize - 1); ++x)
        for (int y = std::max(eaten.y - 1, 0); y <= std::min(eaten.y + 1, FieldSize - 1); ++y) block.push_back({x, y});
    return block;
}

}  // namespace Assets::Code::Rules
