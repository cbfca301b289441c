#pragma once
// What every parser's fuzz target shares: the input as text, and quiet logs (a parser logs what it refuses).
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/Log.h"

inline std::string FuzzText(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::Log::SetEcho(false), true);
    (void)quiet;
    return std::string(reinterpret_cast<const char*>(data), size);
}
