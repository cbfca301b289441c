#pragma once
// The board as text, as Config/StartField and a scripted run's --board file hold it: five lines of five tile
// values separated by blanks, top row (y = 4) first. Line ends may be CR LF; blank lines at the end are fine.
#include <optional>
#include <string>

#include "Assets/Code/Rules/Board.h"

namespace Assets::Code::Rules {

// No board, and `error` of the form "FILE:LINE: what is wrong", when the text is not such a board.
std::optional<Board> ParseBoard(const std::string& text, const std::string& fileName, std::string& error);

}  // namespace Assets::Code::Rules
