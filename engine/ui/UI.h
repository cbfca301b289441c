#pragma once
// Buttons and the event lists they raise. A press on a button's collider followed by a release over the same
// button is a click; the nearest collider under the pointer takes the press, so a panel with a collider of its
// own keeps presses from the buttons behind it.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Rendering.h"

namespace engine {

class Input;

// Handlers in the order they were added. A handler may add or remove handlers (itself included) while the list
// is being raised; the change counts from the next raise.
class EventList {
public:
    using Handler = std::function<void()>;
    int Add(Handler handler);
    void Remove(int id);
    void Raise() const;
    size_t Count() const { return handlers_.size(); }

private:
    std::vector<std::pair<int, Handler>> handlers_;
    int next_ = 1;
};

class Clickable : public Component {
public:
    bool Pressed() const { return pressed_; }
    virtual void OnClick() = 0;
    void SetPressed(bool pressed);
    // A mouse rests on it: the face grows a little. Never shown together with the press look.
    bool Hovered() const { return hovered_; }
    void SetHovered(bool hovered);

protected:
    // Shown while held: the sprite of this object changes to `pressedImage` when one is given.
    std::string pressedImage;
    friend class UIEventSystem;

private:
    bool pressed_ = false;
    std::string normalImage_;
    bool hovered_ = false;
    Vec2 restSize_;
};

class Button : public Clickable {
public:
    EventList onClick;
    void SetPressedImage(std::string image) { pressedImage = std::move(image); }
    void OnClick() override { onClick.Raise(); }
};

// Plays a short press animation when clicked, then raises `onFinished` if it is still shown.
class AnimatedButton : public Clickable {
public:
    EventList onPress;     // at the click, before the animation
    EventList onFinished;  // when the animation has ended
    float duration = 0.2f;
    void SetPressedImage(std::string image) { pressedImage = std::move(image); }
    void OnClick() override;
    bool Animating() const { return animating_; }

private:
    Routine Press();
    bool animating_ = false;
};

// Turns pointer presses and releases into clicks, and shows which button a resting mouse is on. One lives in
// every scene with buttons.
class UIEventSystem : public Component {
protected:
    void Update() override;

private:
    Clickable* Under(Vec2 screen) const;
    void TrackPress(const Input& in);
    void ShowHover(Clickable* c);
    Weak<Clickable> pressed_;
    Weak<Clickable> hovered_;
};

}  // namespace engine
