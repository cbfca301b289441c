#pragma once
// A recorded run in a compact text: what it started from (the game's version and configuration, the seed, the
// screen and the store) and the input of each of its game steps, so that the run can be played again exactly.
//
//   GAME replay 1                (the game's name, then the format's number)
//   version 1.0
//   config 0123456789ABCDEF0123456789ABCDEF
//   seed 42
//   screen 540 960
//   store IsFirsrGame 1          (one line a key)
//   steps
//   w 120                        (120 steps without input)
//   d 270 480                    (one step: the pointer went down there; a step's events are joined by ", ")
//   m 275.5 480, u 275.5 480     (moves, releases; k escape|back|space|enter|other; a: went away; s W H: screen)
//   mark end 1 120 over          (a note about the run so far, for the check: round N, end N SCORE HOW)
//
// A game can be killed while it writes: a last line without its line end is left out, and the replay plays up to
// the last whole line.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/InputEvent.h"
#include "engine/core/Math.h"

namespace engine {

struct Replay {
    std::string version;
    std::string config;
    uint64_t seed = 0;
    Vec2 screen;
    std::map<std::string, int> store;
    std::map<uint64_t, std::vector<InputEvent>> input;  // by step, the first being 1; steps without input absent
    uint64_t steps = 0;
    std::vector<std::pair<uint64_t, std::string>> marks;  // each made after that many steps
    int cutLine = 0;  // the number of a last line that was cut off (and left out), else 0
};

// A day of game steps: no launch of the game is recorded for longer, and a replay beyond it would never end.
inline constexpr uint64_t kMaxReplaySteps = uint64_t{60} * 60 * 60 * 24;
// The largest screen side a replay may give, in pixels; pointers stay within a margin of this around the screen.
inline constexpr float kMaxReplayScreen = 16384;

// The first line of a replay of the game named `appName`.
inline std::string ReplayFirstLine(const std::string& appName) { return appName + " replay 1"; }
// The header, up to and with its "steps" line.
std::string FormatReplayHeader(const Replay& replay, const std::string& appName);
// One step's line; several steps without input are one "w N" line (see ReplayWriter).
std::string FormatReplayEvents(const std::vector<InputEvent>& events);
// Gives "FILE:LINE: what is wrong" and no result when the text is not a whole replay.
std::optional<Replay> ParseReplay(const std::string& text, const std::string& fileName, const std::string& appName,
                                  std::string& error);

// Builds the body of a replay step by step.
class ReplayWriter {
public:
    void Step(const std::vector<InputEvent>& events);
    void Mark(const std::string& text);
    // The text made since the last call, the steps without input at its end included: a game killed after it leaves
    // a replay that runs to that step.
    std::string Take();

private:
    void FlushIdle();
    std::string text_;
    uint64_t idle_ = 0;
};

}  // namespace engine
