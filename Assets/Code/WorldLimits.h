#pragma once
// What the world leaderboard takes of a round, agreed between the game and the server: the server refuses a
// submission past these limits for good, so the game does not send one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Assets::Code::WorldLimits {

// The replay file of one round, as the game writes it.
inline constexpr std::size_t kMaxReplayBytes = std::size_t{256} << 10;
// Steps a replay may run: an hour at 60 steps a second. The server plays every one of them to check the round, so
// this bounds the CPU time of one check (a few seconds of one core headless).
inline constexpr std::uint64_t kMaxReplaySteps = std::uint64_t{60} * 60 * 60;

// A player's id as the game makes it at its first launch: 128 random bits in lower-case hexadecimal.
inline constexpr std::size_t kPlayerIdDigits = 32;
inline bool IsPlayerId(const std::string& text) {
    return text.size() == kPlayerIdDigits && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace Assets::Code::WorldLimits
