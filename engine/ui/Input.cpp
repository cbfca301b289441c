/*
 * Keeps the pointer and key state that the game queries each frame. BeginFrame clears what lasts
 * one frame; the feeding calls then update the state and append to fed_, and Feed sends a stored
 * event back through those same calls, so it is recorded again. The cover acts in two ways:
 * queries hide the live state while it lasts, and unseenHold_ hides a hold begun under it until
 * release.
 */
#include "engine/ui/Input.h"

#include <algorithm>

namespace engine {

bool Input::PointerHeld() const {
    if (covered_) return coveredHeld_;
    return held_ && !unseenHold_;
}

bool Input::PointerPressed() const { return pressed_ && !covered_ && !unseenHold_; }

bool Input::PointerReleased() const { return released_ && !covered_ && !unseenHold_; }

bool Input::KeyPressed(Key key) const { return !covered_ && std::find(keys_.begin(), keys_.end(), key) != keys_.end(); }

std::optional<Vec2> Input::HoverPosition() const {
    if (covered_ || held_) return std::nullopt;
    return hover_;
}

void Input::SetCovered(bool covered) {
    // Only a change counts: a repeated true would overwrite the snapshot with later state. A hold
    // seen before the cover came is still held after it goes, if never lifted.
    if (covered == covered_) return;
    covered_ = covered;
    if (covered) {
        coveredHeld_ = held_ && !unseenHold_;
        coveredPosition_ = position_;
    } else if (held_ && !coveredHeld_) {
        unseenHold_ = true;
    }
}

void Input::BeginFrame() {
    pressed_ = false;
    released_ = false;
    away_ = false;
    keys_.clear();
    fed_.clear();
}

void Input::PointerDown(Vec2 position) {
    fed_.push_back({InputEvent::Kind::Down, position, Key::Other});
    position_ = position;
    hover_.reset();
    // A second Down during a hold is no new press and leaves the hold seen or unseen as it was.
    if (!held_) {
        pressed_ = true;
        unseenHold_ = covered_;
    }
    held_ = true;
}

void Input::PointerMove(Vec2 position) {
    fed_.push_back({InputEvent::Kind::Move, position, Key::Other});
    position_ = position;
}

void Input::PointerUp(Vec2 position) {
    fed_.push_back({InputEvent::Kind::Up, position, Key::Other});
    Release(position);
}

void Input::KeyDown(Key key) {
    fed_.push_back({InputEvent::Kind::KeyDown, {}, key});
    keys_.push_back(key);
}

void Input::SetScreenSize(Vec2 size) {
    if (size == screen_) return;
    fed_.push_back({InputEvent::Kind::Size, size, Key::Other});
    screen_ = size;
}

void Input::WentAway() {
    fed_.push_back({InputEvent::Kind::Away, {}, Key::Other});
    away_ = true;
    hover_.reset();
    if (held_) Release(position_);
}

void Input::Feed(const InputEvent& e) {
    switch (e.kind) {
        case InputEvent::Kind::Down: PointerDown(e.at); break;
        case InputEvent::Kind::Move: PointerMove(e.at); break;
        case InputEvent::Kind::Up: PointerUp(e.at); break;
        case InputEvent::Kind::KeyDown: KeyDown(e.key); break;
        case InputEvent::Kind::Away: WentAway(); break;
        case InputEvent::Kind::Size: SetScreenSize(e.at); break;
    }
}

void Input::Release(Vec2 position) {
    position_ = position;
    // Must run before the two flags are cleared. An Up with no hold moves the pointer but reports
    // no release.
    if (held_ && !unseenHold_) released_ = true;  // a hold the game never saw ends unseen too
    held_ = false;
    unseenHold_ = false;
}

}  // namespace engine
