// The game binary itself: every run ends, and a run that could not do all it was asked says so and fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int exitCode = -1;  // -1: ended by a signal
    std::string output;
};

// Runs the game with `args`, its output and errors read until it ends; `onLine` may act on each line read.
template <class OnLine>
Outcome RunGame(const std::vector<std::string>& args, OnLine onLine) {
    int out[2];
    if (::pipe(out) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<char*> argv{const_cast<char*>(HAYMAW_GAME_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(HAYMAW_GAME_BINARY, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    Outcome result;
    FILE* in = ::fdopen(out[0], "r");
    char line[4096];
    while (std::fgets(line, sizeof line, in)) {
        result.output += line;
        onLine(std::string(line), pid);
    }
    std::fclose(in);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

Outcome RunGame(const std::vector<std::string>& args) {
    return RunGame(args, [](const std::string&, pid_t) {});
}

class AppRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("haymaw-app-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    std::string Data() const { return (dir / "data").string(); }
    fs::path dir;
};

}  // namespace

TEST_F(AppRunTest, ARunThatCannotDoWhatItWasAskedFailsWithAClearError) {
    const std::string missing = (dir / "no-such-folder" / "shot.png").string();
    const std::string shotScript = Write("shot.txt", "screenshot " + missing + "\nwait 0.1\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {"an offscreen screenshot that cannot be written",
         {"--offscreen", "--frames", "3", "--screenshot", missing},
         1,
         "the screenshot " + missing + " could not be written"},
        {"a script's screenshot that cannot be written",
         {"--offscreen", "--script", shotScript},
         1,
         "the screenshot " + missing + " could not be written"},
        {"a trace that cannot be written completely",
         {"--headless", "--autoplay", "3", "--trace", "/dev/full"},
         1,
         "/dev/full: the trace could not be written completely"},
        {"frames beyond their range",
         {"--headless", "--frames", "2147483648"},
         2,
         "--frames needs a whole number from 1 to 2147483647"},
        {"a folder as the script",
         {"--headless", "--script", dir.string()},
         2,
         dir.string() + ": a folder, not a file"},
        {"a folder as the board", {"--headless", "--board", dir.string()}, 2, dir.string() + ": a folder, not a file"},
        {"a folder as the trace",
         {"--headless", "--autoplay", "1", "--trace", dir.string()},
         2,
         dir.string() + ": a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        for (const char* a : {"--offline", "--seed", "3", "--data-dir"}) args.push_back(a);
        args.push_back(Data());
        Outcome run = RunGame(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(missing));
    }
}

// A long script in a window (offscreen here) ends on SIGINT or SIGTERM, as it does when its window is closed.
TEST_F(AppRunTest, AScriptedRunInAWindowStopsWhenToldTo) {
    const std::string shot = (dir / "started.png").string();
    const std::string script = Write("long.txt", "screenshot " + shot + "\nwait 3600\n");
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        bool sent = false;
        Outcome run = RunGame({"--offscreen", "--offline", "--script", script, "--data-dir", Data()},
                              [&](const std::string& line, pid_t pid) {
                                  // The first step has run: the game is in its loop, an hour of game time ahead.
                                  if (!sent && line.find("Screenshot saved to") != std::string::npos) {
                                      ::kill(pid, signal);
                                      sent = true;
                                  }
                              });
        EXPECT_TRUE(sent) << run.output;
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("the window was closed or the run was interrupted"), std::string::npos) << run.output;
    }
}
