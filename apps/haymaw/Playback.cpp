/*
 * Drives the game without a player: queues pointer and key input on a platform, steps the engine
 * frame by frame and records what the game reports back. A script becomes a list of steps, which
 * Run turns into the same Down, Move, Up and Drag calls that Autoplay uses. Attach must come
 * first, because it finds the game and hooks this object in as its observer; from then on the
 * game's callbacks fill the drag and scan records and, if a stream is set, the trace. Soak stands
 * apart: it launches fresh games in a loop, feeds them random frames and collects what Fault
 * reports.
 */
#include "apps/haymaw/Playback.h"

#include <cmath>
#include <map>
#include <sstream>

#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/States/GameOverState.h"
#include "Assets/Code/States/ShuffleState.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "Assets/Code/UIManager.h"
#include "Assets/Scene/GameScene.h"
#include "apps/haymaw/ScreenCheck.h"
#include "engine/core/Convert.h"
#include "engine/io/Files.h"
#include "engine/io/KeyValueStore.h"
#include "engine/render/Camera.h"
#include "engine/time/Jobs.h"
#include "engine/time/Tween.h"
#include "engine/ui/UI.h"

namespace haymaw {

using Assets::Code::Tiles::GameTile;

namespace {

// Accepts a word only if the number uses it up and is finite. "1.5" leaves the stream at its end
// and passes; "1.5x" stops at the x, so eof() is false and it fails.
bool ToFloat(const std::string& s, float& out) {
    std::istringstream in(s);
    in >> out;
    return !in.fail() && in.eof() && std::isfinite(out);
}

// Blank lines are kept, so index i here is line i + 1 of the text, which the error messages rely
// on. A trailing carriage return is dropped so that CRLF text gives the same words.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Keeps the row order of BoardRows, top row first: two rows {1,2} and {3,4} give [[1,2],[3,4]],
// and an empty board gives [].
std::string Json(const BoardRows& b) {
    std::string s = "[";
    for (size_t r = 0; r < b.size(); ++r) {
        s += r ? ",[" : "[";
        for (size_t c = 0; c < b[r].size(); ++c) s += (c ? "," : "") + std::to_string(b[r][c]);
        s += "]";
    }
    return s + "]";
}

const char* DirName(Directions d) {
    switch (d) {
        case Directions::horizontal: return "horizontal";
        case Directions::vertical: return "vertical";
        default: return "unknown";
    }
}

}  // namespace

// All or nothing: the first malformed line sets `error` and discards the steps gathered before it.
// Text with nothing but blank lines and comments is valid and gives an empty list.
std::optional<std::vector<ScriptStep>> ParseScript(const std::string& text, const std::string& fileName,
                                                   std::string& error) {
    std::vector<ScriptStep> steps;
    std::vector<std::string> lines = Lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> w = engine::SplitWords(lines[i]);
        // A comment has to be a line of its own. In "up # done" the extra words count as
        // arguments, so the line is refused.
        if (w.empty() || w[0][0] == '#') continue;
        std::string where = fileName + ":" + std::to_string(i + 1) + ": ";
        ScriptStep s;
        s.kind = ScriptStep::Kind::Up;
        s.sourceLine = static_cast<int>(i + 1);
        bool ok = false;
        // Both forms keep the coordinates in the last two words, so "down 3 4" and "down cell 3 4"
        // are read by the same expression. Four words without "cell" in second place fall through
        // and fail.
        if ((w[0] == "down" || w[0] == "move") && (w.size() == 3 || (w.size() == 4 && w[1] == "cell"))) {
            s.kind = w[0] == "down" ? ScriptStep::Kind::Down : ScriptStep::Kind::Move;
            s.cell = w.size() == 4;
            ok = ToFloat(w[w.size() - 2], s.x) && ToFloat(w[w.size() - 1], s.y);
        } else if (w[0] == "up" && w.size() == 1) {
            ok = true;
        } else if (w[0] == "quiet" && w.size() == 1) {
            s.kind = ScriptStep::Kind::Quiet;
            ok = true;
        } else if (w[0] == "wait" && w.size() == 2) {
            s.kind = ScriptStep::Kind::Wait;
            float seconds = 0;
            // The range is tested after the parse succeeds, so a negative wait or one above an
            // hour is refused here and WaitSeconds need not check.
            ok = ToFloat(w[1], seconds) && seconds >= 0 && seconds <= 3600;
            s.seconds = seconds;
        } else if (w[0] == "screenshot" && w.size() == 2) {
            s.kind = ScriptStep::Kind::Screenshot;
            s.file = w[1];
            ok = true;
        } else if (w[0] == "press" && w.size() == 2) {
            s.kind = ScriptStep::Kind::Press;
            s.file = w[1];
            ok = true;
        } else if (w[0] == "drag" && w.size() == 5 && (w[1] == "row" || w[1] == "column") && w[3] == "by") {
            s.kind = w[1] == "row" ? ScriptStep::Kind::DragRow : ScriptStep::Kind::DragColumn;
            // The line must be one of the five, 0 to 4. Zero cells is allowed and makes Drag a
            // plain press and release.
            auto line = engine::ParseInteger(w[2], 0, 4), cells = engine::ParseInteger(w[4], -100, 100);
            ok = line && cells;
            if (ok) {
                s.line = static_cast<int>(*line);
                s.cells = static_cast<int>(*cells);
            }
        }
        if (!ok) {
            error = where + "not a step: \"" + lines[i] +
                    "\" (down [cell] X Y, move [cell] X Y, up, wait SECONDS, quiet, drag row|column N by CELLS, press "
                    "BUTTON, "
                    "screenshot FILE)";
            return std::nullopt;
        }
        steps.push_back(s);
    }
    return steps;
}

// Both are held by reference, so the engine and the platform must outlive this object.
Playback::Playback(engine::Engine& engine, engine::Platform& platform) : engine_(engine), platform_(platform) {}

// The game may be destroyed first, in which case the weak handle gives null. The previous observer
// is put back only while this object is still the one the game calls.
Playback::~Playback() {
    if (GameManager* gm = gameAlive_.Get(); gm && gm->observer == this) gm->observer = next;
}

void Playback::Attach(bool firstLaunchTutorial) {
    // Written only when the key is absent, so a value already in the store is kept.
    if (!firstLaunchTutorial && !engine_.Store().HasKey("IsFirsrGame")) engine_.Store().SetInt("IsFirsrGame", 1);
    game_ = engine_.GetScene().FindObjectOfType<GameManager>();
    gameAlive_ = game_;
    if (game_) {
        // Goes in at the front of the observers and remembers the one found there, which the
        // destructor restores.
        next = game_->observer;
        game_->observer = this;
    }
}

void Playback::Line(const std::string& json) {
    if (trace_) *trace_ << json << "\n";
}

void Playback::OnBoardReady(GameManager& gm) {
    ++rounds_;
    // The start board replaces the first round's board only; later rounds keep what the game
    // dealt. It is set before the trace line is built, so the trace shows the board actually
    // played.
    if (rounds_ == 1 && startBoard_) gm.SetValues(*startBoard_);
    Line("{\"event\":\"round\",\"n\":" + std::to_string(rounds_) + ",\"board\":" + Json(Board()) + "}");
    TurnObserver::OnBoardReady(gm);
}

void Playback::OnDragReleased(GameManager& gm, Directions dir, int line, int counter, bool charged,
                              const BoardRows& before) {
    // `before` comes from the game, while Board() is read at this moment and gives the board after
    // the release. The move count is likewise the value at release.
    drags.push_back({dir, line, counter, charged, gm.LManager->moves, before, Board()});
    const DragRecord& d = drags.back();
    Line(std::string("{\"event\":\"drag\",\"direction\":\"") + DirName(dir) + "\",\"line\":" + std::to_string(line) +
         ",\"counter\":" + std::to_string(counter) + ",\"charged\":" + (charged ? "true" : "false") + ",\"moves\":" +
         std::to_string(d.moves) + ",\"before\":" + Json(d.before) + ",\"after\":" + Json(d.after) + "}");
    TurnObserver::OnDragReleased(gm, dir, line, counter, charged, before);
}

// Copies tile coordinates instead of keeping pointers, so a record stays valid whatever later
// becomes of the tiles. The record is stored with or without a trace; only the text is skipped
// when no stream is set.
void Playback::OnScan(GameManager& gm, Directions dir, int line, const std::vector<Assets::Code::ScanGroup>& groups) {
    TurnObserver::OnScan(gm, dir, line, groups);
    ScanRecord record{dir, line, Board(), {}, engine_.Clock().FrameCount()};
    for (const auto& g : groups) {
        GroupRecord r;
        for (const GameTile* t : g.tiles) r.tiles.emplace_back(t->X(), t->Y());
        if (g.grow) r.grow = Cell{g.grow->X(), g.grow->Y()};
        r.score = g.score;
        record.groups.push_back(std::move(r));
    }
    scans.push_back(std::move(record));
    if (!trace_) return;
    // `record` was moved from above, so the text has to be built from the stored copy.
    const ScanRecord& sr = scans.back();
    auto cell = [](const Cell& c) { return "[" + std::to_string(c.first) + "," + std::to_string(c.second) + "]"; };
    std::string s = std::string("{\"event\":\"scan\",\"direction\":\"") + DirName(dir) +
                    "\",\"line\":" + std::to_string(line) + ",\"board\":" + Json(sr.board) + ",\"groups\":[";
    for (size_t g = 0; g < sr.groups.size(); ++g) {
        s += g ? ",{\"tiles\":[" : "{\"tiles\":[";
        for (size_t t = 0; t < sr.groups[g].tiles.size(); ++t) s += (t ? "," : "") + cell(sr.groups[g].tiles[t]);
        // A group without a growing tile is written with null, for example
        // {"tiles":[[0,4],[1,4],[2,4]],"grow":null,"score":3}.
        s += "],\"grow\":" + (sr.groups[g].grow ? cell(*sr.groups[g].grow) : std::string("null"));
        s += ",\"score\":" + std::to_string(sr.groups[g].score) + "}";
    }
    Line(s + "]}");
}

void Playback::EmitEnd() {
    // There may be no current state, which is traced as an empty name.
    std::string state = game_->CurState ? game_->CurState->ClassName() : "";
    auto* lm = game_->LManager;
    Line("{\"event\":\"end\",\"board\":" + Json(Board()) + ",\"score\":" + std::to_string(lm->score) +
         ",\"moves\":" + std::to_string(lm->moves) + ",\"level\":" + std::to_string(lm->CurrentLevel) +
         ",\"state\":\"" + state + "\"}");
}

// Once a quit is requested this does nothing, which lets the loops built on it end at once.
// RandomFrame steps the engine directly instead, and Soak tests for the quit before calling it.
void Playback::Step() {
    if (!Stopped()) engine_.Step();
}

void Playback::Frames(int n) {
    for (int i = 0; i < n && !Stopped(); ++i) Step();
}

// Measures the engine's clock, not real time, so the loop depends on frames advancing it. A wait
// of 0 runs no frame.
void Playback::WaitSeconds(double seconds) {
    engine::Micros until = engine_.Clock().Now() + engine::SecondsToMicros(seconds);
    while (!Stopped() && engine_.Clock().Now() < until) Step();
}

bool Playback::RoundOver() const {
    auto* over = game_->GetObject().GetComponent<Assets::Code::States::GameOverState>();
    return over && over->HasStarted();  // started: the round is recorded
}

// Tests before it steps, so a board already at rest costs no frame. The default limit of 36000
// frames is ten minutes at 60 frames a second. False means either that the limit ran out or that
// the run was stopped; callers tell them apart with Stopped().
bool Playback::Quiet(int maxFrames) {
    for (int i = 0; i <= maxFrames && !Stopped(); ++i) {
        auto* shuffle = dynamic_cast<Assets::Code::States::ShuffleState*>(game_->CurState);
        if ((shuffle && shuffle->HasStarted()) || RoundOver()) return true;
        Step();
    }
    return false;
}

// Without a main camera the world x and y are passed through unchanged.
engine::Vec2 Playback::ToScreen(engine::Vec3 world) const {
    const engine::Camera* cam = engine_.MainCamera();
    return cam ? cam->WorldToScreenPoint(world) : engine::Vec2{world.x, world.y};
}

// Quiet looks at the turn state and not at the cameras, and it can hold while the menu is still
// showing. That is why the glide is waited for separately, for at most 600 frames, before the last
// Quiet.
bool Playback::EnterGame() {
    if (!Quiet()) return false;
    Assets::Code::UIManager& ui = *game_->UI;
    engine::Object& play = ui.playBotton->GetObject();
    if (!play.ActiveInHierarchy()) return false;
    Down(play.Position());
    Up();
    // The cameras glide to the game for a second.
    for (int i = 0; i < 600 && !Stopped() && engine_.GetScene().Tweens().IsMoving(*ui.Cameras.front()); ++i) Step();
    return Quiet();
}

// Remembers the world point for Up. The queued function holds its own copy of the screen point,
// and the frame run here keeps this press apart from the next pointer event.
void Playback::Down(engine::Vec3 world) {
    pointer_ = world;
    engine::Vec2 s = ToScreen(world);
    platform_.QueueInput([s](engine::Input& in) { in.PointerDown(s); });
    Step();
}

void Playback::Move(engine::Vec3 world) {
    pointer_ = world;
    engine::Vec2 s = ToScreen(world);
    platform_.QueueInput([s](engine::Input& in) { in.PointerMove(s); });
    Step();
}

// Releases at the last point given to Down or Move. It is converted again here, so if the camera
// has moved since, the release follows the world point and not the old pixel.
void Playback::Up() {
    engine::Vec2 s = ToScreen(pointer_);
    platform_.QueueInput([s](engine::Input& in) { in.PointerUp(s); });
    Step();
}

// The half cell moves whole coordinates to cell middles: with cells 2 wide, x = 1 lies 3 to the
// right of the corner.
engine::Vec3 Playback::CellPoint(float x, float y) const {
    auto corners = game_->Container->WorldCorners();
    float cell = CellWorld();
    return {corners[0].x + (x + 0.5f) * cell, corners[0].y + (y + 0.5f) * cell, 0};
}

float Playback::CellWorld() const {
    // The division drops the remainder: a width of 723 over five cells gives 144, not 144.6. Using
    // the exact quotient would make long drags drift from the tiles.
    int cellPixels = game_->Container->width / GameManager::FieldSize;  // whole pixels, as the board lays them out
    return static_cast<float>(cellPixels) * game_->Container->GetObject().LossyScale().x;
}

bool Playback::Drag(Directions dir, int line, int cells) {
    bool row = dir == Directions::horizontal;
    // Tiles are indexed [x][y], so a row is gripped at column 2 and a column at row 2, the middle
    // of the line.
    GameTile* tile = row ? game_->tiles[2][line] : game_->tiles[line][2];
    engine::Vec3 start = tile->GetObject().Position();
    engine::Vec3 axis = row ? engine::Vec3{1, 0, 0} : engine::Vec3{0, 1, 0};
    Down(start);
    if (cells != 0) {
        // A short first pull decides the direction; the line follows only what comes after it.
        const float nudge = 0.04f * (cells > 0 ? 1.0f : -1.0f);
        Move(start + axis * nudge);
        // The nudge is added to the target so that the travel after the first pull is exactly
        // whole cells. For -2 cells of width 0.5 the pointer goes to -0.04, then to -1.04: a
        // travel of -1.
        Move(start + axis * (nudge + CellWorld() * static_cast<float>(cells)));
        // The pointer jumps the full distance in one frame, so the frames held before release grow
        // with that distance: 1 unit gives 5 + 2 = 7.
        int catchUp = static_cast<int>(std::ceil(std::fabs(CellWorld() * static_cast<float>(cells)) / 0.2f)) + 2;
        Frames(catchUp);
    }
    Up();
    return Quiet();
}

// Matches `name` against the end of the object's path, from the root down. The first match in the
// scene's order is tapped; true says that it was tapped, not that the game reacted.
bool Playback::Press(const std::string& name) {
    for (engine::Clickable* c : engine_.GetScene().FindObjectsOfType<engine::Clickable>()) {
        engine::Object& o = c->GetObject();
        if (!o.ActiveInHierarchy()) continue;
        std::string path = o.name;
        for (const engine::Object* p = o.Parent(); p; p = p->Parent()) path = p->name + "/" + path;
        // The length test comes first because the unsigned subtraction would wrap for a path
        // shorter than the name.
        if (path.size() < name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0) continue;
        // The match must start at a whole object name: "MenuButton" fits "PausePopUp/MenuButton"
        // but not "PausePopUp/MainMenuButton".
        if (path.size() > name.size() && path[path.size() - name.size() - 1] != '/') continue;
        Down(o.Position());
        Up();
        return true;
    }
    return false;
}

bool Playback::Run(const std::vector<ScriptStep>& steps, std::string& error) {
    for (const ScriptStep& s : steps) {
        bool ok = true;
        switch (s.kind) {
            case ScriptStep::Kind::Down: Down(s.cell ? CellPoint(s.x, s.y) : engine::Vec3{s.x, s.y, 0}); break;
            case ScriptStep::Kind::Move: Move(s.cell ? CellPoint(s.x, s.y) : engine::Vec3{s.x, s.y, 0}); break;
            case ScriptStep::Kind::Up: Up(); break;
            case ScriptStep::Kind::Wait: WaitSeconds(s.seconds); break;
            case ScriptStep::Kind::Quiet: ok = Quiet(); break;
            case ScriptStep::Kind::DragRow: ok = Drag(Directions::horizontal, s.line, s.cells); break;
            case ScriptStep::Kind::DragColumn: ok = Drag(Directions::vertical, s.line, s.cells); break;
            case ScriptStep::Kind::Press:
                if (!Press(s.file)) {
                    error = "step of line " + std::to_string(s.sourceLine) + ": no button " + s.file + " is shown";
                    return false;
                }
                break;
            case ScriptStep::Kind::Screenshot:
                platform_.RequestScreenshot(s.file);  // nothing is drawn headless: the step is then a frame
                Step();
                break;
        }
        // Tested before `ok`, because Quiet and Drag also return false when the run is stopped,
        // and that must not be reported as a board that never rested.
        if (Stopped()) {
            error = "stopped at the step of line " + std::to_string(s.sourceLine) + ": " + kStopped;
            return false;
        }
        if (!ok) {
            error = "step of line " + std::to_string(s.sourceLine) + ": the board never came to rest";
            return false;
        }
    }
    return true;
}

bool Playback::Autoplay(int drags, uint64_t seed) {
    engine::Random choose(seed ^ 0xA5A5A5A5ull);
    if (!Quiet()) return false;
    for (int i = 0; i < drags && !Stopped(); ++i) {
        // Drag also succeeds when it ends the round, so a finished round has to be restarted
        // before the next pull. The restart does not use up one of the drags.
        if (RoundOver()) {
            game_->UI->ResetGameOverBotton();
            if (!Quiet()) return false;
        }
        Directions dir = choose.Range(0, 2) == 0 ? Directions::horizontal : Directions::vertical;
        int line = choose.Range(0, GameManager::FieldSize);
        // The upper end is excluded, so this gives -7 to 7; 0 is a press without a pull.
        int cells = choose.Range(-7, 8);
        if (!Drag(dir, line, cells)) return false;
    }
    return !Stopped();
}

// Queues at most one event and runs one frame per call. Whether the pointer is down, and where, is
// carried between calls in randomHeld_ and randomAt_, so a stroke spans many calls.
void Playback::RandomFrame(engine::Random& choose) {
    const engine::Vec2 screen = platform_.ScreenSize();
    auto anywhere = [&] { return engine::Vec2{choose.Range(0.0f, screen.x), choose.Range(0.0f, screen.y)}; };
    if (randomHeld_) {
        // One chance in 12 per frame to let go, so a stroke lasts about 12 frames on average.
        if (choose.Range(0, 12) == 0) {
            randomHeld_ = false;
            engine::Vec2 at = randomAt_;
            platform_.QueueInput([at](engine::Input& in) { in.PointerUp(at); });
        } else {
            // Mostly short strokes, sometimes a leap across the screen.
            if (choose.Range(0, 10) == 0) {
                randomAt_ = anywhere();
            } else {
                // Up to 6% of the screen height on each axis, 57.6 pixels at a height of 960. The
                // sum is not clamped, so a stroke can leave the screen.
                float reach = screen.y * 0.06f;
                randomAt_.x += choose.Range(-reach, reach);
                randomAt_.y += choose.Range(-reach, reach);
            }
            engine::Vec2 at = randomAt_;
            platform_.QueueInput([at](engine::Input& in) { in.PointerMove(at); });
        }
        engine_.Step();
        return;
    }
    // Of 400 rolls, 2 press Esc, 48 put the pointer down and the other 350 leave the frame without
    // input.
    int roll = choose.Range(0, 400);
    if (roll < 2) {
        platform_.QueueInput([](engine::Input& in) { in.KeyDown(engine::Key::Escape); });
    } else if (roll < 50) {
        int where = choose.Range(0, 20);
        // Chosen first as the fallback: it stands when no button is in view, when the tile picked
        // is missing or out of view, and for the 7 in 20 presses aimed at nothing.
        randomAt_ = anywhere();
        if (where < 7) {
            // A finger lands on the screen: a button out of view is no target.
            std::vector<engine::Vec2> targets;
            for (engine::Clickable* c : engine_.GetScene().FindObjectsOfType<engine::Clickable>()) {
                engine::Vec2 at = ToScreen(c->GetObject().Position());
                if (at.x >= 0 && at.y >= 0 && at.x <= screen.x && at.y <= screen.y) targets.push_back(at);
            }
            if (!targets.empty())
                randomAt_ = targets[static_cast<size_t>(choose.Range(0, static_cast<int>(targets.size())))];
        } else if (where < 13) {
            GameTile* t =
                game_->tiles[static_cast<size_t>(choose.Range(0, 5))][static_cast<size_t>(choose.Range(0, 5))];
            // A missing tile gets a point off the screen, so the test below rejects it.
            engine::Vec2 at = t ? ToScreen(t->GetObject().Position()) : engine::Vec2{-1, -1};
            if (at.x >= 0 && at.y >= 0 && at.x <= screen.x && at.y <= screen.y) randomAt_ = at;
        }
        randomHeld_ = true;
        engine::Vec2 at = randomAt_;
        platform_.QueueInput([at](engine::Input& in) { in.PointerDown(at); });
    }
    engine_.Step();
}

// Returns the first fault found, in a fixed order. The weak handle is asked first because
// everything after it dereferences game_.
std::string Playback::Fault() const {
    if (!gameAlive_.Get()) return "the game object is gone";
    auto* shuffle = dynamic_cast<Assets::Code::States::ShuffleState*>(game_->CurState);
    // True only while the board waits for a drag with no tile selected. At other times tiles may
    // be on the move, so their exact places are not held against the game.
    std::string board = game_->FieldFault(shuffle && shuffle->HasStarted() && !shuffle->selectedTile);
    if (!board.empty()) return board;
    const Assets::Code::UIManager& ui = *game_->UI;
    std::string open;
    int popups = 0;
    // A popup is open while it is shown and its centre is in view: a dismissed tutorial popup flies off and stays.
    const engine::Vec2 screen = platform_.ScreenSize();
    for (const engine::Object* p : {ui.gameOverPopUp, ui.PausePopUp, ui.TutorialFirstPopUp, ui.TutorialSecondPopUp}) {
        engine::Vec2 at = p ? ToScreen(p->Position()) : engine::Vec2{};
        if (p && p->ActiveInHierarchy() && at.x >= 0 && at.y >= 0 && at.x <= screen.x && at.y <= screen.y) {
            ++popups;
            open += (open.empty() ? "" : ", ") + p->name;
        }
    }
    if (popups > 1) return "popups open at once: " + open;
    if (std::string screen = ScreenFault(engine_, *game_); !screen.empty()) return screen;
    const std::string& store = engine_.Store().Path();
    // A store without a path, or one not yet written to disk, is no fault.
    if (!store.empty() && engine::Files::Exists(store)) {
        std::map<std::string, int> values;
        std::string fault;
        auto text = engine::Files::ReadAllText(store);
        if (!text) return "the store cannot be read";
        if (!engine::KeyValueStore::Parse(*text, engine_.Store().Header(), values, fault))
            return "the store does not parse: " + fault;
    }
    return {};
}

SoakResult Soak(const engine::EngineOptions& options, long frames, uint64_t seed, bool keepGoing, engine::Vec2 screen) {
    SoakResult result;
    // Not a multiple of the generator's own step: seeds next to each other must not give one stream shifted by a draw.
    engine::Random choose(seed * 0xD1B54A32D192ED03ull + 0x8CB92BA72F3D8DD7ull);
    // `frames` is the total over all launches, and the random stream is shared too, so a relaunch
    // continues the input instead of repeating it.
    while (result.frames < frames && (keepGoing || result.faults.empty())) {
        engine::HeadlessPlatform platform(screen);
        engine::Engine engine(platform, options);
        BuildGameScene(engine);
        Playback play(engine, platform);
        play.Attach(result.launches == 0);
        ++result.launches;
        // A quit ends this launch only; the outer loop starts another on the same options while
        // frames remain.
        while (result.frames < frames && !engine.GetInput().QuitRequested()) {
            play.RandomFrame(choose);
            ++result.frames;
            std::string fault = play.Fault();
            if (fault.empty()) continue;
            result.faults.push_back("frame " + std::to_string(result.frames) + ": " + fault);
            break;
        }
        result.rounds += play.Rounds();
        // Background jobs finish before the engine is destroyed and the next launch opens the same
        // data folder.
        engine.Jobs().WaitAll();
    }
    return result;
}

}  // namespace haymaw
