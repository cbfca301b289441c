/*
 * Carries objects to world positions over game time. MoveTo records a move, and each Advance
 * places the object by the time passed since that move's start rather than by adding steps, so
 * uneven frames cause no drift. On arrival the object is set on the target itself, and the move is
 * removed before its completion runs.
 */
#include "engine/time/Tween.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace engine {

float EaseValue(Ease ease, float t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::EaseInOutSine: return 0.5f * (1.0f - std::cos(kPi * t));
        // The result may exceed 1: at t = 0.4 the cosine is -1, giving 1 + 0.135 * 0.6, about
        // 1.08.
        case Ease::Spring: {
            // A damped wobble around the target that is exactly on it at the end.
            float wobble = std::exp(-5.0f * t) * std::cos(2.5f * kPi * t) * (1.0f - t);
            return 1.0f - wobble;
        }
    }
    return t;
}

TweenId TweenSystem::MoveTo(Object& object, Vec3 worldTarget, MoveParams params) {
    // Keeps at most one move per object, so two never fight over its position.
    Stop(object);
    Move m{nextId_++,
           &object,
           Weak<Object>(&object),
           object.Position(),
           worldTarget,
           -1,
           clock_.Now(),
           SecondsToMicros(params.delay),
           SecondsToMicros(params.duration),
           params.ease,
           std::move(params.onComplete)};
    moves_.push_back(std::move(m));
    return moves_.back().id;
}

void TweenSystem::Stop(const Object& object) {
    std::erase_if(moves_, [&](const Move& m) { return m.target == &object; });
}

bool TweenSystem::IsMoving(const Object& object) const {
    return std::any_of(moves_.begin(), moves_.end(), [&](const Move& m) { return m.target == &object; });
}

void TweenSystem::Advance() {
    const Micros now = clock_.Now();
    // Completions may start new moves (or stop others); work on a snapshot of ids.
    std::vector<TweenId> ids;
    ids.reserve(moves_.size());
    for (auto& m : moves_) ids.push_back(m.id);
    for (TweenId id : ids) {
        // Looked up afresh for each id, as a completion may have erased moves or made the vector
        // reallocate.
        auto it = std::find_if(moves_.begin(), moves_.end(), [id](const Move& m) { return m.id == id; });
        if (it == moves_.end()) continue;
        Object* o = it->alive.Get();
        if (!o) {
            moves_.erase(it);
            continue;
        }
        if (!it->begun) {
            if (now - it->created < it->delay) continue;
            it->begun = true;
            // Counted from when the delay ran out, not from now: a 100 ms delay noticed at 110 ms
            // leaves the move 10 ms in.
            it->startAt = it->created + it->delay;
            // Read again because the object may have moved during the delay.
            it->from = o->Position();
        }
        Micros elapsed = now - it->startAt;
        // A zero duration fails this test and arrives at once, so nothing divides by zero.
        if (elapsed < it->duration) {
            float t = static_cast<float>(static_cast<double>(elapsed) / static_cast<double>(it->duration));
            o->SetPosition(Vec3::Lerp(it->from, it->to, EaseValue(it->ease, t)));
            continue;
        }
        o->SetPosition(it->to);
        auto done = std::move(it->onComplete);
        moves_.erase(it);
        if (!done) continue;
        // Game code, under the same guard as a component step: a fault is logged and the frame goes on.
        try {
            done();
        } catch (const std::exception& ex) {
            Log::Error(std::string("A move's completion failed: ") + ex.what(), o->name);
        } catch (...) {
            Log::Error("A move's completion failed with an unknown exception", o->name);
        }
    }
}

}  // namespace engine
