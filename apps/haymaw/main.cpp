// haymaw: the game. Opens a window, or draws offscreen where there is no display, or runs headless.
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/Rules/BoardText.h"
#include "Assets/Scene/GameScene.h"
#include "apps/haymaw/Playback.h"
#include "apps/haymaw/Preview.h"
#include "apps/haymaw/ReplayRun.h"
#include "apps/replay/RoundRecorder.h"
#include "engine/backends/headless/HeadlessPlatform.h"
#include "engine/backends/sdl/SdlPlatform.h"
#include "engine/core/Convert.h"
#include "engine/core/Log.h"
#include "engine/host/Engine.h"
#include "engine/io/Files.h"
#include "engine/io/InputFile.h"
#include "engine/time/Jobs.h"
#include "engine/web/WebRequest.h"

namespace {

const char* kUsage =
    "usage: haymaw [options]\n"
    "  --headless            run without window or sound (fixed 1/60 s frames)\n"
    "  scripted play (headless, or in the window / offscreen, in frames of 1/60 s):\n"
    "    --board FILE        five lines of five tile values (top row first) replace the first board\n"
    "    --script FILE       play the steps of FILE: down X Y, move X Y (a world point;\n"
    "                        down cell X Y: a point of the board in cells), up,\n"
    "                        wait SECONDS, quiet, drag row|column N by CELLS, press BUTTON,\n"
    "                        screenshot FILE\n"
    "    --autoplay N        N random drags (a finished round is restarted)\n"
    "    --trace FILE        one JSON object per line for every round, drag, scan and the end\n"
    "    --random-input N    N frames of random taps, drags and Esc anywhere (with --headless), checking\n"
    "                        the board, the popups, the store and what the screen shows (key widgets\n"
    "                        in view, touchable, not covered) after every frame; the first fault\n"
    "                        ends the run, unless --keep-going (the game is launched again)\n"
    "  --replay FILE         play a recorded round again (DATA-DIR/replays/): with --headless as a check\n"
    "                        (prints the final score and whether it is the recorded one), else in the window\n"
    "  --speed N             with --replay in the window: N times as fast (1 to 64, default 1)\n"
    "  --frames N            stop after N frames\n"
    "  --screenshot FILE     save a PNG of the last frame (with --frames) and stop\n"
    "  --offscreen           draw without a window even where there is a display\n"
    "  --steady-art          each frame waits for the art made ahead for it, so that a scripted run's\n"
    "                        pictures are the same on every run (slower)\n"
    "  --renderer WHICH      software, accelerated or auto (default; also $HAYMAW_RENDERER): auto draws with\n"
    "                        the graphics card's renderer, unless it is a rasteriser on the CPU (llvmpipe)\n"
    "  --size WxH            window size in pixels (default 540x960), also the screen of --random-input\n"
    "  --safe-insets T,B     a phone's notch and home bar: pixels at the top and the bottom kept clear\n"
    "  --data-dir DIR        keep the best score and settings in DIR\n"
    "                        (default $XDG_DATA_HOME/haymaw or ~/.local/share/haymaw)\n"
    "  --resources DIR       load the game's resources from DIR\n"
    "  --seed N              seed of the random generator (the same seed deals the same crops)\n"
    "  --offline             behave as if the internet were unreachable: no configuration update\n"
    "  --verbose             print the game's information lines too (errors and notices always are)\n"
    "  --log FILE            append every line of the log, information lines included, to FILE\n"
    "  --frame-log FILE      (for benchmarks) each frame's main-thread CPU time, pixels drawn and game steps\n"
    "  --draw-log FILE       (for benchmarks) every drawing call, for tools/bench.sh's bare SDL program\n"
    "  --help                this text\n";

struct Options {
    bool headless = false;
    bool offscreen = false;
    bool steadyArt = false;
    std::optional<long> frames;
    std::string screenshot;
    std::string frameLog;
    std::string drawLog;
    std::string dataDir;
    std::string resources = HAYMAW_RESOURCE_DIR;
    std::optional<uint64_t> seed;
    bool offline = false;
    bool verbose = false;
    std::string logFile;
    std::string boardFile;
    std::string scriptFile;
    std::string traceFile;
    std::optional<long> autoplay;
    std::optional<long> randomInput;
    bool keepGoing = false;
    std::string replayFile;
    std::optional<long> speed;
    int width = 540;
    engine::Insets safeInsets;
    int height = 960;
    bool sizeGiven = false;
    engine::RendererWish renderer = engine::RendererWish::Auto;
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "haymaw: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// A board or a script is a few lines; a replay holds a whole launch, hours of it.
constexpr size_t kScriptCap = size_t{1} << 20;
constexpr size_t kReplayCap = size_t{64} << 20;

// A file given on the command line that cannot be used: what is wrong with it is the whole message.
int FailInput(const std::string& message) {
    std::fprintf(stderr, "haymaw: %s\n", message.c_str());
    return 2;
}

// Opens the trace file, or says why it cannot be written.
std::string OpenTrace(const std::string& path, std::ofstream& trace) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return path + ": a folder, not a file";
    trace.open(path, std::ios::trunc);
    return trace ? std::string() : path + ": cannot be written";
}

// Runs the game under a script (or autoplay, or a number of frames) on the given back end.
int RunScripted(const Options& opt, const engine::EngineOptions& engineOptions, engine::Platform* window) {
    // Everything given on the command line is checked before the game starts.
    std::string error;
    std::optional<Assets::Code::Rules::Board> board;
    std::optional<std::vector<haymaw::ScriptStep>> script;
    if (!opt.boardFile.empty()) {
        auto text = engine::ReadInputFile(opt.boardFile, kScriptCap, error);
        if (text) board = Assets::Code::Rules::ParseBoard(*text, opt.boardFile, error);
        if (!board) return FailInput(error);
    }
    if (!opt.scriptFile.empty()) {
        auto text = engine::ReadInputFile(opt.scriptFile, kScriptCap, error);
        if (text) script = haymaw::ParseScript(*text, opt.scriptFile, error);
        if (!script) return FailInput(error);
    }
    if (script && opt.autoplay) return Fail("--script and --autoplay cannot be combined");
    std::ofstream trace;
    if (!opt.traceFile.empty() && !(error = OpenTrace(opt.traceFile, trace)).empty()) return FailInput(error);

    engine::HeadlessPlatform headless;
    headless.KeepDrawList(false);  // nothing is shown, and a script reads the scene, not the pictures
    engine::Platform& platform = window ? *window : static_cast<engine::Platform&>(headless);
    engine::Engine engine(platform, engineOptions);
    haymaw::BuildGameScene(engine);
    haymaw::Playback play(engine, platform);
    play.Attach();
    if (board) play.SetStartBoard(*board);
    if (trace.is_open()) play.SetTrace(&trace);

    bool ok = true;
    if (script || opt.autoplay) {
        ok = play.EnterGame();
        if (ok && script) ok = play.Run(*script, error);
        if (ok && opt.autoplay) ok = play.Autoplay(static_cast<int>(*opt.autoplay), opt.seed.value_or(1));
        if (!ok && error.empty()) error = play.Stopped() ? haymaw::kStopped : "the board never came to rest";
    } else {
        play.Frames(static_cast<int>(opt.frames.value_or(600)));
    }
    // Requests still out (the configuration update) finish before the end, so a scripted run can exercise them.
    // Waiting for the transfers rather than stepping frames through them adds one frame per round of requests
    // however slow the network is; each transfer ends within its time limits, and a finished one may send the next.
    while (engine.Web().Pending() > 0) {
        engine.Jobs().WaitAll();
        engine.Step();
    }
    engine.Jobs().WaitAll();
    play.EmitEnd();
    auto& game = play.Game();
    std::printf("Headless run: %d round(s), score %d, moves %d, level %d, %s, %.2f s of game time.\n", play.Rounds(),
                game.LManager->score, game.LManager->moves, game.LManager->CurrentLevel,
                game.CurState ? game.CurState->ClassName().c_str() : "no state", engine.Clock().Seconds());
    if (ok && trace.is_open() && !trace.flush()) {
        ok = false;
        error = opt.traceFile + ": the trace could not be written completely";
    }
    if (ok && !platform.ScreenshotError().empty()) {
        ok = false;
        error = platform.ScreenshotError();
    }
    if (!ok) {
        std::fprintf(stderr, "haymaw: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// What --replay cannot be combined with, or the empty text: every option given is used, or refused.
std::string ReplayOptionFault(const Options& opt) {
    const std::pair<bool, const char*> never[] = {
        {!opt.boardFile.empty(), "--board"},
        {!opt.scriptFile.empty(), "--script"},
        {opt.autoplay.has_value(), "--autoplay"},
        {opt.randomInput.has_value(), "--random-input"},
        {opt.keepGoing, "--keep-going"},
        {opt.frames.has_value(), "--frames"},
        {!opt.screenshot.empty(), "--screenshot"},
        {opt.seed.has_value(), "--seed (the replay has its own)"},
        {opt.sizeGiven, "--size (the window takes the replay's size)"},
    };
    for (const auto& [given, name] : never)
        if (given) return std::string("--replay cannot be combined with ") + name;
    const std::pair<bool, const char*> windowOnly[] = {
        {opt.speed.has_value(), "--speed"},
        {opt.offscreen, "--offscreen"},
        {!opt.frameLog.empty(), "--frame-log"},
        {!opt.drawLog.empty(), "--draw-log"},
    };
    for (const auto& [given, name] : windowOnly)
        if (given && opt.headless) return std::string(name) + " goes with --replay in the window, not with --headless";
    return {};
}

// --replay: plays a recorded round again and says whether it ends as it did when it was recorded.
int RunReplay(const Options& opt) {
    if (std::string fault = ReplayOptionFault(opt); !fault.empty()) return Fail(fault);
    std::string error;
    auto text = engine::ReadInputFile(opt.replayFile, kReplayCap, error);
    std::optional<engine::Replay> replay;
    if (text) replay = engine::ParseReplay(*text, opt.replayFile, haymaw::kAppName, error);
    if (!replay) return FailInput(error);
    std::ofstream trace;
    if (!opt.traceFile.empty() && !(error = OpenTrace(opt.traceFile, trace)).empty()) return FailInput(error);
    std::unique_ptr<engine::SdlPlatform> window;
    if (!opt.headless) {
        engine::SdlOptions sdl;
        sdl.width = static_cast<int>(replay->screen.x);
        sdl.height = static_cast<int>(replay->screen.y);
        sdl.highDpi = false;  // the window in the replay's own pixels
        sdl.forceOffscreen = opt.offscreen;
        sdl.renderer = opt.renderer;
        sdl.frameLog = opt.frameLog;
        sdl.drawLog = opt.drawLog;
        window = engine::SdlPlatform::Create(sdl, error);
        if (!window) {
            std::fprintf(stderr, "haymaw: %s\n", error.c_str());
            return 1;
        }
    }
    const std::string data = opt.dataDir.empty() ? engine::DataFolder::DefaultPath(haymaw::kAppName) : opt.dataDir;
    auto result = haymaw::PlayReplay(
        *replay, opt.replayFile, opt.resources, haymaw::ConfigurationFolders(opt.replayFile, data), window.get(),
        static_cast<int>(opt.speed.value_or(1)), trace.is_open() ? &trace : nullptr, error);
    if (!result) return FailInput(error);
    if (trace.is_open() && !trace.flush()) {
        std::fprintf(stderr, "haymaw: %s: the trace could not be written completely\n", opt.traceFile.c_str());
        return 1;
    }
    if (replay->cutLine > 0)
        std::printf(
            "Replay %s: its line %d is cut off (the game was killed while writing it): played up to the line "
            "before\n",
            opt.replayFile.c_str(), replay->cutLine);
    if (result->cutShort) {
        // A game that crashed or was killed: the replay still shows what happened, but its last round has no end.
        std::printf(
            "Replay %s: final score %d; the recording stops before its round ended (the game was cut short)%s\n",
            opt.replayFile.c_str(), result->finalScore,
            result->recordedEnds.empty() ? ""
            : result->Matches()          ? "; the rounds before it ended as recorded"
                                         : "; the rounds before it ended DIFFERENTLY");
    } else {
        std::printf("Replay %s: final score %d, recorded %d: %s\n", opt.replayFile.c_str(), result->finalScore,
                    result->recordedScore, result->Matches() ? "the same" : "DIFFERENT");
    }
    if (!result->Matches()) {
        for (const std::string& e : result->recordedEnds) std::printf("  recorded: %s\n", e.c_str());
        for (const std::string& e : result->replayedEnds) std::printf("  replayed: %s\n", e.c_str());
    }
    return result->Matches() ? 0 : 1;
}

// Two whole numbers from lo to hi with `separator` between them ("540x960", "141,102").
std::optional<std::pair<long long, long long>> ParsePair(const char* given, char separator, long long lo,
                                                         long long hi) {
    const std::string_view v = given ? given : "";
    const size_t at = v.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    const auto first = engine::ParseInteger(v.substr(0, at), lo, hi);
    const auto second = first ? engine::ParseInteger(v.substr(at + 1), lo, hi) : std::nullopt;
    if (!second) return std::nullopt;
    return std::make_pair(*first, *second);
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)name;
            return argv[++i];
        };
        std::optional<long long> n;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--headless") {
            opt.headless = true;
        } else if (a == "--offscreen") {
            opt.offscreen = true;
        } else if (a == "--steady-art") {
            opt.steadyArt = true;
        } else if (a == "--offline") {
            opt.offline = true;
        } else if (a == "--verbose") {
            opt.verbose = true;
        } else if (a == "--log") {
            const char* v = value("--log");
            if (!v || !*v) return Fail("--log needs a file name");
            opt.logFile = v;
        } else if (a == "--frame-log" || a == "--draw-log") {
            const char* v = value(a.c_str());
            if (!v || !*v) return Fail(a + " needs a file name");
            (a == "--frame-log" ? opt.frameLog : opt.drawLog) = v;
        } else if (a == "--renderer") {
            const char* v = value("--renderer");
            auto wish = v ? engine::ParseRendererWish(v) : std::nullopt;
            if (!wish) return Fail("--renderer needs software, accelerated or auto");
            opt.renderer = *wish;
        } else if (a == "--keep-going") {
            opt.keepGoing = true;
        } else if (a == "--frames") {
            const char* v = value("--frames");
            if (!v || !(n = engine::ParseInteger(v, 1, INT_MAX)))
                return Fail("--frames needs a whole number from 1 to 2147483647");
            opt.frames = *n;
        } else if (a == "--screenshot") {
            const char* v = value("--screenshot");
            if (!v || !*v) return Fail("--screenshot needs a file name");
            opt.screenshot = v;
        } else if (a == "--data-dir") {
            const char* v = value("--data-dir");
            if (!v || !*v) return Fail("--data-dir needs a folder");
            opt.dataDir = v;
        } else if (a == "--resources") {
            const char* v = value("--resources");
            if (!v || !*v) return Fail("--resources needs a folder");
            opt.resources = v;
        } else if (a == "--seed") {
            const char* v = value("--seed");
            if (!v || !(n = engine::ParseInteger(v, 0, LONG_MAX)))
                return Fail("--seed needs a whole number of at least 0");
            opt.seed = static_cast<uint64_t>(*n);
        } else if (a == "--board" || a == "--script" || a == "--trace") {
            const char* v = value(a.c_str());
            if (!v || !*v) return Fail(a + " needs a file name");
            (a == "--board" ? opt.boardFile : a == "--script" ? opt.scriptFile : opt.traceFile) = v;
        } else if (a == "--replay") {
            const char* v = value("--replay");
            if (!v || !*v) return Fail("--replay needs a file name");
            opt.replayFile = v;
        } else if (a == "--speed") {
            const char* v = value("--speed");
            if (!v || !(n = engine::ParseInteger(v, 1, 64))) return Fail("--speed needs a whole number from 1 to 64");
            opt.speed = static_cast<int>(*n);
        } else if (a == "--autoplay") {
            const char* v = value("--autoplay");
            if (!v || !(n = engine::ParseInteger(v, 0, 1000000)))
                return Fail("--autoplay needs a whole number from 0 to 1000000");
            opt.autoplay = *n;
        } else if (a == "--random-input") {
            const char* v = value("--random-input");
            if (!v || !(n = engine::ParseInteger(v, 1, 1000000000)))
                return Fail("--random-input needs a whole number from 1 to 1000000000");
            opt.randomInput = *n;
        } else if (a == "--size") {
            const auto size = ParsePair(value("--size"), 'x', 100, 8192);
            if (!size) return Fail("--size needs WIDTHxHEIGHT, each from 100 to 8192");
            opt.width = static_cast<int>(size->first);
            opt.height = static_cast<int>(size->second);
            opt.sizeGiven = true;
        } else if (a == "--safe-insets") {
            const auto insets = ParsePair(value("--safe-insets"), ',', 0, 4096);
            if (!insets) return Fail("--safe-insets needs TOP,BOTTOM, each from 0 to 4096 pixels");
            opt.safeInsets.top = static_cast<float>(insets->first);
            opt.safeInsets.bottom = static_cast<float>(insets->second);
        } else {
            return Fail("unknown option " + a);
        }
    }
    engine::Log::SetVerbose(opt.verbose);
    if (!opt.logFile.empty() && !engine::Log::SetFile(opt.logFile)) return Fail(opt.logFile + ": cannot be written");
    if (!engine::Files::Exists(opt.resources + "/Art/Tiles/Tile11.svg"))
        return Fail("the resource folder " + opt.resources + " does not hold the game's resources");

    engine::EngineOptions engineOptions{opt.resources, opt.dataDir,      opt.seed,         true,
                                        opt.offline,   haymaw::kAppName, haymaw::kAppTitle};

    if (opt.speed && opt.replayFile.empty()) return Fail("--speed goes with --replay");
    if (!opt.replayFile.empty()) return RunReplay(opt);
    if (opt.randomInput) {
        if (!opt.headless) return Fail("--random-input runs with --headless only");
        const unsigned long long seed = opt.seed.value_or(1);
        const engine::Vec2 screen{static_cast<float>(opt.width), static_cast<float>(opt.height)};
        haymaw::SoakResult soak = haymaw::Soak(engineOptions, *opt.randomInput, seed, opt.keepGoing, screen);
        for (const std::string& fault : soak.faults)
            std::fprintf(stderr, "haymaw: FAULT under random input, seed %llu, %s\n", seed, fault.c_str());
        std::printf("Random input: seed %llu, %ld frame(s), %d launch(es), %d round(s), %zu fault(s)\n", seed,
                    soak.frames, soak.launches, soak.rounds, soak.faults.size());
        return soak.faults.empty() ? 0 : 1;
    }
    const bool scripted = !opt.boardFile.empty() || !opt.scriptFile.empty() || !opt.traceFile.empty() || opt.autoplay;
    if (opt.headless) return RunScripted(opt, engineOptions, nullptr);
    haymaw::RemovedAtExit previewData;  // outlives the game, which writes into it until its end

    engine::SdlOptions sdl;
    sdl.title = haymaw::kAppTitle;
    sdl.fixedStep = scripted;  // a scripted run plays the same whatever the machine
    sdl.width = opt.width;
    sdl.height = opt.height;
    sdl.forceOffscreen = opt.offscreen;
    sdl.steadyArt = opt.steadyArt;
    sdl.renderer = opt.renderer;
    sdl.sideImage = opt.resources + "/Art/Decor/side.svg";
    sdl.safeInsets = opt.safeInsets;
    sdl.frameLog = opt.frameLog;
    sdl.drawLog = opt.drawLog;
    sdl.screenshotPath = opt.screenshot;
    if (!opt.screenshot.empty()) {
        sdl.screenshotFrame = static_cast<int>(opt.frames.value_or(120));
        sdl.fixedStep = true;
    } else if (!scripted && (opt.offscreen || !engine::SdlPlatform::DisplayAvailable())) {
        // Nobody can see a window here: play a few seconds and leave a picture of them instead. The preview plays
        // as a new player, in a folder of its own: the player's best score, tutorial, analytics and replays are not
        // its to change.
        std::string dir = opt.dataDir;
        if (dir.empty()) {
            dir = haymaw::MakePreviewFolder();
            if (dir.empty()) {
                std::fprintf(stderr, "haymaw: no temporary folder can be made for the offscreen preview\n");
                return 1;
            }
            engineOptions.dataFolder = dir + "/data";
            previewData.path = engineOptions.dataFolder;
        }
        engine::Files::CreateDirectories(dir);
        sdl.screenshotPath = dir + "/screenshot.png";
        sdl.screenshotFrame = static_cast<int>(opt.frames.value_or(180));
        sdl.fixedStep = true;
        const int frames = sdl.screenshotFrame;
        const std::string span = frames == 1        ? "frame is"
                                 : frames % 60 == 0 ? std::to_string(frames / 60) + " s are"
                                                    : std::to_string(frames) + " frames are";
        std::printf("%s: the first %s played offscreen%s and kept as a picture.\n",
                    opt.offscreen ? "Offscreen" : "No display found", span.c_str(),
                    previewData.path.empty() ? "" : ", as by a new player,");
        sdl.forceOffscreen = true;  // said just now
    }
    std::string error;
    auto platform = engine::SdlPlatform::Create(sdl, error);
    if (!platform) {
        std::fprintf(stderr, "haymaw: %s\n", error.c_str());
        return 1;
    }
    if (scripted) return RunScripted(opt, engineOptions, platform.get());
    engine::Engine engine(*platform, engineOptions);
    haymaw::BuildGameScene(engine);
    haymaw::RoundRecorder recorder(engine, engine.DataFolderPath() + "/replays");
    long frame = 0;
    while (!engine.GetInput().QuitRequested()) {
        engine.Step();
        if (opt.frames && ++frame >= *opt.frames && sdl.screenshotPath.empty()) break;
    }
    if (!platform->ScreenshotError().empty()) {
        std::fprintf(stderr, "haymaw: %s\n", platform->ScreenshotError().c_str());
        return 1;
    }
    if (!sdl.screenshotPath.empty() && !platform->ScreenshotSaved()) return 1;
    return 0;
}
