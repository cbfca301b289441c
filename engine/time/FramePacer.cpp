#include "engine/time/FramePacer.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace engine {

FramePacer::FramePacer(PacerClock clock) : clock_(std::move(clock)) {
    clock_.frequency = std::max<uint64_t>(clock_.frequency, 1);
    start_ = Now();
    shown_ = start_;
}

uint64_t FramePacer::TicksOf(Micros us) const {
    return static_cast<uint64_t>(std::max<Micros>(us, 0)) * clock_.frequency / 1000000;
}

uint64_t FramePacer::Due() const { return origin_ + index_ * clock_.frequency / static_cast<uint64_t>(rate_); }

void FramePacer::Advance(uint64_t frames) {
    const auto rate = static_cast<uint64_t>(rate_);
    index_ += frames;
    origin_ += index_ / rate * clock_.frequency;
    index_ %= rate;
}

Micros FramePacer::EndFrame(int rate) {
    uint64_t now = Now();
    if (rate > 0) {
        if (rate != rate_) {  // a new grid, from the frame just shown
            rate_ = rate;
            origin_ = shown_;
            index_ = 0;
        }
        Advance(1);
        const uint64_t due = Due();
        if (now < due) {
            const uint64_t spin = TicksOf(kSpin);
            if (due - now > spin) clock_.sleep(due - now - spin);
            while ((now = Now()) < due) {
            }
        } else {
            // Late: shown at once. The moments of the grid that went by meanwhile are passed over, so the frames
            // after this one are on time again rather than hurried to catch up.
            Advance((now - due) / clock_.frequency * static_cast<uint64_t>(rate_) +
                    (now - due) % clock_.frequency * static_cast<uint64_t>(rate_) / clock_.frequency);
        }
    } else {
        rate_ = 0;
    }
    shown_ = now;
    const uint64_t ticks = now - start_;
    const uint64_t f = clock_.frequency;
    const auto total = static_cast<Micros>(ticks / f * 1000000 + ticks % f * 1000000 / f);
    const Micros length = total - measured_;
    measured_ = total;
    return std::min(length, kMaxFrame);
}

bool KeepsRate(std::vector<Micros> lengths, int rate) {
    if (lengths.empty() || rate <= 0) return false;
    auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
    std::nth_element(lengths.begin(), middle, lengths.end());
    const Micros period = 1000000 / rate;
    return *middle >= period - period / 100 && *middle <= period + period / 100;
}

}  // namespace engine
