/*
 * Checks the text line by line and word by word before FromRows sees it, so that a bad text ends
 * in a message with its place and not in an exception.
 */
#include "Assets/Code/Rules/BoardText.h"

#include <sstream>
#include <vector>

#include "engine/core/Convert.h"

namespace Assets::Code::Rules {

std::optional<Board> ParseBoard(const std::string& text, const std::string& fileName, std::string& error) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    while (!lines.empty() && engine::SplitWords(lines.back()).empty()) lines.pop_back();
    std::vector<std::vector<int>> rows;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string where = fileName + ":" + std::to_string(i + 1) + ": ";
        // Tested before the words, so a sixth line is reported as one too many whatever it holds.
        if (i >= static_cast<size_t>(FieldSize)) {
            error = where + "a board has five lines";
            return std::nullopt;
        }
        const std::vector<std::string> words = engine::SplitWords(lines[i]);  // a CR at the end is a blank
        // A blank line between rows is not dropped and fails here with 0 found.
        if (words.size() != static_cast<size_t>(FieldSize)) {
            error = where + "expected five tile values, found " + std::to_string(words.size());
            return std::nullopt;
        }
        std::vector<int> row;
        for (const std::string& w : words) {
            const std::optional<long long> v = engine::ParseInteger(w, 0, 99);
            // Two digits are not enough: 14 has no such size and 40 no such kind.
            if (!v || !IsTileValue(static_cast<int>(*v))) {
                error = where + "\"" + w + "\" is not a tile value (11, 12, 13, 21, ... 33)";
                return std::nullopt;
            }
            row.push_back(static_cast<int>(*v));
        }
        rows.push_back(row);
    }
    if (rows.size() != static_cast<size_t>(FieldSize)) {
        error = fileName + ":" + std::to_string(lines.size() + 1) + ": a board has five lines, found " +
                std::to_string(rows.size());
        return std::nullopt;
    }
    return FromRows(rows);
}

}  // namespace Assets::Code::Rules
