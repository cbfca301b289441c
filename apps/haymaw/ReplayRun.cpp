#include "apps/haymaw/ReplayRun.h"

#include <stdlib.h>

#include <filesystem>

#include "Assets/Code/LevelsManager.h"
#include "Assets/Scene/GameScene.h"
#include "apps/haymaw/Playback.h"
#include "apps/replay/RoundRecorder.h"
#include "engine/backends/headless/HeadlessPlatform.h"
#include "engine/core/Engine.h"
#include "engine/io/KeyValueStore.h"

namespace haymaw {

namespace {

// Sees the round ends of the replay as the recorder saw those of the recording.
class EndWatch : public Assets::Code::TurnObserver {
public:
    RoundTally tally;
    std::vector<std::string> ends;
    bool done = false;

    void OnBoardReady(GameManager& gm) override {
        if (!done) tally.Begin();
        TurnObserver::OnBoardReady(gm);
    }
    void OnRoundEnd(GameManager& gm, int score) override {
        if (!done)
            if (auto end = tally.End(gm, score, false)) ends.push_back(*end);
        TurnObserver::OnRoundEnd(gm, score);
    }
};

int ScoreOf(const std::string& end) {
    // "end N SCORE HOW"
    size_t a = end.find(' ', 4);
    return a == std::string::npos ? 0 : std::atoi(end.c_str() + a + 1);
}

// A folder of its own under the system's temporary folder, gone again when the replay ends.
struct TemporaryFolder {
    std::string path;
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "haymaw-replay-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

std::optional<ReplayResult> PlayReplay(const engine::Replay& replay, const std::string& fileName,
                                       const std::string& resources, engine::Platform* window, int speed,
                                       std::ostream* trace, std::string& error) {
    TemporaryFolder data;
    if (data.path.empty()) {
        error = "no temporary folder could be made for the replay";
        return std::nullopt;
    }
    {
        engine::KeyValueStore store(data.path + "/store.txt", engine::KeyValueStore::HeaderFor(kAppName));
        for (const auto& [key, value] : replay.store) store.SetInt(key, value);
        store.Save();
    }
    engine::HeadlessPlatform headless(replay.screen);
    engine::Platform& platform = window ? *window : static_cast<engine::Platform&>(headless);
    engine::Engine engine(platform, {resources, data.path, replay.seed, true, true, kAppName, kAppTitle});
    engine.GetInput().SetScreenSize(replay.screen);  // the layout the player had, whatever this window's size
    BuildGameScene(engine);

    const std::string version = GameVersion(engine);
    GameManager* game = engine.GetScene().FindObjectOfType<GameManager>(true);
    const std::string config = game ? game->LManager->configDigest : "";
    if (replay.version != version) {
        error = fileName + ": recorded by version " + replay.version + " of the game, this is version " + version +
                ": it cannot be played back here";
        return std::nullopt;
    }
    if (replay.config != config) {
        error = fileName + ": recorded with another game configuration (MD5 " + replay.config + ") than this one (" +
                config + " in " + resources + "): it cannot be played back here";
        return std::nullopt;
    }

    Playback play(engine, platform);
    play.Attach(true);  // the store is as the recording found it
    play.SetTrace(trace);
    EndWatch watch;
    watch.next = game->observer;
    game->observer = &watch;

    ReplayResult result;
    for (const auto& [at, mark] : replay.marks)
        if (mark.rfind("end ", 0) == 0) result.recordedEnds.push_back(mark);
    const bool closedMidRound = !result.recordedEnds.empty() && result.recordedEnds.back().ends_with(" quit");
    uint64_t step = 0;
    engine.SetStepInputSource([&](engine::Input& input) {
        if (++step > replay.steps) {
            // Every recorded step has run: what the game holds now is what the recording ended with.
            if (!watch.done) {
                watch.done = true;
                play.EmitEnd();
                result.finalScore = game->LManager->score;
                if (closedMidRound && watch.tally.Open())
                    watch.ends.push_back(*watch.tally.End(*game, result.finalScore, true));
            }
            return;
        }
        auto it = replay.input.find(step);
        if (it != replay.input.end())
            for (const engine::InputEvent& e : it->second) input.Feed(e);
    });
    engine.SetSpeed(speed);
    // The game may quit on its own (Esc on the main menu) as it did when it was recorded: only a closed window stops.
    while (!watch.done && !engine.BackEndQuit()) engine.Step();
    if (!watch.done) {
        error = fileName + ": the replay was stopped before its end";
        return std::nullopt;
    }
    game->observer = watch.next;
    result.replayedEnds = watch.ends;
    result.recordedScore = result.recordedEnds.empty() ? 0 : ScoreOf(result.recordedEnds.back());
    return result;
}

}  // namespace haymaw
