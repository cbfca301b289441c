/*
 * Turns text into whole numbers or words, and bytes into hexadecimal, with no state kept between
 * calls. The number reader gathers an unsigned magnitude first and applies the sign and the
 * caller's range only after the last character has been checked.
 */
#include "engine/core/Convert.h"

#include <cstdint>
#include <sstream>

namespace engine {

std::optional<long long> ParseInteger(std::string_view text, long long min, long long max, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<long long> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (text.empty()) return fail("nothing where a whole number belongs");
    const bool negative = text[0] == '-';
    size_t i = negative || text[0] == '+' ? 1 : 0;
    if (i == text.size()) return fail("\"" + std::string(text) + "\" is not a whole number");
    // The magnitude of the smallest long long; beyond it the digits are still checked but no longer counted.
    constexpr uint64_t kLimit = uint64_t{1} << 63;
    uint64_t magnitude = 0;
    bool tooLarge = false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return fail("\"" + std::string(text) + "\" is not a whole number");
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Tested before multiplying, so the magnitude never passes 2^63. After 922337203685477580
        // a digit 8 still fits, giving exactly 2^63, while a 9 lowers the bound to
        // 922337203685477579 and sets the flag.
        if (magnitude > (kLimit - digit) / 10) tooLarge = true;
        if (!tooLarge) magnitude = magnitude * 10 + digit;
    }
    // A magnitude of exactly 2^63 exists only as a negative long long.
    if (!tooLarge && !(magnitude == kLimit && !negative)) {
        // The negation is unsigned because it may wrap: 0 - 2^63 is 2^63 again, which converts to
        // the smallest long long, where a signed negation would overflow.
        const auto value = static_cast<long long>(negative ? 0 - magnitude : magnitude);
        if (value >= min && value <= max) return value;
    }
    return fail(std::string(text) + " is outside " + std::to_string(min) + " to " + std::to_string(max));
}

std::string ToHex(const void* data, size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::string text;
    text.reserve(2 * size);
    for (size_t i = 0; i < size; ++i) {
        // High half first, so the byte 0x3F becomes "3F".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

std::vector<std::string> SplitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

}  // namespace engine
