#pragma once
// Tweener components: a value on the object played from `from` to `to` over `duration` seconds of game time,
// once, looping or ping-ponging. Finished callbacks run when a one-shot play reaches its end.
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/time/Tween.h"

namespace engine {

enum class TweenStyle { Once, Loop, PingPong };

class TweenerBase : public Component {
public:
    float duration = 1;
    float delay = 0;
    TweenStyle style = TweenStyle::Once;
    Ease ease = Ease::Linear;
    std::vector<std::function<void()>> onFinished;

    // Back to the start value, without playing.
    void ResetToBeginning();
    void PlayForward();
    // Progress 0..1 of the current play.
    float Factor() const { return factor_; }
    bool IsPlaying() const { return Enabled(); }

protected:
    void Update() override;
    virtual void Apply(float eased) = 0;

private:
    float factor_ = 0;
    bool timing_ = false;  // the start time is taken at the first step of a play
    Micros startAt_ = 0;
    float startFactor_ = 0;
};

class PositionTweener : public TweenerBase {
public:
    Vec3 from;
    Vec3 to;
    bool worldSpace = false;

protected:
    void Apply(float eased) override;
};

class ScaleTweener : public TweenerBase {
public:
    Vec3 from{1, 1, 1};
    Vec3 to{1, 1, 1};

protected:
    void Apply(float eased) override;
};

}  // namespace engine
