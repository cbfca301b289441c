#pragma once
// The one random generator of the game. Seedable, and the same seed gives the same sequence on every
// platform (no standard-library distributions, whose results differ between implementations).
#include <cstdint>

namespace engine {

class Random {
public:
    explicit Random(uint64_t seed = 0x5EEDF00Dull) { Seed(seed); }
    void Seed(uint64_t seed);
    // Integer in [min, max); min itself when the range is empty.
    int Range(int min, int max);
    // Float in [min, max], both ends included.
    float Range(float min, float max);
    uint64_t Next();

private:
    uint64_t state_ = 0;
};

}  // namespace engine
