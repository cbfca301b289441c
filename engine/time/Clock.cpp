/*
 * Moves real and game time on by one frame, scaling only the latter.
 */
#include "engine/time/Clock.h"

#include <cmath>

namespace engine {

void GameClock::Advance(Micros realDelta) {
    if (realDelta < 0) realDelta = 0;
    realTime_ += realDelta;
    ++frames_;
    if (timeScale_ == 1.0f) {
        lastDelta_ = realDelta;
    } else {
        // At scale 0.5, two 3 µs frames give 1 and then 2, not 1 twice.
        double scaled = static_cast<double>(realDelta) * timeScale_ + carry_;
        double whole = std::floor(scaled);
        carry_ = scaled - whole;
        lastDelta_ = static_cast<Micros>(whole);
    }
    gameTime_ += lastDelta_;
}

}  // namespace engine
