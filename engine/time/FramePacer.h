#pragma once
// Paces the frames of a window that has no vertical sync on a high-resolution counter. Each frame's moment is set
// on a grid counted from the first frame, never from the end of the last one: waits that overshoot a little (as
// every sleep does) make one frame late, not every later frame early or late, so at 60 frames a second each frame
// lasts one game step on average and no frame repeats the last picture. A sleep gets close to the moment and a
// short spin on the counter meets it.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/time/Clock.h"

namespace engine {

struct PacerClock {
    std::function<uint64_t()> now;              // the counter
    std::function<void(uint64_t ticks)> sleep;  // at least this long (a sleep may overshoot)
    uint64_t frequency = 1000000000;            // ticks a second
};

class FramePacer {
public:
    // The first frame starts now.
    explicit FramePacer(PacerClock clock);

    // Ends the frame shown now: waits for the next moment of the grid of `rate` frames a second (no wait when
    // `rate` is 0 or less: something else paces the frames, such as vertical sync), then returns the frame's
    // length. The lengths add up to the counter's time exactly, without rounding that builds up; after a stall
    // (a dragged window, a debugger) a frame counts as kMaxFrame at most, and the grid starts again from there.
    Micros EndFrame(int rate);

    // Sleeps end this close to the moment at the latest; the rest is spun.
    static constexpr Micros kSpin = 1000;
    static constexpr Micros kMaxFrame = 100000;

private:
    uint64_t Now() const { return clock_.now(); }
    uint64_t TicksOf(Micros us) const;
    uint64_t Due() const;
    void Advance(uint64_t frames);

    PacerClock clock_;
    int rate_ = 0;
    uint64_t origin_ = 0;  // a moment of the grid: the frame `index_` frames later is due at origin_ + index_/rate_ s
    uint64_t index_ = 0;   // below rate_: origin_ moves on a whole second at a time, so nothing overflows
    uint64_t start_ = 0;   // where the measured time starts
    uint64_t shown_ = 0;   // when the last frame was shown
    Micros measured_ = 0;  // time from start_ to the last frame's end, in whole microseconds
};

// Whether frames paced by the display (vertical sync), of the given lengths, come `rate` to the second: their
// median within 1% of 1/rate s, so that a frame now and then slowed by other work does not count. Frames of a
// display of another rate, or of a sync that is only pretended (a virtual display), are not one game step each:
// a FramePacer paces those instead.
bool KeepsRate(std::vector<Micros> lengths, int rate);

}  // namespace engine
