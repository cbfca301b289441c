#pragma once
// Which way a drag moves the board: a row (horizontal) or a column (vertical).

namespace Assets::Code {

enum class Directions { unknown = -1, horizontal = 0, vertical = 1 };

struct DirectionExtensions {
    static Directions Transpose(Directions d) {
        switch (d) {
            case Directions::horizontal: return Directions::vertical;
            case Directions::vertical: return Directions::horizontal;
            default: return Directions::unknown;
        }
    }
};

}  // namespace Assets::Code
