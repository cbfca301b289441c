#pragma once
// What a back end tells the game's input, one thing at a time: the input reads these, and a recording keeps and a
// replay gives back the same, so both sides share these plain values and nothing else of the input.
#include "engine/core/Math.h"

namespace engine {

enum class Key { Escape, Back, Space, Enter, Other };

// One thing the back end told the input, as a recording keeps it and a replay gives it back.
struct InputEvent {
    enum class Kind { Down, Move, Up, KeyDown, Away, Size } kind = Kind::Move;
    Vec2 at;  // Down, Move, Up: the pointer; Size: the screen
    Key key = Key::Other;
    bool operator==(const InputEvent&) const = default;
};

}  // namespace engine
