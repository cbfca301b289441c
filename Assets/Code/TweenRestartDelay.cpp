/*
 * Runs as a loop without an Update: each finish of the position tween starts a coroutine that
 * waits, draws new values for the pass and plays the tween again.
 */
#include "Assets/Code/TweenRestartDelay.h"

#include <algorithm>

#include "engine/host/Engine.h"
#include "engine/time/Routine.h"

namespace Assets::Code {

namespace {
// A value between two bounds given in either order.
float Between(engine::Random& random, float a, float b) { return random.Range(std::min(a, b), std::max(a, b)); }
}  // namespace

void TweenRestartDelay::Start() {
    TargetTweener = GetComponent<engine::PositionTweener>();
    Sprite = GetComponent<engine::SpriteRenderer>();
    if (!TargetTweener) return;
    TargetTweener->onFinished.push_back([this] { OnTweenFinished(); });
    // Both ends sit on the current spot, so a run before the first pass moves nothing.
    TargetTweener->from = TargetTweener->to = GetObject().LocalPosition();
}

void TweenRestartDelay::OnTweenFinished() { StartRoutine(Pass(Between(GetEngine().GetRandom(), Delay.x, Delay.y))); }

engine::Routine TweenRestartDelay::Pass(float delay) {
    co_await engine::WaitForSeconds(delay);
    auto& random = GetEngine().GetRandom();
    if (Sprite) Sprite->color = engine::Color(1, 1, 1, random.Range(0.5f, 2.0f));
    // The distance is always the anchor's width, so this sets the speed: a width of 1200 in 8
    // seconds is 150 a second.
    TargetTweener->duration = Between(random, Duration.x, Duration.y);
    engine::Vec3 a = Anchor->GetObject().LocalPosition();
    float y = random.Range(a.y, a.y + static_cast<float>(Anchor->height));
    TargetTweener->from = {a.x, y, a.z};
    TargetTweener->to = {a.x + static_cast<float>(Anchor->width), y, a.z};
    float s = random.Range(0.5f, 1.1f);
    GetObject().SetLocalScale({s, s, 0});
    // The finished tween stands at its end; rewinding makes it play from the new start.
    TargetTweener->ResetToBeginning();
    TargetTweener->PlayForward();
}

}  // namespace Assets::Code
