#include "engine/ui/UI.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/time/Clock.h"
#include "engine/time/Routine.h"
#include "engine/ui/Input.h"
#include "engine/ui/Physics.h"

namespace engine {

int EventList::Add(Handler handler) {
    handlers_.emplace_back(next_, std::move(handler));
    return next_++;
}

void EventList::Remove(int id) {
    std::erase_if(handlers_, [id](auto& h) { return h.first == id; });
}

void EventList::Raise() const {
    auto snapshot = handlers_;
    for (auto& [id, handler] : snapshot)
        if (handler) handler();
}

void Clickable::SetPressed(bool pressed) {
    if (pressed == pressed_) return;
    pressed_ = pressed;
    if (pressedImage.empty()) return;
    auto* sprite = GetComponent<SpriteRenderer>();
    if (!sprite) return;
    if (pressed) {
        normalImage_ = sprite->image;
        sprite->image = pressedImage;
    } else {
        sprite->image = normalImage_;
    }
    // The pressed art's face sits lower on its lip (6 of 120 units): the caption and icon go down with it.
    const float sink = 0.05f * sprite->size.y * (pressed ? -1.0f : 1.0f);
    for (Object* child : GetObject().Children()) child->SetLocalPosition(child->LocalPosition() + Vec3{0, sink, 0});
}

// Enough to tell which button the mouse is on, small enough that the face keeps clear of its neighbours.
constexpr float kHoverGrowth = 1.05f;

void Clickable::SetHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    auto* sprite = GetComponent<SpriteRenderer>();
    if (!sprite) return;
    if (hovered) {
        restSize_ = sprite->size;
        sprite->size = restSize_ * kHoverGrowth;
    } else {
        sprite->size = restSize_;
    }
}

void AnimatedButton::OnClick() {
    if (animating_) return;
    onPress.Raise();
    StartRoutine(Press());
}

Routine AnimatedButton::Press() {
    animating_ = true;
    Object& o = GetObject();
    Vec3 rest = o.LocalScale();
    Micros start = GetRuntime().Clock().Now();
    Micros length = SecondsToMicros(duration);
    // A quick squash and release.
    while (GetRuntime().Clock().Now() - start < length) {
        float t = static_cast<float>(GetRuntime().Clock().Now() - start) / static_cast<float>(length);
        float k = 1 - 0.12f * std::sin(t * kPi);
        o.SetLocalScale({rest.x * k, rest.y * k, rest.z});
        co_await WaitForNextFrame();
    }
    o.SetLocalScale(rest);
    animating_ = false;
    // Hidden (or its screen left) while it was pressed: what it stood for is gone, so it raises nothing.
    if (IsActiveAndEnabled()) onFinished.Raise();
}

Clickable* UIEventSystem::Under(Vec2 screen) const {
    const Runtime& e = GetRuntime();
    Camera* cam = e.MainCamera();
    if (!cam) return nullptr;
    auto hit = Physics::Raycast(GetScene(), cam->ScreenPointToRay(screen));
    if (!hit) return nullptr;
    auto* c = hit->object->GetComponent<Clickable>();
    return c && c->IsActiveAndEnabled() ? c : nullptr;
}

void UIEventSystem::Update() {
    const Input& in = GetRuntime().GetInput();
    // The press look and its sunk caption are measured on the plain face.
    if (in.PointerPressed() || in.PointerHeld()) ShowHover(nullptr);
    TrackPress(in);
    std::optional<Vec2> hover = in.HoverPosition();
    ShowHover(hover && !pressed_.Get() ? Under(*hover) : nullptr);
}

void UIEventSystem::TrackPress(const Input& in) {
    if (in.PointerPressed()) {
        if (Clickable* old = pressed_.Get()) old->SetPressed(false);
        Clickable* c = Under(in.PointerPosition());
        pressed_ = c;
        if (c) c->SetPressed(true);
    }
    Clickable* held = pressed_.Get();
    if (!held) return;
    if (in.PointerHeld()) {
        held->SetPressed(Under(in.PointerPosition()) == held);
        return;
    }
    held->SetPressed(false);
    pressed_ = nullptr;
    if (Under(in.PointerPosition()) == held && held->IsActiveAndEnabled()) held->OnClick();
}

void UIEventSystem::ShowHover(Clickable* c) {
    Clickable* old = hovered_.Get();
    if (old == c) return;
    if (old) old->SetHovered(false);
    hovered_ = c;
    if (c) c->SetHovered(true);
}

}  // namespace engine
