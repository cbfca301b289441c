#pragma once
// Pointer and key input for one frame. Mouse and touch both drive the one primary pointer; the back end
// makes sure a touch is never counted twice (once as a touch, once as the mouse it imitates).
#include <optional>
#include <string>
#include <vector>

#include "engine/core/InputEvent.h"
#include "engine/core/Math.h"

namespace engine {

class Input {
public:
    // Primary pointer (mouse button or first finger) is down.
    bool PointerHeld() const;
    // It went down since the last frame (true even when it was already lifted again).
    bool PointerPressed() const;
    bool PointerReleased() const;
    // Screen position in pixels of the game's view, origin at the lower left.
    Vec2 PointerPosition() const { return covered_ ? coveredPosition_ : position_; }
    bool KeyPressed(Key key) const;
    // Where a mouse rests over the game with no button down: none for a finger, outside the window, while the
    // pointer is held or while the game is covered. It only changes looks (a hovered button), so a replay
    // leaves it out.
    std::optional<Vec2> HoverPosition() const;

    // Something outside the game (a full-screen video) covers it: until it goes, the game sees the pointer as
    // it was when the cover came, and no presses, releases or keys. A finger that went down on the cover stays
    // unseen until it is lifted, so that it never becomes a press on what lies under the cover.
    void SetCovered(bool covered);
    bool Covered() const { return covered_; }

    Vec2 ScreenSize() const { return screen_; }
    // The edges of the screen the system keeps for itself (a notch, a home bar), in screen pixels: art may lie
    // under them, controls may not.
    Insets SafeInsets() const { return insets_; }
    void SetSafeInsets(Insets insets) { insets_ = insets; }
    bool QuitRequested() const { return quit_; }
    // The game was hidden since the last frame: a minimised window, a page sent to the background.
    bool WentAwayThisFrame() const { return away_; }

    // Back ends feed these.
    void BeginFrame();
    void PointerDown(Vec2 position);
    void PointerMove(Vec2 position);
    void PointerUp(Vec2 position);
    void KeyDown(Key key);
    void SetScreenSize(Vec2 size);
    // A real mouse moved to `position`, or left the window or gave way to a finger (none). A press ends it.
    void SetHover(std::optional<Vec2> position) { hover_ = position; }
    void RequestQuit() { quit_ = true; }
    // A drag cannot go on out of sight (a hidden page gets no more touches): it ends as a release would.
    void WentAway();
    void Feed(const InputEvent& event);
    // What was fed since BeginFrame, in order (a screen size only when it changed).
    const std::vector<InputEvent>& Fed() const { return fed_; }

private:
    void Release(Vec2 position);

    std::vector<InputEvent> fed_;
    bool held_ = false;
    bool pressed_ = false;
    bool released_ = false;
    bool quit_ = false;
    bool away_ = false;
    bool covered_ = false;
    bool coveredHeld_ = false;
    Vec2 coveredPosition_;
    bool unseenHold_ = false;  // a hold that began under the cover
    Vec2 position_;
    std::optional<Vec2> hover_;
    Vec2 screen_{540, 960};
    Insets insets_;
    std::vector<Key> keys_;
};

}  // namespace engine
