#include "engine/Input.h"

#include <algorithm>

namespace engine {

bool Input::KeyPressed(Key key) const { return std::find(keys_.begin(), keys_.end(), key) != keys_.end(); }

void Input::BeginFrame() {
    pressed_ = false;
    released_ = false;
    away_ = false;
    keys_.clear();
}

void Input::PointerDown(Vec2 position) {
    position_ = position;
    if (!held_) pressed_ = true;
    held_ = true;
}

void Input::PointerMove(Vec2 position) { position_ = position; }

void Input::PointerUp(Vec2 position) {
    position_ = position;
    if (held_) released_ = true;
    held_ = false;
}

}  // namespace engine
