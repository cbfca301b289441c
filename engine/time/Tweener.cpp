/*
 * Plays a factor between 0 and 1 over game time and hands its eased value to Apply, which the
 * subclasses turn into a position or a scale. PlayForward only enables the component; the first
 * Update of a play notes its start time and factor, and later ones work out the progress from
 * these.
 */
#include "engine/time/Tweener.h"

#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/time/Clock.h"

namespace engine {

void TweenerBase::ResetToBeginning() {
    factor_ = 0;
    timing_ = false;
    Apply(EaseValue(ease, factor_));
}

void TweenerBase::PlayForward() {
    // Makes the next Update start a play from the current factor. After a finished play that is 1,
    // so a one-shot needs ResetToBeginning first or it ends as soon as its delay is over.
    timing_ = false;
    SetEnabled(true);
}

void TweenerBase::Update() {
    Micros now = GetRuntime().Clock().Now();
    if (!timing_) {
        timing_ = true;
        startAt_ = now + SecondsToMicros(delay);
        startFactor_ = factor_;
    }
    if (now < startAt_) return;
    double span = duration > 0 ? duration : 1e-6;
    double run = MicrosToSeconds(now - startAt_) / span;  // lengths of the tween travelled since the start
    double pos = startFactor_ + run;                      // distance along the play

    bool finished = false;
    float f = 0;
    switch (style) {
        case TweenStyle::Once:
            if (pos >= 1.0) {
                pos = 1.0;
                finished = true;
            }
            f = static_cast<float>(pos);
            break;
        case TweenStyle::Loop: {
            double frac = pos - std::floor(pos);
            f = static_cast<float>(frac);
            break;
        }
        case TweenStyle::PingPong: {
            double cycle = std::fmod(pos, 2.0);
            // Folds the second half back: 1.25 becomes 0.75.
            double tri = cycle <= 1.0 ? cycle : 2.0 - cycle;
            f = static_cast<float>(tri);
            break;
        }
    }
    factor_ = f;
    Apply(EaseValue(ease, factor_));
    if (finished) {
        // Disabled before the callbacks run, since doing it afterwards would cancel a play started
        // by one of them.
        SetEnabled(false);
        timing_ = false;
        // A callback may start the next play of this very tweener.
        auto callbacks = onFinished;
        for (auto& cb : callbacks)
            if (cb) cb();
    }
}

void PositionTweener::Apply(float eased) {
    Vec3 p = Vec3::Lerp(from, to, eased);
    if (worldSpace)
        GetObject().SetPosition(p);
    else
        GetObject().SetLocalPosition(p);
}

void ScaleTweener::Apply(float eased) { GetObject().SetLocalScale(Vec3::Lerp(from, to, eased)); }

}  // namespace engine
