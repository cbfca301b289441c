// The game binary as a player starts it: the offscreen preview plays in a folder of its own, and a run says
// only what the player needs to know, each in one line.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "GameBinary.h"

namespace fs = std::filesystem;

namespace {

struct GameRun {
    int exitCode = -1;               // -1: ended by a signal
    std::vector<std::string> lines;  // its output and errors
    int Count(const std::string& fragment) const {
        int n = 0;
        for (const std::string& l : lines) n += l.find(fragment) != std::string::npos;
        return n;
    }
    std::string Text() const {
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        return all;
    }
};

// Runs the game with `args` where there is no display, with these variables set (an empty value unsets one).
GameRun RunGame(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> all{
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", ""}};
    for (const auto& [name, value] : env) all[name] = value;
    const game_binary::Outcome outcome = game_binary::Run(args, all, [](const std::string&, pid_t) {});
    GameRun result;
    result.exitCode = outcome.exitCode;
    std::istringstream lines(outcome.output);
    for (std::string line; std::getline(lines, line);) result.lines.push_back(line);
    return result;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file under `dir`, with its contents (the size of a large one).
std::map<std::string, std::string> Tree(const fs::path& dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string what = "(folder)";
        if (it->is_regular_file()) {
            what = ReadFile(it->path());
            if (what.size() > 200) what = "(" + std::to_string(what.size()) + " bytes)";
        }
        files[fs::relative(it->path(), dir).string()] = what;
    }
    return files;
}

// Holds the configuration server's address (the built-in one) without listening: every connection to it is
// refused, as when no server runs. False when something already listens there.
class RefusedPort {
public:
    explicit RefusedPort(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        held_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RefusedPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;
    bool Held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

const char* kNoServer = "No configuration server answered";

class QuietStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("haymaw-quiet-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        fs::remove_all(dir);
        for (const char* sub : {"home", "xdg/haymaw", "tmp"}) fs::create_directories(dir / sub);
        env = {{"HOME", (dir / "home").string()},
               {"XDG_DATA_HOME", (dir / "xdg").string()},
               {"TMPDIR", (dir / "tmp").string()}};
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::map<std::string, std::string> env;
};

}  // namespace

TEST_F(QuietStartTest, TheOffscreenPreviewLeavesThePlayersDataFolderAlone) {
    // A player who has played: the tutorial seen, a best score, a replay.
    const fs::path real = dir / "xdg" / "haymaw";
    std::ofstream(real / "store.txt") << "# haymaw store 1\nBestScore=480\nIsFirsrGame=0\n";
    fs::create_directories(real / "replays");
    std::ofstream(real / "replays" / "round-1.txt") << "a round of theirs\n";
    const auto before = Tree(dir / "xdg");

    const GameRun run = RunGame({}, env);
    ASSERT_EQ(run.exitCode, 0) << run.Text();
    EXPECT_EQ(Tree(dir / "xdg"), before) << "nothing of the player's is read into, changed or added to";
    EXPECT_EQ(Tree(dir / "home"), (std::map<std::string, std::string>{})) << "nor under HOME";

    // The picture is where the run said, and the preview's own data went with the run.
    std::vector<fs::path> previews;
    for (const auto& entry : fs::directory_iterator(dir / "tmp")) previews.push_back(entry.path());
    ASSERT_EQ(previews.size(), 1u) << run.Text();
    EXPECT_EQ(run.Count("Screenshot saved to " + (previews[0] / "screenshot.png").string()), 1) << run.Text();
    EXPECT_EQ(Tree(previews[0]).size(), 1u) << "the screenshot alone is left";
}

TEST_F(QuietStartTest, ARunSaysOnlyWhatThePlayerNeedsEachInOneLine) {
    RefusedPort server(8642);
    if (!server.Held()) GTEST_SKIP() << "a configuration server is running on this machine";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool infoLines;
    };
    const std::string logFile = (dir / "game.log").string();
    const Case cases[] = {
        {"the default run", {}, false},
        {"with --verbose", {"--verbose"}, true},
        {"with --log", {"--log", logFile}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GameRun run = RunGame(c.args, env);
        EXPECT_EQ(run.exitCode, 0) << run.Text();
        if (c.args.size() == 2) {
            const std::string log = ReadFile(logFile);
            EXPECT_NE(log.find("[info] "), std::string::npos) << "the log file has the information lines\n" << log;
            EXPECT_NE(log.find(std::string("[notice] ") + kNoServer), std::string::npos) << log;
        }
        EXPECT_EQ(run.Count("[info]") > 0, c.infoLines) << run.Text();
        EXPECT_EQ(run.Count(kNoServer), 1) << "one line, not one per file asked for\n" << run.Text();
        if (c.infoLines) continue;
        for (const std::string& line : run.lines) {
            const bool known = line.rfind("No display found: ", 0) == 0 || line.rfind("Screenshot saved to ", 0) == 0 ||
                               line.rfind(kNoServer, 0) == 0;
            EXPECT_TRUE(known) << line;
        }
    }
}

TEST_F(QuietStartTest, NoSoundDeviceIsOneLineNotTheSoundLibrarysOwn) {
    // ALSA with nothing configured finds no device on any machine, and says so in lines of its own.
    std::ofstream(dir / "alsa.conf") << "";
    env["SDL_AUDIODRIVER"] = "alsa";
    env["ALSA_CONFIG_PATH"] = (dir / "alsa.conf").string();
    const GameRun run =
        RunGame({"--offline", "--offscreen", "--frames", "10", "--data-dir", (dir / "data").string()}, env);
    EXPECT_EQ(run.exitCode, 0) << run.Text();
    EXPECT_EQ(run.Count("No sound device: the game plays without sound"), 1) << run.Text();
    EXPECT_EQ(run.Count("ALSA"), 0) << run.Text();
    EXPECT_EQ(run.Count("[info]"), 0) << run.Text();
}
