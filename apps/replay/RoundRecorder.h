#pragma once
// Every round the player plays is kept in the data folder as a replay (see engine/io/Replay.h): the game's version
// and configuration, the seed, the store and the input of every step since the launch, so that `haymaw --replay`
// plays it again exactly. A round is kept once its first drag is released; the last kKept rounds stay, and the
// round of the best score is kept besides as "best.txt", and a downloaded configuration they were played with as
// "GameConfig-MD5.xml". Files are only ever appended to, away from the frame. A finished round that beats the best
// is handed to the world leaderboard (Assets/Code/WorldScores.h).
#include <optional>
#include <string>

#include "Assets/Code/TurnObserver.h"
#include "engine/core/SerialWork.h"
#include "engine/core/Weak.h"
#include "engine/host/Engine.h"
#include "engine/io/Replay.h"

namespace Assets::Code {
class LevelsManager;
}

namespace haymaw {

// The game's version as "Config/version" gives it, without white space: "1.0".
std::string GameVersion(engine::Engine& engine);
// The name of the copy of a game configuration, by its MD5, that is kept beside the replays played with it.
std::string ConfigurationCopyName(const std::string& md5);

// Numbers the rounds of a launch and says how each one ended, in the words of a replay's marks.
class RoundTally {
public:
    // "round N".
    std::string Begin();
    // "end N SCORE over|restart|quit", or nothing for a round that has already ended.
    std::optional<std::string> End(const Assets::Code::GameManager& gm, int score, bool quitting);
    int Round() const { return round_; }
    bool Open() const { return open_; }

private:
    int round_ = 0;
    bool open_ = false;
};

class RoundRecorder : public Assets::Code::TurnObserver {
public:
    static constexpr int kKept = 20;
    static constexpr const char* kBestFile = "best.txt";

    // Records the launch of `engine` into `folder` (made when missing). Call after the scene is built and before
    // its first step.
    RoundRecorder(engine::Engine& engine, std::string folder);
    // The game is closing: ends the round in progress and writes everything.
    ~RoundRecorder() override;
    RoundRecorder(const RoundRecorder&) = delete;
    RoundRecorder& operator=(const RoundRecorder&) = delete;

    // Returns once everything recorded so far is in the files.
    void Wait();
    // The file of the round in progress, once it is kept.
    const std::string& RoundFile() const { return roundFile_; }

    void OnBoardReady(Assets::Code::GameManager& gm) override;
    void OnDragReleased(Assets::Code::GameManager& gm, Assets::Code::Directions dir, int line, int counter,
                        bool charged, const std::vector<std::vector<int>>& before) override;
    void OnRoundEnd(Assets::Code::GameManager& gm, int score) override;

private:
    void OnStep(const engine::Input& input);
    // Keeps a copy of the configuration in use, unless it is the built-in one.
    void KeepConfiguration(const Assets::Code::LevelsManager& levels, const std::string& md5);
    void EndRound(int score, bool quitting);
    // Hands every step recorded since the last time to the writer.
    void Flush();

    engine::Engine& engine_;
    engine::Weak<Assets::Code::GameManager> game_;
    std::string folder_;
    std::string launchName_;
    engine::ReplayWriter writer_;
    std::string session_;    // the whole launch so far: a round's file begins with it
    std::string roundFile_;  // empty until the round in progress is kept
    RoundTally tally_;
    int bestBefore_ = 0;  // the best score when the round began
    int stepsSinceFlush_ = 0;
    uint64_t steps_ = 0;        // the launch's steps so far
    bool roundBroken_ = false;  // only the writer's jobs touch it: a write to the round's file failed
    engine::SerialWork work_;
};

}  // namespace haymaw
