#pragma once
// Plays a recorded replay again: headless as a check, or in a window to watch it.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/host/Platform.h"
#include "engine/io/Replay.h"

namespace haymaw {

struct ReplayResult {
    std::vector<std::string> recordedEnds;  // "end N SCORE HOW" as the recording noted them
    std::vector<std::string> replayedEnds;  // the same, as the replay played them
    // The recording stops before its last round ended (the game was killed or crashed): there is no end to compare.
    bool cutShort = false;
    int recordedScore = 0;  // of the file's last round, when it ended
    // Of the file's last round as the replay played it: its score when it ended, even when the next round has begun
    // (a round ended by Restart), else the score when the steps ran out.
    int finalScore = 0;
    bool Matches() const { return recordedEnds == replayedEnds; }
};

// The folders a replay's configuration is looked for in, besides the built-in one: the replay's own folder (where
// the game keeps a copy of each downloaded configuration a round was played with), the one above it (the data
// folder, with the downloaded copies themselves) and `dataFolder`.
std::vector<std::string> ConfigurationFolders(const std::string& replayFile, const std::string& dataFolder);

// Plays `replay` from the launch it was recorded in, in a fresh data folder of its own, on `window` or headless
// (`window` null), `speed` times as fast as normal in a window. The configuration is the one the replay names by its
// MD5: the built-in one in `resources`, or a file "GameConfig*.xml" with that MD5 in one of `configFolders`. No
// result, with `error` saying why, when the replay was recorded by another version of the game or with a
// configuration that is not found. `trace`, when given, gets the trace lines of the run (see Playback).
std::optional<ReplayResult> PlayReplay(const engine::Replay& replay, const std::string& fileName,
                                       const std::string& resources, const std::vector<std::string>& configFolders,
                                       engine::Platform* window, int speed, std::ostream* trace, std::string& error);

}  // namespace haymaw
