#include "apps/haymaw/ReplayRun.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Scene/GameScene.h"
#include "apps/haymaw/Playback.h"
#include "apps/replay/RoundRecorder.h"
#include "engine/backends/headless/HeadlessPlatform.h"
#include "engine/core/Convert.h"
#include "engine/host/Engine.h"
#include "engine/io/Digest.h"
#include "engine/io/Files.h"
#include "engine/io/InputFile.h"
#include "engine/io/KeyValueStore.h"

namespace haymaw {

namespace {

// No configuration file comes near this.
constexpr size_t kConfigurationCap = size_t{1} << 20;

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

// "end N SCORE HOW": N and SCORE.
std::pair<std::string, int> RoundAndScore(const std::string& end) {
    std::vector<std::string> w = engine::SplitWords(end);
    return w.size() < 4 ? std::pair<std::string, int>{} : std::pair{w[1], std::atoi(w[2].c_str())};
}

// The file among `folders` whose MD5 is `md5` (its path and text), or none. Only names that a configuration copy has
// are read ("GameConfig_1.0.xml" as downloaded, "GameConfig-MD5.xml" as kept beside replays, or any other
// "GameConfig*.xml" someone puts there), each no larger than a configuration ever is.
std::optional<std::pair<std::string, std::string>> FindConfiguration(const std::string& md5,
                                                                     const std::vector<std::string>& folders) {
    if (!engine::Digest::IsMd5Hex(md5)) return std::nullopt;
    for (const std::string& folder : folders)
        for (const std::string& name : engine::Files::ListFiles(folder)) {
            if (name.rfind("GameConfig", 0) != 0 || !name.ends_with(".xml")) continue;
            const std::string path = folder + "/" + name;
            std::string ignored;
            auto text = engine::ReadInputFile(path, kConfigurationCap, ignored);
            if (text && engine::Digest::Md5Hex(std::string_view(*text)) == md5) return std::pair{path, *text};
        }
    return std::nullopt;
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

std::vector<std::string> ConfigurationFolders(const std::string& replayFile, const std::string& dataFolder) {
    std::error_code ec;
    std::filesystem::path at = std::filesystem::absolute(replayFile, ec).parent_path();
    std::vector<std::string> folders;
    for (const std::filesystem::path& p : {at, at.parent_path(), std::filesystem::path(dataFolder)}) {
        const std::string folder = p.lexically_normal().string();
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

std::optional<ReplayResult> PlayReplay(const engine::Replay& replay, const std::string& fileName,
                                       const std::string& resources, const std::vector<std::string>& configFolders,
                                       engine::Platform* window, int speed, std::ostream* trace, std::string& error) {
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
    std::unique_ptr<engine::Engine> built;
    GameManager* game = nullptr;
    std::string config;
    auto build = [&] {
        built.reset();
        built = std::make_unique<engine::Engine>(
            platform, engine::EngineOptions{resources, data.path, replay.seed, true, true, kAppName, kAppTitle});
        built->GetInput().SetScreenSize(replay.screen);  // the layout the player had, whatever this window's size
        BuildGameScene(*built);
        game = built->GetScene().FindObjectOfType<GameManager>(true);
        config = game ? game->LManager->configDigest : "";
    };
    build();
    const std::string version = GameVersion(*built);
    if (replay.version != version) {
        error = fileName + ": recorded by version " + replay.version + " of the game, this is version " + version +
                ": it cannot be played back here";
        return std::nullopt;
    }
    if (replay.config != config && game) {
        // Played with a downloaded configuration: the game reads it as its own local copy, as the player's did.
        auto copy = FindConfiguration(replay.config, configFolders);
        if (!copy) {
            std::string where;
            for (const std::string& f : configFolders) where += (where.empty() ? "" : ", ") + f;
            error = fileName + ": recorded with another game configuration (MD5 " + replay.config +
                    ") than this one (" + config + " in " + resources + "), and no copy of it is in " +
                    (where.empty() ? std::string("any folder") : where) + ": it cannot be played back here";
            return std::nullopt;
        }
        const std::string local = game->LManager->GetConfigFilePath("GameConfig");
        if (!engine::Files::WriteAllText(local, copy->second)) {
            error = fileName + ": the configuration " + copy->first + " could not be copied into " + local;
            return std::nullopt;
        }
        build();
        if (replay.config != config) {
            error =
                fileName + ": the configuration " + copy->first + " has the replay's MD5 but the game cannot use it";
            return std::nullopt;
        }
    }
    engine::Engine& engine = *built;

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
    // A last round that began and never ended was cut short: the game was killed or crashed.
    for (const auto& [at, mark] : replay.marks) {
        if (mark.rfind("round ", 0) == 0) result.cutShort = true;
        if (mark.rfind("end ", 0) == 0) result.cutShort = false;
    }
    if (replay.marks.empty()) result.cutShort = true;
    int scoreAtEnd = 0;
    uint64_t step = 0;
    engine.SetStepInputSource([&](engine::Input& input) {
        if (++step > replay.steps) {
            // Every recorded step has run: what the game holds now is what the recording ended with.
            if (!watch.done) {
                watch.done = true;
                play.EmitEnd();
                scoreAtEnd = game->LManager->score;
                if (closedMidRound && watch.tally.Open())
                    watch.ends.push_back(*watch.tally.End(*game, scoreAtEnd, true));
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
    result.finalScore = scoreAtEnd;
    if (!result.cutShort && !result.recordedEnds.empty()) {
        // The round's own score: a round ended by Restart is followed by the next one's first steps at 0.
        const auto [round, score] = RoundAndScore(result.recordedEnds.back());
        result.recordedScore = score;
        for (const std::string& end : watch.ends)
            if (RoundAndScore(end).first == round) result.finalScore = RoundAndScore(end).second;
    }
    return result;
}

}  // namespace haymaw
