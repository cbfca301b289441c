#pragma once
// Score arithmetic that stops at the 32-bit limits instead of wrapping (signed overflow is undefined in C++).
#include <cstdint>
#include <limits>

namespace Assets::Code {

inline int Saturate(int64_t v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}
inline int SatAdd(int a, int b) { return Saturate(static_cast<int64_t>(a) + b); }
inline int SatMul(int a, int b) { return Saturate(static_cast<int64_t>(a) * b); }

}  // namespace Assets::Code
