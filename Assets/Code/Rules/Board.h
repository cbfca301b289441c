#pragma once
// The board as plain values: 5 x 5 tile values, no scene. Every rule of the game is a function over this
// (Drag.h, Review.h, Deal.h); the scene's tiles only carry out what those functions decide.
#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

namespace Assets::Code::Rules {

inline constexpr int FieldSize = 5;     // 5 x 5 cells
inline constexpr int TilesType = 3;     // kinds 1..3
inline constexpr int TilesSize = 3;     // growth levels 1..3; 3 is fully grown
inline constexpr int totalSimilar = 3;  // the shortest run of equal tiles that matches

// A tile value is type * 10 + size: 11, 12, 13, 21, ... 33.
constexpr int Valuate(int type, int size) { return type * 10 + size; }
constexpr int SizeOf(int value) { return value % 10; }
constexpr int TypeOf(int value) { return value / 10; }
constexpr bool IsTileValue(int value) {
    return TypeOf(value) >= 1 && TypeOf(value) <= TilesType && SizeOf(value) >= 1 && SizeOf(value) <= TilesSize;
}
// One growth level more; a fully grown tile stays as it is.
constexpr int Grown(int value) { return Valuate(TypeOf(value), std::min(SizeOf(value) + 1, TilesSize)); }
// A fresh random tile is never fully grown: size 1 or 2, drawn before the kind. `random.Range(min, max)` draws
// an integer in [min, max).
template <class Random>
int NewTile(Random& random) {
    const int size = random.Range(1, TilesSize);
    const int type = random.Range(1, TilesType + 1);
    return Valuate(type, size);
}

// Column x from the left, row y from the bottom.
struct Cell {
    int x = 0;
    int y = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct Board {
    std::array<int, size_t{FieldSize} * FieldSize> values{};  // [x * FieldSize + y]

    int& operator[](Cell c) { return values.at(static_cast<size_t>(c.x) * FieldSize + static_cast<size_t>(c.y)); }
    int operator[](Cell c) const { return values.at(static_cast<size_t>(c.x) * FieldSize + static_cast<size_t>(c.y)); }
    friend bool operator==(const Board&, const Board&) = default;
};

// Rows as text and traces write them: top row (y = 4) first, x = 0..4 in each. FromRows throws
// std::invalid_argument unless it is given five rows of five.
std::vector<std::vector<int>> ToRows(const Board& board);
Board FromRows(const std::vector<std::vector<int>>& rows);

}  // namespace Assets::Code::Rules
