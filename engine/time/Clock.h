#pragma once
// Game time. Kept in whole microseconds so that waits end on the frame they should: thirty frames of
// 1/60 s are exactly half a second here, where summed floats would fall just short.
#include <cstdint>

namespace engine {

using Micros = int64_t;

constexpr Micros SecondsToMicros(double seconds) {
    double us = seconds * 1e6;
    return static_cast<Micros>(us < 0 ? us - 0.5 : us + 0.5);
}
constexpr double MicrosToSeconds(Micros us) { return static_cast<double>(us) / 1e6; }

class GameClock {
public:
    // Scaled time since launch: waits, routines and tweens run on it.
    Micros Now() const { return gameTime_; }
    double Seconds() const { return MicrosToSeconds(gameTime_); }
    // Unscaled time since launch.
    Micros RealNow() const { return realTime_; }
    // Scaled length of the last frame, in seconds (what per-frame motion multiplies by).
    float DeltaTime() const { return static_cast<float>(MicrosToSeconds(lastDelta_)); }
    uint64_t FrameCount() const { return frames_; }

    // 0 freezes game time; 1 is normal speed.
    float TimeScale() const { return timeScale_; }
    void SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }

    int TargetFrameRate() const { return targetFrameRate_; }
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }

    // End of a frame that lasted `realDelta` of wall time.
    void Advance(Micros realDelta);

private:
    Micros gameTime_ = 0;
    Micros realTime_ = 0;
    Micros lastDelta_ = 0;
    double carry_ = 0;  // fraction of a microsecond left over by a time scale that is not whole
    uint64_t frames_ = 0;
    float timeScale_ = 1;
    int targetFrameRate_ = 60;
};

}  // namespace engine
