#include "apps/replay/RoundRecorder.h"

#include <cstdio>
#include <ctime>

#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/States/GameOverState.h"
#include "Assets/Code/WorldScores.h"
#include "Assets/Scene/GameScene.h"
#include "engine/core/Log.h"
#include "engine/io/Digest.h"
#include "engine/io/Files.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Resources.h"

namespace haymaw {

using Assets::Code::GameManager;

std::string RoundTally::Begin() {
    open_ = true;
    return "round " + std::to_string(++round_);
}

std::optional<std::string> RoundTally::End(const GameManager& gm, int score, bool quitting) {
    if (!open_) return std::nullopt;
    open_ = false;
    const bool over = gm.GetObject().GetComponent<Assets::Code::States::GameOverState>() != nullptr;
    return "end " + std::to_string(round_) + " " + std::to_string(score) +
           (quitting ? " quit"
            : over   ? " over"
                     : " restart");
}

std::string GameVersion(engine::Engine& engine) {
    std::string version;
    for (char c : engine.GetResources().LoadText("Config/version").value_or("0.0"))
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') version += c;
    return version;
}

namespace {

// Names sort in the order the launches began.
std::string LaunchName(uint64_t seed) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char name[64];
    std::snprintf(name, sizeof name, "replay-%04d%02d%02d-%02d%02d%02d-%04x", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<unsigned>(seed & 0xFFFF));
    return name;
}

}  // namespace

RoundRecorder::RoundRecorder(engine::Engine& engine, std::string folder)
    : engine_(engine), folder_(std::move(folder)), launchName_(LaunchName(engine.Seed())) {
    GameManager* gm = engine.GetScene().FindObjectOfType<GameManager>(true);
    game_ = gm;
    engine::Replay header;
    header.version = GameVersion(engine);
    header.config = gm && gm->LManager && !gm->LManager->configDigest.empty() ? gm->LManager->configDigest : "none";
    header.seed = engine.Seed();
    header.screen = engine.GetInput().ScreenSize();
    header.store = engine.Store().Values();
    session_ = engine::FormatReplayHeader(header, kAppName);
    if (gm) {
        next = gm->observer;
        gm->observer = this;
    }
    engine.SetStepInputWatch([this](const engine::Input& input) { OnStep(input); });
    work_.Post([dir = folder_] { engine::Files::CreateDirectories(dir); });
    if (gm && gm->LManager) KeepConfiguration(*gm->LManager, header.config);
}

std::string ConfigurationCopyName(const std::string& md5) { return "GameConfig-" + md5 + ".xml"; }

void RoundRecorder::KeepConfiguration(const Assets::Code::LevelsManager& levels, const std::string& md5) {
    auto builtIn = engine_.GetResources().LoadText("Config/GameConfig");
    if (!engine::Digest::IsMd5Hex(md5) || (builtIn && engine::Digest::Md5Hex(std::string_view(*builtIn)) == md5))
        return;
    // A downloaded configuration is replaced by the next update: the copy beside the replays keeps each one that
    // a round was played with, under its MD5, so that those rounds can still be played back.
    work_.Post([from = levels.GetConfigFilePath("GameConfig"), to = folder_ + "/" + ConfigurationCopyName(md5), md5] {
        if (engine::Files::Exists(to)) return;
        auto text = engine::Files::ReadAllText(from);
        if (!text || engine::Digest::Md5Hex(std::string_view(*text)) != md5) return;  // already replaced
        if (!engine::Files::WriteAtomically(to, *text))
            engine::Log::Error("The configuration of this launch could not be kept beside its replays");
    });
}

RoundRecorder::~RoundRecorder() {
    engine_.SetStepInputWatch({});
    if (GameManager* gm = game_.Get()) {
        EndRound(gm->LManager->score, true);
        if (gm->observer == this) gm->observer = next;
    }
    Flush();
}

void RoundRecorder::Wait() {
    Flush();
    work_.Wait();
}

void RoundRecorder::OnStep(const engine::Input& input) {
    writer_.Step(input.Fed());
    ++steps_;
    // Now and then rather than every step: in a page every write is a copy to the browser's storage.
    if (++stepsSinceFlush_ >= 60 || input.WentAwayThisFrame()) Flush();
}

void RoundRecorder::OnBoardReady(GameManager& gm) {
    writer_.Mark(tally_.Begin());
    bestBefore_ = gm.LManager->bestScore;
    TurnObserver::OnBoardReady(gm);
}

void RoundRecorder::OnDragReleased(GameManager& gm, Assets::Code::Directions dir, int line, int counter, bool charged,
                                   const std::vector<std::vector<int>>& before) {
    if (tally_.Open() && roundFile_.empty()) {
        Flush();
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-r%03d.txt", tally_.Round());
        roundFile_ = folder_ + "/" + launchName_ + suffix;
        work_.Post(
            [this, file = roundFile_, text = session_] { roundBroken_ = !engine::Files::AppendText(file, text); });
    }
    TurnObserver::OnDragReleased(gm, dir, line, counter, charged, before);
}

void RoundRecorder::OnRoundEnd(GameManager& gm, int score) {
    EndRound(score, false);
    TurnObserver::OnRoundEnd(gm, score);
}

void RoundRecorder::EndRound(int score, bool quitting) {
    GameManager* gm = game_.Get();
    auto mark = gm ? tally_.End(*gm, score, quitting) : std::nullopt;
    if (!mark) return;
    writer_.Mark(*mark);
    Flush();
    if (roundFile_.empty()) return;
    const bool best = score > bestBefore_ && score > 0;
    // A finished round that beats the best goes to the world leaderboard: the launch up to this round's end is its
    // replay.
    if (best && mark->ends_with(" over"))
        if (Assets::Code::WorldScores* scores = Assets::Code::WorldScores::Instance(engine_.GetScene()))
            scores->Submit(session_, steps_);
    work_.Post([this, file = roundFile_, folder = folder_, best] {
        // A round file that missed a write (a full disk) is not the whole round: the best one kept stays.
        if (best && roundBroken_) engine::Log::Error("The best round's replay is not whole; the one kept stays");
        if (best && !roundBroken_) {
            auto text = engine::Files::ReadAllText(file);
            if (!text || !engine::Files::WriteAtomically(folder + "/" + kBestFile, *text))
                engine::Log::Error("The replay of the best round could not be kept");
        }
        std::vector<std::string> rounds;
        for (const std::string& name : engine::Files::ListFiles(folder))
            if (name.rfind("replay-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
                rounds.push_back(name);
        for (size_t i = 0; i + kKept < rounds.size(); ++i) engine::Files::Delete(folder + "/" + rounds[i]);
    });
    roundFile_.clear();
}

void RoundRecorder::Flush() {
    stepsSinceFlush_ = 0;
    // The steps without input go too, so that a game killed in the middle of a cascade leaves a replay of it.
    std::string chunk = writer_.Take();
    if (chunk.empty()) return;
    session_ += chunk;
    if (!roundFile_.empty())
        work_.Post([this, file = roundFile_, chunk] {
            if (!engine::Files::AppendText(file, chunk)) roundBroken_ = true;
        });
}

}  // namespace haymaw
