#pragma once
// Moves of objects to a world position over game time, with an ease curve, an optional delay and a
// completion callback. A new move of an object replaces the one it is running.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Weak.h"
#include "engine/time/Clock.h"

namespace engine {

class Object;

enum class Ease {
    Linear,
    EaseInOutSine,  // slow start, slow end
    Spring,         // overshoots the target, then settles on it
};

// Maps progress 0..1 to eased progress; every curve gives exactly 0 at 0 and 1 at 1.
float EaseValue(Ease ease, float t);

struct MoveParams {
    double duration = 1;
    Ease ease = Ease::EaseInOutSine;
    double delay = 0;
    std::function<void()> onComplete;
};

using TweenId = uint64_t;

class TweenSystem {
public:
    explicit TweenSystem(const GameClock& clock) : clock_(clock) {}
    TweenId MoveTo(Object& object, Vec3 worldTarget, MoveParams params);
    // Its moves end where they are, without completing (also when the object is destroyed).
    void Stop(const Object& object);
    bool IsMoving(const Object& object) const;
    size_t ActiveCount() const { return moves_.size(); }
    // Frame step 5: moves every object and fires the completions of the moves that arrived.
    void Advance();

private:
    struct Move {
        TweenId id;
        Object* target;
        Weak<Object> alive;
        Vec3 from;
        Vec3 to;
        Micros startAt = -1;  // set at the first step after the delay
        Micros created;
        Micros delay;
        Micros duration;
        Ease ease;
        std::function<void()> onComplete;
        bool begun = false;
    };
    std::vector<Move> moves_;
    const GameClock& clock_;
    TweenId nextId_ = 1;
};

}  // namespace engine
