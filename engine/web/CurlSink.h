#pragma once
// Where libcurl hands over an answer's body, a piece at a time, from inside its own C frames: nothing may be
// thrown back through them. A piece that cannot be kept ends the transfer (libcurl's write error) and is logged.
#include <cstddef>
#include <functional>
#include <string>

#include "engine/io/Files.h"

namespace engine {

struct CurlSink {
    Bytes* body = nullptr;
    size_t cap = 0;
    bool overflow = false;
    std::string failure;  // why a piece could not be kept, when one could not
    // Keeps a piece (appends it to `body` when not set).
    std::function<void(const char* data, size_t length)> keep;
};

// libcurl's write callback, with a CurlSink as its user data.
size_t CurlWrite(char* data, size_t size, size_t count, void* user) noexcept;

}  // namespace engine
