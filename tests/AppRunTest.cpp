// The game binary itself: every run ends, and a run that could not do all it was asked says so and fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GameBinary.h"
#include "engine/io/Digest.h"
#include "engine/io/Files.h"

namespace fs = std::filesystem;

namespace {

using game_binary::Outcome;

// Runs the game with `args` and no sound device, its output and errors read until it ends; `onLine` may act on each
// line read.
template <class OnLine>
Outcome RunGame(const std::vector<std::string>& args, OnLine onLine) {
    return game_binary::Run(args, {{"SDL_AUDIODRIVER", "dummy"}}, onLine);
}

// For cases that need only the final outcome: the callback ignores each line and the process id,
// so the run is left to end on its own.
Outcome RunGame(const std::vector<std::string>& args) {
    return RunGame(args, [](const std::string&, pid_t) {});
}

class AppRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name and the process id together keep tests apart when several test processes
        // run at once.
        dir = fs::temp_directory_path() /
              ("haymaw-app-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        // Process ids are reused, so a folder left by an aborted run could carry the same name;
        // its old files must not reach this test.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The temporary stream is closed at the end of its statement, so the text is on disk before
    // the path is handed to the game. Writing a name again replaces the old content, which lets a
    // loop reuse one file name.
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    // Only a path: nothing in the fixture creates this folder. It lies under `dir`, so TearDown
    // removes whatever a run stored there.
    std::string Data() const { return (dir / "data").string(); }
    fs::path dir;
};

}  // namespace

// In this table exit code 1 goes with a run whose screenshot or trace could not be written, and 2
// with an argument or input that was refused.
TEST_F(AppRunTest, ARunThatCannotDoWhatItWasAskedFailsWithAClearError) {
    // The parent folder is never created, so the write has to fail whatever rights the user
    // running the test has.
    const std::string missing = (dir / "no-such-folder" / "shot.png").string();
    const std::string shotScript = Write("shot.txt", "screenshot " + missing + "\nwait 0.1\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Two values sit on an edge. 2147483648 is one more than the largest 32-bit signed number, so
    // it must be refused and not wrap round. /dev/full opens like a normal file but fails writes
    // with "no space left", so the trace's fault shows up only while writing, after the run has
    // begun.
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
        // "--data-dir" has to stay last in this list, because the path pushed after the loop is
        // its value.
        for (const char* a : {"--offline", "--seed", "3", "--data-dir"}) args.push_back(a);
        args.push_back(Data());
        Outcome run = RunGame(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // Holds for the cases without a screenshot as well; for the other two it shows that the
        // game did not create the missing folder by itself.
        EXPECT_FALSE(fs::exists(missing));
    }
}

// A long script in a window (offscreen here) ends on SIGINT or SIGTERM, as it does when its window is closed.
TEST_F(AppRunTest, AScriptedRunInAWindowStopsWhenToldTo) {
    // The folder exists, so this screenshot succeeds, and the line the game prints about it tells
    // the test that the script is running.
    const std::string shot = (dir / "started.png").string();
    // The hour of waiting keeps the script from finishing by itself, so an early end can be put
    // down to the signal.
    const std::string script = Write("long.txt", "screenshot " + shot + "\nwait 3600\n");
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // Starts anew for each signal and lets only one be sent per run, even if the awaited line
        // came twice.
        bool sent = false;
        Outcome run = RunGame({"--offscreen", "--offline", "--script", script, "--data-dir", Data()},
                              [&](const std::string& line, pid_t pid) {
                                  // The first step has run: the game is in its loop, an hour of game time ahead.
                                  if (!sent && line.find("Screenshot saved to") != std::string::npos) {
                                      ::kill(pid, signal);
                                      sent = true;
                                  }
                              });
        // Exit code 1 alone could come from some other failure; this shows that the run reached
        // its first step and was then signalled.
        EXPECT_TRUE(sent) << run.output;
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("the window was closed or the run was interrupted"), std::string::npos) << run.output;
    }
}

namespace {

// A replay of a launch that idles for half a second on the main menu, as the game of this build records it.
std::string ReplayHead() {
    // The hash is taken from the config file as it is now, so editing the game's config does not
    // make these replays stale.
    const auto config = engine::Files::ReadAllText(std::string(HAYMAW_RESOURCE_DIR) + "/Config/GameConfig.xml");
    return "haymaw replay 1\nversion 1.0\nconfig " + engine::Digest::Md5Hex(std::string_view(config.value_or(""))) +
           "\nseed 3\nscreen 540 960\nstore IsFirsrGame 1\nsteps\n";
}

}  // namespace

// A replay the game cannot play back names its file and line, or says what is wrong with the file, and fails with
// exit code 2 and nothing else: no usage text after a fault in a file's content.
TEST_F(AppRunTest, EveryDamagedReplayOrUnboundedInputIsRefusedWithItsLine) {
    // Opening a fifo for reading normally blocks until someone writes to it, and nobody does here.
    // The game has to look at the kind of file before it opens it, or this test would hang.
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // 1048577 bytes, one more than 1 MiB, so the smallest file over the limit is tried.
    const std::string bigScript = Write("big.txt", std::string((size_t{1} << 20) + 1, '#'));
    struct Case {
        const char* option;
        std::string file;  // a name, or the lines after the replay's header
        std::string message;
    };
    // A message that begins with ":" is completed with the path of the replay written for the
    // case. 5184000 steps are a day at 60 steps a second (86400 x 60), and 1099511627776 is 2^40,
    // too large for 32 bits. /dev/zero never reaches an end, so reading it whole would not finish.
    const Case cases[] = {
        {"--replay", "mark\n", ":9: \"mark\" is not a mark"},
        {"--replay", "w 1099511627776\n", ":9: the replay runs for more than 5184000 steps"},
        {"--replay", "s 1e30 960\n", ":9: \"s 1e30 960\" is no screen size"},
        {"--replay", "d 270 -1e30\n", ":9: \"d 270 -1e30\" is too far off the screen"},
        {"--replay", "!screen", ":5: \"screen 1e30 960\" is no screen size"},
        {"--replay", fifo, fifo + ": not a regular file"},
        {"--replay", "/dev/zero", "/dev/zero: not a regular file"},
        {"--board", fifo, fifo + ": not a regular file"},
        {"--board", "/dev/zero", "/dev/zero: not a regular file"},
        {"--script", fifo, fifo + ": not a regular file"},
        {"--script", bigScript, bigScript + ": larger than 1 MiB"},
        {"--script", (dir / "none.txt").string(), (dir / "none.txt").string() + ": cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.file);
        std::string file = c.file;
        // This marker asks for damage in the header, where an appended step line could not put it.
        if (file == "!screen") {
            std::string head = ReplayHead();
            file = Write("bad.replay", head.replace(head.find("screen 540"), 10, "screen 1e30"));
        } else if (file.find('/') == std::string::npos) {
            file = Write("bad.replay", ReplayHead() + "w 30\n" + file);
        }
        Outcome run = RunGame({"--headless", c.option, file, "--data-dir", Data()});
        // The generated file's path is known only after Write, so it cannot stand in the table.
        const std::string message = c.message[0] == ':' ? file + c.message : c.message;
        EXPECT_EQ(run.exitCode, 2) << run.output;
        // With position 0, rfind matches only at the very start, so the error must be the first
        // thing printed.
        EXPECT_EQ(run.output.rfind("haymaw: " + message, 0), 0u) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << "one line, no usage text";
    }
}

// Every option given with --replay is used or refused: a trace is written, and one that cannot be is an error.
TEST_F(AppRunTest, EveryOptionWithAReplayIsUsedOrRefused) {
    // 30 steps are the half second of idling at 60 steps a second.
    const std::string replay = Write("idle.replay", ReplayHead() + "w 30\n");
    const std::string trace = (dir / "trace.jsonl").string();
    Outcome run = RunGame({"--headless", "--replay", replay, "--trace", trace, "--offline", "--data-dir", Data()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // An unreadable trace becomes an empty text here and fails the check instead of throwing.
    EXPECT_NE(engine::Files::ReadAllText(trace).value_or("").find("{\"event\":\"end\""), std::string::npos)
        << "the replay's trace is written";
    run = RunGame({"--headless", "--replay", replay, "--trace", "/dev/full"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("/dev/full: the trace could not be written completely"), std::string::npos) << run.output;

    // The first nine options clash with a replay in any mode; the last four belong to a replay in
    // the window and are refused because the run is headless. The replay file also serves as board
    // and script, so a missing file cannot be what is refused.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"--board", replay}, "--replay cannot be combined with --board"},
        {{"--script", replay}, "--replay cannot be combined with --script"},
        {{"--autoplay", "3"}, "--replay cannot be combined with --autoplay"},
        {{"--random-input", "30"}, "--replay cannot be combined with --random-input"},
        {{"--keep-going"}, "--replay cannot be combined with --keep-going"},
        {{"--frames", "10"}, "--replay cannot be combined with --frames"},
        {{"--screenshot", (dir / "s.png").string()}, "--replay cannot be combined with --screenshot"},
        {{"--seed", "4"}, "--replay cannot be combined with --seed"},
        {{"--size", "600x900"}, "--replay cannot be combined with --size"},
        {{"--speed", "2"}, "--speed goes with --replay in the window, not with --headless"},
        {{"--offscreen"}, "--offscreen goes with --replay in the window, not with --headless"},
        {{"--frame-log", (dir / "f.log").string()}, "--frame-log goes with --replay in the window"},
        {{"--draw-log", (dir / "d.log").string()}, "--draw-log goes with --replay in the window"},
    };
    // The options are added behind a replay that has just been played without fault, so the
    // refusal can only come from the added option.
    for (const auto& [extra, message] : refused) {
        SCOPED_TRACE(extra.front());
        std::vector<std::string> args{"--headless", "--replay", replay};
        args.insert(args.end(), extra.begin(), extra.end());
        run = RunGame(args);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
    }
}
