#pragma once
// Plays a recorded replay again: headless as a check, or in a window to watch it.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/Platform.h"
#include "engine/io/Replay.h"

namespace haymaw {

struct ReplayResult {
    std::vector<std::string> recordedEnds;  // "end N SCORE HOW" as the recording noted them
    std::vector<std::string> replayedEnds;  // the same, as the replay played them
    int recordedScore = 0;                  // of the file's last round
    int finalScore = 0;
    bool Matches() const { return recordedEnds == replayedEnds; }
};

// Plays `replay` from the launch it was recorded in, in a fresh data folder of its own, on `window` or headless
// (`window` null), `speed` times as fast as normal in a window. No result, with `error` saying why, when the replay
// was recorded by another version of the game or with another configuration than the one in `resources`.
// `trace`, when given, gets the trace lines of the run (see Playback).
std::optional<ReplayResult> PlayReplay(const engine::Replay& replay, const std::string& fileName,
                                       const std::string& resources, engine::Platform* window, int speed,
                                       std::ostream* trace, std::string& error);

}  // namespace haymaw
