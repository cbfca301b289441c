#pragma once
// Scripted play on the headless back end, for tests and for reproducing a bug: boards from text, scripts of
// pointer steps, random autoplay and a JSON-lines trace of every round, drag and scan.
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Assets/Code/Rules/Board.h"
#include "Assets/Code/TurnObserver.h"
#include "engine/backends/headless/HeadlessPlatform.h"
#include "engine/core/Random.h"
#include "engine/host/Engine.h"
#include "engine/host/Platform.h"

namespace haymaw {

using Assets::Code::Directions;
using Assets::Code::GameManager;

// Five rows of five tile values, top row (Y = 4) first.
using BoardRows = std::vector<std::vector<int>>;

inline constexpr const char* kStopped = "the window was closed or the run was interrupted";

struct ScriptStep {
    enum class Kind { Down, Move, Up, Wait, Quiet, DragRow, DragColumn, Screenshot, Press } kind = Kind::Up;
    float x = 0, y = 0;  // Down / Move: a world point, or with `cell` a point of the board in cells
    bool cell = false;
    double seconds = 0;  // Wait
    int line = 0;        // Drag: Y of the row or X of the column
    int cells = 0;       // Drag: whole cells, negative for left / down
    std::string file;    // Screenshot; Press: the button's name, or its end of a path ("PausePopUp/MenuButton")
    int sourceLine = 0;
};

// An error of the form "FILE:LINE: what is wrong" and no result when the text is malformed. Boards are read by
// Rules::ParseBoard.
std::optional<std::vector<ScriptStep>> ParseScript(const std::string& text, const std::string& fileName,
                                                   std::string& error);

using Cell = std::pair<int, int>;

struct GroupRecord {
    std::vector<Cell> tiles;
    std::optional<Cell> grow;
    int score = 0;
};

struct ScanRecord {
    Directions direction;
    int line;
    BoardRows board;
    std::vector<GroupRecord> groups;
    uint64_t frame;
};

struct DragRecord {
    Directions direction;
    int line;
    int counter;
    bool charged;
    int moves;
    BoardRows before;
    BoardRows after;
};

class Playback : public Assets::Code::TurnObserver {
public:
    // What the run has seen so far, in order.
    std::vector<ScanRecord> scans;
    std::vector<DragRecord> drags;

    Playback(engine::Engine& engine, engine::Platform& platform);
    ~Playback() override;

    // Call after the scene is built and before its first frame. Unless `firstLaunchTutorial`, the store is told
    // the tutorial was seen, so that pressing play goes straight to the game.
    void Attach(bool firstLaunchTutorial = false);
    // Presses the play button of the main menu, as a player would, and waits until the game screen is in view.
    bool EnterGame();
    void SetStartBoard(const Assets::Code::Rules::Board& board) { startBoard_ = board; }
    void SetTrace(std::ostream* trace) { trace_ = trace; }

    GameManager& Game() const { return *game_; }
    void Frames(int n);
    void WaitSeconds(double seconds);
    // Steps until the turn state waits for a drag or the round is over; false if that never happens.
    bool Quiet(int maxFrames = 60 * 600);
    void Down(engine::Vec3 world);
    void Move(engine::Vec3 world);
    void Up();
    // Presses the middle tile of the line, pulls it `cells` whole cells along the line through the pointer,
    // releases and waits for quiet.
    bool Drag(Directions dir, int line, int cells);
    // Taps the first shown button whose object path ends with `name`; false when none is shown.
    bool Press(const std::string& name);
    // Runs a script; false (with `error`) when a `quiet` never comes.
    bool Run(const std::vector<ScriptStep>& steps, std::string& error);
    // The window was closed or the process told to stop (SIGINT, SIGTERM): every step from here on is refused, so
    // that a run of any length ends at once.
    bool Stopped() const { return engine_.GetInput().QuitRequested(); }
    // Random drags; a finished round is restarted as the restart button does.
    bool Autoplay(int drags, uint64_t seed);
    // One frame of random input anywhere on the screen, as a restless child plays: taps and drags on the board,
    // the buttons, the popups, the ad or nothing at all, and now and then Esc.
    void RandomFrame(engine::Random& choose);
    // What is wrong with the game after a frame, or the empty text: the board's 25 tiles each in its cell with a
    // tile value (and at its place when the board waits for a drag), at most one popup open, a store that parses.
    std::string Fault() const;
    void EmitEnd();
    BoardRows Board() const { return Assets::Code::BoardValues(*game_); }
    int Rounds() const { return rounds_; }
    bool RoundOver() const;
    // World width of one cell.
    float CellWorld() const;
    // The world point of the board at cell coordinates (the middle of tile [0, 0] is (0, 0)).
    engine::Vec3 CellPoint(float x, float y) const;

    void OnBoardReady(GameManager& gm) override;
    void OnDragReleased(GameManager& gm, Directions dir, int line, int counter, bool charged,
                        const BoardRows& before) override;
    void OnScan(GameManager& gm, Directions dir, int line, const std::vector<Assets::Code::ScanGroup>& groups) override;

private:
    void Step();
    void Line(const std::string& json);
    engine::Vec2 ToScreen(engine::Vec3 world) const;
    engine::Engine& engine_;
    engine::Platform& platform_;
    GameManager* game_ = nullptr;
    engine::Weak<GameManager> gameAlive_;
    std::optional<Assets::Code::Rules::Board> startBoard_;
    std::ostream* trace_ = nullptr;
    engine::Vec3 pointer_;
    int rounds_ = 0;
    bool randomHeld_ = false;
    engine::Vec2 randomAt_;
};

struct SoakResult {
    long frames = 0;
    int launches = 0;
    int rounds = 0;
    // "frame F: what was wrong", in order; empty when every frame held.
    std::vector<std::string> faults;
};

// Random input for `frames` frames headless, checking Fault() after each one. A game that quits (Esc in the
// main menu) is launched again on the same data folder, the first launch with the tutorial of a new player.
// The first fault ends the soak unless `keepGoing`, which launches the game again and plays on. `screen`: the
// screen's size in pixels, which sets its aspect.
SoakResult Soak(const engine::EngineOptions& options, long frames, uint64_t seed, bool keepGoing = false,
                engine::Vec2 screen = {540, 960});

}  // namespace haymaw
