// haymaw-sim: plays whole rounds headless to see how far players get with the current configuration.
// A "good" player takes the drag that scores most on its first scan; a "new" player spots such a drag two times
// in five and otherwise drags at random.
//   haymaw-sim [ROUNDS] [GAMECONFIG.xml]   (a configuration file to try instead of the built-in one)
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/Rules/Drag.h"
#include "Assets/Scene/GameScene.h"
#include "apps/haymaw/Playback.h"
#include "engine/core/Convert.h"
#include "engine/core/Log.h"
#include "engine/io/Files.h"
#include "engine/io/InputFile.h"

namespace {

namespace Rules = Assets::Code::Rules;

// Checks the arguments, then plays the same number of rounds for each of two policies and prints
// one line per policy: the mean score and a tally of the levels reached. Each round gets a fresh
// engine and headless platform, seeded by its round number alike under both policies. A
// configuration file is checked first, then written once into the temporary data folder that the
// rounds' engines share. The exit status is 2 for a refused argument or failed setup, 1 when a
// round gets stuck, otherwise 0.
const char* kUsage =
    "usage: haymaw-sim [ROUNDS] [GAMECONFIG.xml]\n"
    "  Plays ROUNDS whole rounds (default 40, at most 100000) for a new and a good player and prints the mean\n"
    "  score and the levels reached. GAMECONFIG.xml is a game configuration to try instead of the built-in one;\n"
    "  it must hold every key the game reads. The simulator runs offline in a data folder of its own, which it\n"
    "  removes at the end: it never reads or changes a player's data.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "haymaw-sim: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// A folder of its own under the system's temporary folder, gone again when the run ends.
class TempFolder {
public:
    // mkdtemp overwrites the XXXXXX in place, so it needs the string's own writable buffer. On
    // failure path_ stays empty, which main tests for and the destructor skips.
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "haymaw-sim-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    // Runs on each return from main once the folder exists. The error_code overload reports a
    // failed removal without throwing, which a destructor must not do.
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
    // Help wins over every other check: three arguments ending in --help print the usage and
    // return 0 rather than "too many arguments".
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (argc > 3) return Fail("too many arguments");
    engine::Log::SetEcho(false);  // the game's own log lines would drown the figures
    int rounds = 40;
    if (argc > 1) {
        // The upper bound also keeps the narrowing to int below exact.
        auto n = engine::ParseInteger(argv[1], 1, 100000);
        if (!n) return Fail("ROUNDS must be a whole number from 1 to 100000");
        rounds = static_cast<int>(*n);
    }
    std::optional<std::string> config;
    if (argc > 2) {
        std::error_code ec;
        if (std::filesystem::is_directory(argv[2], ec)) return Fail(std::string(argv[2]) + ": a folder, not a file");
        if (!engine::Files::Exists(argv[2])) return Fail(std::string(argv[2]) + ": no such file");
        std::string error;
        config = engine::ReadInputFile(argv[2], size_t{1} << 20, error);  // no FIFO, device or giant file
        if (!config) return Fail(error);
        // An empty string means no fault was found. This comes before the folder is made, so a
        // refused file leaves nothing to remove.
        std::string fault = Assets::Code::LevelsManager::GameConfigFault(*config);
        if (!fault.empty()) return Fail(std::string(argv[2]) + ": not a usable game configuration (" + fault + ")");
    }
    // Declared ahead of every engine, so it is destroyed after them and the folder outlasts its
    // users.
    TempFolder folder;
    if (folder.Path().empty()) return Fail("no temporary data folder could be made");
    const std::string& dataDir = folder.Path();
    const engine::EngineOptions options{HAYMAW_RESOURCE_DIR, dataDir,          std::nullopt, true, true,
                                        haymaw::kAppName,    haymaw::kAppTitle};
    if (config) {
        // Under the name the game looks for first: the one of this version of the game.
        engine::HeadlessPlatform platform;
        engine::Engine engine(platform, options);
        // This engine serves only to ask the manager for the path; it is gone at the closing
        // brace, before the first round starts.
        auto* levels = engine.GetScene().CreateObject("levels")->AddComponent<Assets::Code::LevelsManager>();
        if (!engine::Files::WriteAtomically(levels->GetConfigFilePath("GameConfig"), *config))
            return Fail("the configuration could not be put in " + dataDir);
    }
    for (const char* policy : {"new", "good"}) {
        std::map<int, int> levels;
        long totalScore = 0;
        for (int r = 0; r < rounds; ++r) {
            engine::HeadlessPlatform platform;
            platform.KeepDrawList(false);
            engine::EngineOptions round = options;
            round.seed = static_cast<uint64_t>(r + 1);
            engine::Engine engine(platform, round);
            haymaw::BuildGameScene(engine);
            haymaw::Playback play(engine, platform);
            play.Attach();
            // The player's choices have their own generator, apart from the engine's seed. Rounds
            // 0, 1 and 2 start it from 1, 7920 and 15839.
            engine::Random choose(static_cast<uint64_t>(r) * 7919 + 1);
            if (!play.EnterGame()) {
                std::fprintf(stderr, "haymaw-sim: round %d never reached its first drag\n", r + 1);
                return 1;
            }
            int drags = 0;
            const int scorePerTile = play.Game().LManager->GetConfig<int>("ScorePerTile");
            // The cap stops a round that would not end; its score and level still count.
            while (!play.RoundOver() && drags < 2000) {
                const std::vector<Rules::Drag>& all = Rules::AllDrags();
                // Drawn even when a better drag replaces it below, so there is always a fallback
                // if BestDrag finds none.
                Rules::Drag pick = all[static_cast<size_t>(choose.Range(0, static_cast<int>(all.size())))];
                // Of the five values 0 to 4, 0 and 1 count as spotting. "good" short-circuits and
                // draws no number here, so the two policies' random sequences part after the first
                // pick.
                bool spots = std::string(policy) == "good" || choose.Range(0, 5) < 2;
                if (spots)
                    if (auto best = Rules::BestDrag(play.Game().Values(), scorePerTile)) pick = best->drag;
                if (!play.Drag(pick.direction, pick.line, pick.cells)) {
                    std::fprintf(stderr, "haymaw-sim: round %d never came to rest after a drag\n", r + 1);
                    return 1;
                }
                ++drags;
            }
            auto& lm = *play.Game().LManager;
            // A level not seen before starts at zero, and the map's order prints levels ascending.
            levels[lm.CurrentLevel]++;
            totalScore += lm.score;
        }
        // Whole-number division drops the fraction: a total of 1001 over 40 rounds prints 25.
        // rounds is at least 1, so it never divides by zero.
        std::printf("%-4s player: mean score %ld; levels reached:", policy, totalScore / rounds);
        for (auto [level, n] : levels) std::printf(" L%d x%d", level, n);
        std::printf("\n");
    }
    return 0;
}
