#include "Assets/Code/TurnObserver.h"

#include "Assets/Code/Tiles/GameTile.h"

namespace Assets::Code {

std::vector<std::vector<int>> BoardValues(const GameManager& gm) {
    std::vector<std::vector<int>> rows;
    rows.reserve(GameManager::FieldSize);
    for (int y = GameManager::FieldSize - 1; y >= 0; --y) {
        std::vector<int> row;
        row.reserve(GameManager::FieldSize);
        for (int x = 0; x < GameManager::FieldSize; ++x) row.push_back(gm.tiles[x][y] ? gm.tiles[x][y]->Value() : 0);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace Assets::Code
