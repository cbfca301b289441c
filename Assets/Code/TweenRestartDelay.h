#pragma once
// Keeps a decorative sprite (a cloud, a bird) drifting across an area again and again, each pass after a
// random pause and at a random height, speed, opacity and size.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Rendering.h"
#include "engine/render/Widget.h"
#include "engine/time/Tweener.h"

namespace Assets::Code {

class TweenRestartDelay : public engine::Component {
public:
    engine::PositionTweener* TargetTweener = nullptr;
    engine::Vec2 Delay{1, 3};
    engine::Vec2 Duration{8, 12};
    engine::Widget* Anchor = nullptr;
    engine::SpriteRenderer* Sprite = nullptr;

    void OnTweenFinished();

protected:
    void Start() override;

private:
    engine::Routine Pass(float delay);
};

}  // namespace Assets::Code
