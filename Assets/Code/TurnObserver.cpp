/*
 * Converts the game's current board into plain rows of integers for observers.
 */
#include "Assets/Code/TurnObserver.h"

#include "Assets/Code/GameManager.h"

namespace Assets::Code {

std::vector<std::vector<int>> BoardValues(const GameManager& gm) { return Rules::ToRows(gm.Values()); }

}  // namespace Assets::Code
