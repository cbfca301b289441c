#pragma once
// Numbers read from text and bytes written as text: the one reader of whole numbers (configuration, the store,
// scripts, command lines, format strings) and the one hexadecimal writer (digests, escapes).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A whole decimal number from `min` to `max`: an optional sign, then digits, and nothing else (a format that
// allows spaces around it trims them first). Empty text, anything but digits after the sign, and a value outside
// the range, however many digits it has, give no value; `error`, when given, then says which it was.
std::optional<long long> ParseInteger(std::string_view text, long long min, long long max,
                                      std::string* error = nullptr);

// The words of a line: the runs of characters between spaces, tabs and line ends.
std::vector<std::string> SplitWords(const std::string& line);

// Two upper-case hexadecimal digits per byte, in order.
std::string ToHex(const void* data, size_t size);

}  // namespace engine
