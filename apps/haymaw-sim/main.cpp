// haymaw-sim: plays whole rounds headless to see how far players get with the current configuration.
// A "good" player takes the drag that scores most on its first scan; a "new" player spots such a drag two times
// in five and otherwise drags at random.
//   haymaw-sim [ROUNDS] [GAMECONFIG.xml]   (a configuration file to try instead of the built-in one)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include "Assets/Code/LevelsManager.h"
#include "Assets/Scene/GameScene.h"
#include "apps/haymaw/Playback.h"
#include "engine/Log.h"

namespace {

using haymaw::BoardRows;

struct Move {
    Assets::Code::Directions dir;
    int line;
    int cells;
};

// Points the first scan after this drag would give (runs of three or more in rows and columns).
int ImmediatePoints(BoardRows b, const Move& m) {
    // b is top row first: row Y is b[4 - Y].
    auto at = [&](int x, int y) -> int& { return b[static_cast<size_t>(4 - y)][static_cast<size_t>(x)]; };
    int counter = ((-m.cells) % 5 + 5) % 5;  // a pull of +1 is a counter of -1
    std::vector<int> line(5);
    for (int d = 0; d < 5; ++d) line[d] = m.dir == Assets::Code::Directions::horizontal ? at(d, m.line) : at(m.line, d);
    for (int d = 0; d < 5; ++d) {
        int v = line[(d + counter) % 5];
        (m.dir == Assets::Code::Directions::horizontal ? at(d, m.line) : at(m.line, d)) = v;
    }
    int points = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int a = 0; a < 5; ++a) {
            int run = 1;
            for (int k = 1; k <= 5; ++k) {
                int prev = pass ? at(a, k - 1) : at(k - 1, a);
                int cur = k < 5 ? (pass ? at(a, k) : at(k, a)) : -1;
                if (cur == prev) {
                    ++run;
                    continue;
                }
                if (run >= 3) points += run * (prev % 10);
                run = 1;
            }
        }
    }
    return points;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    std::string dataDir = std::filesystem::temp_directory_path() / ("haymaw-sim-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dataDir);
    if (argc > 2) std::filesystem::copy_file(argv[2], dataDir + "/GameConfig_1.0.xml");
    for (const char* policy : {"new", "good"}) {
        std::map<int, int> levels;
        long totalScore = 0;
        for (int r = 0; r < rounds; ++r) {
            engine::Log::SetEcho(false);
            engine::HeadlessPlatform platform;
            engine::Engine engine(platform, {HAYMAW_RESOURCE_DIR, dataDir, static_cast<uint64_t>(r + 1), true});
            haymaw::BuildGameScene(engine);
            haymaw::Playback play(engine, platform);
            play.Attach();
            engine::Random choose(static_cast<uint64_t>(r) * 7919 + 1);
            if (!play.EnterGame()) return 1;
            int drags = 0;
            while (!play.RoundOver() && drags < 2000) {
                std::vector<Move> moves;
                for (int d = 0; d < 2; ++d)
                    for (int line = 0; line < 5; ++line)
                        for (int cells : {-2, -1, 1, 2})
                            moves.push_back({d ? Assets::Code::Directions::vertical : Assets::Code::Directions::horizontal,
                                             line, cells});
                Move pick = moves[static_cast<size_t>(choose.Range(0, static_cast<int>(moves.size())))];
                bool spots = std::string(policy) == "good" || choose.Range(0, 5) < 2;
                if (spots) {
                    int best = 0;
                    BoardRows board = play.Board();
                    for (const Move& m : moves) {
                        int p = ImmediatePoints(board, m);
                        if (p > best) best = p, pick = m;
                    }
                }
                if (!play.Drag(pick.dir, pick.line, pick.cells)) return 1;
                ++drags;
            }
            auto& lm = *play.Game().LManager;
            levels[lm.CurrentLevel]++;
            totalScore += lm.score;
        }
        std::printf("%-4s player: mean score %ld; levels reached:", policy, totalScore / rounds);
        for (auto [level, n] : levels) std::printf(" L%d x%d", level, n);
        std::printf("\n");
    }
    std::filesystem::remove_all(dataDir);
    return 0;
}
