#pragma once
// Reading a file that someone names (on the command line, or a copy found in a folder): it must be an ordinary file
// of bounded size. A FIFO would wait for a writer for ever, a device such as /dev/zero never ends, and a file of
// gigabytes would be read until memory runs out.
#include <cstddef>
#include <optional>
#include <string>

namespace engine {

// The whole text of the regular file at `path`, or no result and `error` ("PATH: what is wrong") when it is no
// such file, cannot be read or holds more than `cap` bytes.
std::optional<std::string> ReadInputFile(const std::string& path, size_t cap, std::string& error);

// "64 MiB", "1 KiB", "300 bytes".
std::string SizeText(size_t bytes);

}  // namespace engine
