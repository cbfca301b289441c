#include "Assets/Code/Rules/BoardText.h"

#include <sstream>
#include <vector>

namespace Assets::Code::Rules {

namespace {

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// A decimal number with an optional sign, short enough never to overflow.
bool ToInt(const std::string& s, int& out) {
    if (s.empty() || s.size() > 9) return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    out = std::stoi(s);
    return true;
}

}  // namespace

std::optional<Board> ParseBoard(const std::string& text, const std::string& fileName, std::string& error) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    while (!lines.empty() && Words(lines.back()).empty()) lines.pop_back();
    std::vector<std::vector<int>> rows;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string where = fileName + ":" + std::to_string(i + 1) + ": ";
        if (i >= static_cast<size_t>(FieldSize)) {
            error = where + "a board has five lines";
            return std::nullopt;
        }
        const std::vector<std::string> words = Words(lines[i]);  // a CR at the end is a blank
        if (words.size() != static_cast<size_t>(FieldSize)) {
            error = where + "expected five tile values, found " + std::to_string(words.size());
            return std::nullopt;
        }
        std::vector<int> row;
        for (const std::string& w : words) {
            int v = 0;
            if (!ToInt(w, v) || !IsTileValue(v)) {
                error = where + "\"" + w + "\" is not a tile value (11, 12, 13, 21, ... 33)";
                return std::nullopt;
            }
            row.push_back(v);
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
