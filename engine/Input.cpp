/*
 * Keeps pointer and key state for one frame at a time and hides it while the input is covered.
 * BeginFrame clears the momentary flags, then the pointer events set them again.
 */
#include "engine/Input.h"

#include <algorithm>

namespace engine {

bool Input::PointerHeld() const {
    if (covered_) return coveredHeld_;
    return held_ && !unseenHold_;
}

bool Input::PointerPressed() const { return pressed_ && !covered_ && !unseenHold_; }

bool Input::PointerReleased() const { return released_ && !covered_ && !unseenHold_; }

bool Input::KeyPressed(Key key) const {
    return !covered_ && std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

void Input::SetCovered(bool covered) {
    if (covered == covered_) return;
    covered_ = covered;
    if (covered) {
        // Freezes what was visible at this moment; PointerHeld answers from it until the cover
        // goes.
        coveredHeld_ = held_ && !unseenHold_;
        coveredPosition_ = position_;
    } else if (held_ && !coveredHeld_) {
        // The press began under the cover, so it does not show up as held once uncovered.
        unseenHold_ = true;
    }
}

void Input::BeginFrame() {
    pressed_ = false;
    released_ = false;
    away_ = false;
    keys_.clear();
}

void Input::PointerDown(Vec2 position) {
    position_ = position;
    // A second down during a hold only moves the position and makes no new press.
    if (!held_) {
        pressed_ = true;
        unseenHold_ = covered_;
    }
    held_ = true;
}

void Input::PointerMove(Vec2 position) { position_ = position; }

void Input::PointerUp(Vec2 position) {
    position_ = position;
    if (held_) released_ = true;
    held_ = false;
    unseenHold_ = false;
}

}  // namespace engine
