// Recorded rounds play back exactly: every replay and autoplay trace in tests/data/turns, recorded by the game as
// it was, gives the same scans, drags, ends and final score today. They pin the order in which the turn draws its
// random crops (a change there changes every later deal) as well as the rules themselves.
//
// The corpus is recorded by the disabled test below:
//   build/tests/haymaw_tests --gtest_also_run_disabled_tests --gtest_filter='TurnCorpus.DISABLED_Record'
// with HAYMAW_TURN_CORPUS naming the folder to write (tests/data/turns).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Assets/Code/Rules/Drag.h"
#include "Assets/Scene/GameScene.h"
#include "apps/haymaw/Playback.h"
#include "apps/haymaw/ReplayRun.h"
#include "apps/replay/RoundRecorder.h"
#include "engine/backends/headless/HeadlessPlatform.h"
#include "engine/core/Log.h"
#include "engine/host/Engine.h"
#include "engine/io/Files.h"
#include "engine/io/Replay.h"

namespace fs = std::filesystem;
namespace Rules = Assets::Code::Rules;

namespace {

const fs::path kCorpus = fs::path(HAYMAW_TEST_DATA) / "turns";
constexpr int kAutoplayDrags = 120;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> CorpusFiles(const std::string& extension) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kCorpus, ec))
        if (entry.path().extension() == extension) names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

fs::path FreshFolder(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("haymaw-turns-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    return dir;
}

engine::EngineOptions Options(const fs::path& dir, uint64_t seed) {
    return {HAYMAW_RESOURCE_DIR, dir.string(), seed, true, true, haymaw::kAppName, haymaw::kAppTitle};
}

// "autoplay-S": S random drags' worth of autoplay from seed S, as `haymaw --headless --autoplay N --seed S`.
std::string Autoplay(uint64_t seed, const fs::path& dir) {
    std::ostringstream trace;
    engine::HeadlessPlatform p;
    engine::Engine e(p, Options(dir, seed));
    haymaw::BuildGameScene(e);
    haymaw::Playback play(e, p);
    play.Attach();
    play.SetTrace(&trace);
    EXPECT_TRUE(play.EnterGame());
    EXPECT_TRUE(play.Autoplay(kAutoplayDrags, seed));
    play.EmitEnd();
    return trace.str();
}

class ReplayCorpus : public ::testing::TestWithParam<std::string> {};
class AutoplayCorpus : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST(TurnCorpus, IsThere) {
    EXPECT_GE(CorpusFiles(".replay").size(), 20u) << kCorpus;
    EXPECT_GE(CorpusFiles(".autoplay").size(), 4u) << kCorpus;
}

TEST_P(ReplayCorpus, PlaysBackWithTheSameTraceAndScore) {
    engine::Log::SetEcho(false);
    const fs::path file = kCorpus / (GetParam() + ".replay");
    std::string error;
    auto replay = engine::ParseReplay(ReadText(file), file.string(), haymaw::kAppName, error);
    ASSERT_TRUE(replay) << error;
    std::ostringstream trace;
    auto result = haymaw::PlayReplay(*replay, file.string(), HAYMAW_RESOURCE_DIR, {}, nullptr, 1, &trace, error);
    engine::Log::SetEcho(true);
    ASSERT_TRUE(result) << error;
    EXPECT_FALSE(result->recordedEnds.empty());
    EXPECT_EQ(result->replayedEnds, result->recordedEnds);
    EXPECT_EQ(result->finalScore, result->recordedScore);
    EXPECT_EQ(trace.str(), ReadText(kCorpus / (GetParam() + ".trace")));
}

TEST_P(AutoplayCorpus, PlaysTheSameTrace) {
    engine::Log::SetEcho(false);
    const uint64_t seed = std::stoull(GetParam().substr(GetParam().find('-') + 1));
    const fs::path dir = FreshFolder(GetParam());
    const std::string trace = Autoplay(seed, dir);
    fs::remove_all(dir);
    engine::Log::SetEcho(true);
    EXPECT_EQ(trace, ReadText(kCorpus / (GetParam() + ".autoplay")));
}

INSTANTIATE_TEST_SUITE_P(Turns, ReplayCorpus, ::testing::ValuesIn(CorpusFiles(".replay")));
INSTANTIATE_TEST_SUITE_P(Turns, AutoplayCorpus, ::testing::ValuesIn(CorpusFiles(".autoplay")));
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReplayCorpus);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AutoplayCorpus);

// Records the corpus into $HAYMAW_TURN_CORPUS: rounds played by a good player (the drag that scores most at once:
// cascades, crops grown and eaten) and by a random one, through game over and restart.
TEST(TurnCorpus, DISABLED_Record) {
    const char* out = std::getenv("HAYMAW_TURN_CORPUS");
    ASSERT_TRUE(out && *out) << "HAYMAW_TURN_CORPUS names the folder to write";
    fs::create_directories(out);
    engine::Log::SetEcho(false);
    for (uint64_t seed = 1; seed <= 24; ++seed) {
        const std::string name = "round-" + std::to_string(seed);
        const fs::path dir = FreshFolder(name);
        std::ostringstream trace;
        {
            engine::HeadlessPlatform p;
            engine::Engine e(p, Options(dir, seed));
            haymaw::BuildGameScene(e);
            haymaw::Playback play(e, p);
            play.Attach();
            play.SetTrace(&trace);
            {
                haymaw::RoundRecorder recorder(e, (dir / "replays").string());
                ASSERT_TRUE(play.EnterGame());
                // Good drags first, then (every other seed) random ones through the end of the round and beyond.
                const int good = 10 + static_cast<int>(seed % 4) * 5;
                for (int i = 0; i < good && !play.RoundOver(); ++i) {
                    auto best = Rules::BestDrag(Rules::FromRows(play.Board()), 10);
                    Rules::Drag d =
                        best ? best->drag
                             : Rules::AllDrags()[static_cast<size_t>((static_cast<uint64_t>(i) * 7 + seed) % 40)];
                    ASSERT_TRUE(play.Drag(d.direction, d.line, d.cells));
                }
                if (seed % 2 == 0) {
                    ASSERT_TRUE(play.Autoplay(30, seed));
                }
                // Closed while a cascade may still run.
                play.Frames(static_cast<int>(seed % 9));
            }
            play.EmitEnd();
        }
        // The newest round file that plays back as recorded (it holds every step since the launch).
        std::vector<std::string> rounds;
        for (const std::string& n : engine::Files::ListFiles((dir / "replays").string()))
            if (n.rfind("replay-", 0) == 0) rounds.push_back(n);
        std::sort(rounds.begin(), rounds.end());
        bool kept = false;
        for (auto it = rounds.rbegin(); it != rounds.rend() && !kept; ++it) {
            std::string error;
            auto replay = engine::ParseReplay(ReadText(dir / "replays" / *it), name, haymaw::kAppName, error);
            ASSERT_TRUE(replay) << error;
            std::ostringstream replayed;
            auto result = haymaw::PlayReplay(*replay, name, HAYMAW_RESOURCE_DIR, {}, nullptr, 1, &replayed, error);
            ASSERT_TRUE(result) << error;
            if (!result->Matches()) {
                std::printf("%s/%s: %s / %s\n", name.c_str(), it->c_str(),
                            ::testing::PrintToString(result->recordedEnds).c_str(),
                            ::testing::PrintToString(result->replayedEnds).c_str());
                continue;
            }
            fs::copy_file(dir / "replays" / *it, fs::path(out) / (name + ".replay"),
                          fs::copy_options::overwrite_existing);
            std::ofstream(fs::path(out) / (name + ".trace"), std::ios::binary) << replayed.str();
            kept = true;
        }
        EXPECT_TRUE(kept) << name;
        fs::remove_all(dir);
    }
    for (uint64_t seed : {5u, 11u, 42u, 77u, 301u, 2026u}) {
        const std::string name = "autoplay-" + std::to_string(seed);
        const fs::path dir = FreshFolder(name);
        std::ofstream(fs::path(out) / (name + ".autoplay"), std::ios::binary) << Autoplay(seed, dir);
        fs::remove_all(dir);
    }
    engine::Log::SetEcho(true);
}
