#pragma once
// What a back end tells the game's input, one thing at a time: the input reads these, and a recording keeps and a
// replay gives back the same, so both sides share these plain values and nothing else of the input.
#include "engine/core/Math.h"

namespace engine {

enum class Key { Escape, Back, Space, Enter, Other };

// The edges of a screen the system keeps for itself (a notch, a home bar), in screen pixels.
struct Insets {
    float top = 0, bottom = 0, left = 0, right = 0;
    bool operator==(const Insets&) const = default;
};

// One thing the back end told the input, as a recording keeps it and a replay gives it back.
struct InputEvent {
    enum class Kind { Down, Move, Up, KeyDown, Away, Size } kind = Kind::Move;
    Vec2 at;  // Down, Move, Up: the pointer; Size: the screen
    Key key = Key::Other;
    bool operator==(const InputEvent&) const = default;
};

}  // namespace engine
