// Every round played is recorded in the data folder and plays back exactly.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Assets/Code/Rules/Drag.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"
#include "apps/haymaw/ReplayRun.h"
#include "apps/replay/RoundRecorder.h"
#include "engine/io/Digest.h"
#include "engine/io/Files.h"

namespace fs = std::filesystem;

// The tests share one path: a RoundRecorder writes a round into Replays(), RoundFiles() finds it,
// Parse() reads it and Replay() plays it in a game of its own. The fixture's engine must be gone
// before Replay() is called, so tests that used it reset engine_ first.
class ReplayTest : public EngineTest {
protected:
    std::string Replays() { return (dataDir / "replays").string(); }
    // Keeps the names that start with "replay-", so the separately kept best replay is not
    // counted. The tests take the front as the oldest round and the back as the newest, and so
    // rely on the order in which the files are listed.
    std::vector<std::string> RoundFiles() {
        std::vector<std::string> names;
        for (const std::string& n : engine::Files::ListFiles(Replays()))
            if (n.rfind("replay-", 0) == 0) names.push_back(n);
        return names;
    }
    // A file that cannot be read becomes an empty text, which the parser refuses, so a missing
    // file fails here too. ASSERT cannot be used in a function that returns a value: after a
    // failure the caller goes on with an empty Replay.
    engine::Replay Parse(const std::string& file) {
        std::string error;
        auto replay = engine::ParseReplay(engine::Files::ReadAllText(file).value_or(""), file, haymaw::kAppName, error);
        EXPECT_TRUE(replay) << error;
        return replay.value_or(engine::Replay{});
    }
    // The name "the.replay" is what error messages begin with, whatever file the replay came from.
    // A null trace means that the caller compares results and not the trace text.
    std::optional<haymaw::ReplayResult> Replay(const engine::Replay& r, std::ostream* trace, std::string& error) {
        return haymaw::PlayReplay(r, "the.replay", resourceDir, configFolders, nullptr, 1, trace, error);
    }
    // Empty except in the test of configuration updates, which fills it with the folders to search
    // for a copy of the round's configuration.
    std::vector<std::string> configFolders;
};

// For each seed a round is played with a trace, closed, read back from its file and played again.
// Two equal trace texts show that the recording holds all that the traced course of the round
// depends on.
TEST_F(ReplayTest, ARecordedRoundPlaysBackWithTheSameTraceForEverySeed) {
    // Summed over the three seeds and checked after the loop, so a single seed may go without an
    // eaten crop.
    int eaten = 0;
    for (uint64_t seed : {3u, 17u, 2026u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Each seed starts from an empty data folder; otherwise the files of the seed before would
        // break the check for exactly one round file.
        fs::remove_all(dataDir);
        std::ostringstream recorded;
        int drags = 0, scans = 0;
        {
            engine::HeadlessPlatform p;
            engine::Engine e(p, {resourceDir, dataDir.string(), seed, true, true, haymaw::kAppName, haymaw::kAppTitle});
            haymaw::BuildGameScene(e);
            haymaw::Playback play(e, p);
            play.Attach();
            play.SetTrace(&recorded);
            {
                // The recorder has a block of its own: it is made before EnterGame, so it sees the
                // round begin, and it is destroyed while the engine it refers to still lives. The
                // trace is ended after that.
                haymaw::RoundRecorder recorder(e, Replays());
                ASSERT_TRUE(play.EnterGame());
                // The drag that scores most at once, as a good player plays: cascades, and crops grown to be eaten.
                for (int i = 0; i < 20; ++i) {
                    auto best = Assets::Code::Rules::BestDrag(Assets::Code::Rules::FromRows(play.Board()), 10);
                    // Where no drag scores, one is taken from the list by number. 7 and 40 share
                    // no factor, so the twenty possible numbers all differ: 0, 7, 14 and so on,
                    // with i = 19 giving 133 % 40 = 13.
                    Assets::Code::Rules::Drag d =
                        best ? best->drag : Assets::Code::Rules::AllDrags()[static_cast<size_t>(i * 7 % 40)];
                    ASSERT_TRUE(play.Drag(d.direction, d.line, d.cells));
                }
                // A cascade may still run when the game is closed: the replay must see it as far as it went.
                play.Frames(7);
            }
            play.EmitEnd();
            drags = static_cast<int>(play.drags.size());
            for (const auto& s : play.scans) {
                scans += !s.groups.empty();
                // The scanned board lists its top row first while a cell counts y from the bottom,
                // hence 4 - y: a growing cell (3, 1) is read from board[3][3]. The last digit of a
                // tile is its size, so 13 % 10 == 3 is a full-grown crop. Testing g.grow first
                // keeps a group without a growing tile from being dereferenced.
                for (const auto& g : s.groups)  // a fully grown crop that grows again is eaten
                    eaten +=
                        g.grow &&
                        s.board[static_cast<size_t>(4 - g.grow->second)][static_cast<size_t>(g.grow->first)] % 10 == 3;
            }
        }
        EXPECT_GE(drags, 12);
        EXPECT_GT(scans, 0) << "the round had matches to resolve";
        // ASSERT, because the next line takes the first name and would read past the end of an
        // empty list.
        ASSERT_EQ(RoundFiles().size(), 1u);
        engine::Replay r = Parse(Replays() + "/" + RoundFiles()[0]);
        EXPECT_EQ(r.seed, seed);
        std::ostringstream replayed;
        std::string error;
        auto result = Replay(r, &replayed, error);
        ASSERT_TRUE(result) << error;
        EXPECT_TRUE(result->Matches());
        EXPECT_EQ(result->recordedEnds, std::vector<std::string>{result->replayedEnds});
        EXPECT_EQ(result->finalScore, result->recordedScore);
        EXPECT_EQ(replayed.str(), recorded.str());
    }
    EXPECT_GT(eaten, 0) << "some round had a crop eaten";
}

TEST_F(ReplayTest, ADamagedReplayNamesItsLine) {
    const std::string head = "haymaw replay 1\nversion 1.0\nconfig ABC\nseed 5\nscreen 540 960\nsteps\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "the.replay:1: the file is empty"},
        {"haymaw replay 2\n", "the.replay:1: not a replay"},
        {"haymaw replay 1\nversion 1.0\nseed x\n", "the.replay:3: \"x\" is not a seed"},
        {"haymaw replay 1\nversion 1.0\nsteps\n", "the.replay:3: the header lacks"},
        {"haymaw replay 1\nversion 1.0\nconfig A\nseed 1\nscreen 540 960\nwhat now\n",
         "the.replay:6: \"what now\" is not a header line"},
        {head + "w 3\nd 10 20, m 11\n", "the.replay:8: \"m 11\" needs two numbers after m"},
        {head + "w -3\n", "the.replay:7: \"w -3\" needs a number of steps"},
        // The game writes a wait only for steps it waited: a wait of none is a file it did not write.
        {head + "w 3\nw 0\n", "the.replay:8: \"w 0\" needs a number of steps from 1 after w"},
        {head + "k shift\n", "the.replay:7: \"shift\" is not a key"},
        {head + "d 1 2, , u 1 2\n", "the.replay:7: an empty event"},
        {"haymaw replay 1\nversion 1.0\nconfig A\nseed 1\nscreen 540 960\n",
         "the.replay:5: the file ends before its steps"},
        {head + "w 3\nmark\n", "the.replay:8: \"mark\" is not a mark (mark round N, mark end N SCORE"},
        {head + "mark end 1 300\n", "the.replay:7: \"mark end 1 300\" is not a mark"},
        {head + "mark round one\n", "the.replay:7: \"mark round one\" is not a mark"},
        {"haymaw replay 1\nversion 1.0\nconfig A\nseed 1\nscreen 1e30 960\nsteps\n",
         "the.replay:5: \"screen 1e30 960\" is no screen size (each side from 1 to 16384)"},
        {head + "s 540 1e30\n", "the.replay:7: \"s 540 1e30\" is no screen size"},
        {head + "d 1e30 5\n", "the.replay:7: \"d 1e30 5\" is too far off the screen"},
        {head + std::string("d 1\0"
                            "5 2\n",
                            8),
         "the.replay:7: \"d 1"},
        {head + "w 1099511627776\n", "the.replay:7: the replay runs for more than 5184000 steps"},
        {head + "w 5183999\nd 1 2\nu 1 2\n", "the.replay:9: the replay runs for more than 5184000 steps"},
        {"haymaw replay 1\nversion 1.0\nconfig A\nseed 1\nseed 2\n", "the.replay:5: a second seed line"},
        {"haymaw replay 1\nstore BestScore 1\nstore BestScore 2\n", "the.replay:3: a second store line for BestScore"},
        {"haymaw replay 1\nstore Best=Score 1\n", "the.replay:2: \"Best=Score\" is not a store key"},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        EXPECT_FALSE(engine::ParseReplay(text, "the.replay", haymaw::kAppName, error)) << text;
        // rfind from position 0 tests for a prefix: the file name, line number and start of the
        // message must match, while the rest of the wording is left open.
        EXPECT_EQ(error.rfind(message, 0), 0u) << error;
    }
    std::string error;
    // A sound text, to show that the refusals above are not for its header. The wait takes steps 1
    // to 3, the d and m events share step 4, the mark takes no step, and the u is step 5.
    auto good = engine::ParseReplay(head + "w 3\nd 10 20, m 11.5 20\nmark end 1 0 quit\nu 3 4\n", "the.replay",
                                    haymaw::kAppName, error);
    ASSERT_TRUE(good) << error;
    EXPECT_EQ(good->steps, 5u);
    EXPECT_EQ(good->input.at(4).size(), 2u);
    EXPECT_EQ(good->input.at(4)[1].at.x, 11.5f);
    // The mark stands after step 4 and before the u of step 5, so it carries 4.
    EXPECT_EQ(good->marks.at(0), (std::pair<uint64_t, std::string>{4, "end 1 0 quit"}));
}

// The digest is taken from a real game, then a replay written by hand is given one wrong field at
// a time.
TEST_F(ReplayTest, AReplayOfAnotherVersionOrConfigurationIsRefused) {
    std::string digest;
    {
        haymaw::BuildGameScene(E());
        digest = S().FindObjectOfType<GameManager>(true)->LManager->configDigest;
    }
    // The scene was built just to learn the digest. This game must end before Replay() starts
    // another.
    engine_.reset();
    ASSERT_EQ(digest.size(), 32u);
    engine::Replay r;
    r.version = "1.0";
    r.config = digest;
    r.seed = 1;
    r.screen = {540, 960};
    // Thirty steps with no input and no marks are enough to play. That this plays first shows that
    // the refusals below come from the one field changed.
    r.steps = 30;
    std::string error;
    ASSERT_TRUE(Replay(r, nullptr, error)) << error;

    r.version = "0.9";
    EXPECT_FALSE(Replay(r, nullptr, error));
    EXPECT_EQ(error,
              "the.replay: recorded by version 0.9 of the game, this is version 1.0: it cannot be played back here");
    // The version is put right again, so that the configuration is the sole difference left.
    r.version = "1.0";
    r.config = "0123456789ABCDEF0123456789ABCDEF";
    EXPECT_FALSE(Replay(r, nullptr, error));
    EXPECT_NE(error.find("recorded with another game configuration (MD5 0123456789ABCDEF0123456789ABCDEF)"),
              std::string::npos)
        << error;
}

TEST_F(ReplayTest, TheLastTwentyRoundsAreKeptAndTheBestOneBesides) {
    haymaw::BuildGameScene(E());
    haymaw::Playback play(E(), platform);
    play.Attach();
    // Row 3 right by one lines up column 2 in the first round: it stays the best.
    play.SetStartBoard(Assets::Code::Rules::FromRows(DrawBoard({"..a..", ".a...", "..a..", ".....", "....."})));
    // Made before the game is entered, and kept through all the rounds: one recorder has to close
    // each round's file and open the next.
    haymaw::RoundRecorder recorder(E(), Replays());
    ASSERT_TRUE(play.EnterGame());
    ASSERT_TRUE(play.Drag(Directions::horizontal, 3, 1));
    // Read before the restart, which sets the score back.
    const int best = play.Game().LManager->score;
    ASSERT_GT(best, 0);
    auto& ui = *play.Game().UI;
    ui.ResetGamePauseBotton();
    ASSERT_TRUE(play.Quiet());
    recorder.Wait();
    const std::string firstRound = RoundFiles().at(0);
    // Rounds 2 to 22 are each played with one drag and restarted. With round 1 that makes 22
    // recorded rounds; round 23 is dealt and left alone.
    for (int round = 2; round <= 23; ++round) {
        if (round == 23) {
            ASSERT_TRUE(play.Quiet());
            break;  // dealt but never played: not kept
        }
        ASSERT_TRUE(play.Drag(Directions::horizontal, 0, 5));  // a whole turn: a drag that changes nothing
        ui.ResetGamePauseBotton();
        ASSERT_TRUE(play.Quiet());
    }
    // The recorder's writing must be done before the folder is listed, or the newest files could
    // be missing from the count.
    recorder.Wait();
    std::vector<std::string> kept = RoundFiles();
    ASSERT_EQ(kept.size(), 20u);
    // The last nine characters are the round's number and extension. Of 22 rounds the twenty
    // newest stay, 3 to 22, so rounds 1 and 2 are gone from the list.
    EXPECT_EQ(kept.front().substr(kept.front().size() - 9), "-r003.txt") << "the oldest go first";
    EXPECT_EQ(kept.back().substr(kept.back().size() - 9), "-r022.txt");
    const std::string bestFile = Replays() + "/" + haymaw::RoundRecorder::kBestFile;
    engine::Replay r = Parse(bestFile);
    ASSERT_FALSE(r.marks.empty());
    // The best file still ends with round 1 and its score, although that round's own file has been
    // dropped: the best replay does not count among the twenty.
    EXPECT_EQ(r.marks.back().second, "end 1 " + std::to_string(best) + " restart");
}

// Only a round that beats the best replaces its replay: one that equals it leaves the best one kept as it was.
TEST_F(ReplayTest, ARoundThatOnlyEqualsTheBestLeavesTheBestReplayAsItWas) {
    const std::string bestFile = Replays() + "/" + haymaw::RoundRecorder::kBestFile;
    std::string firstBest, secondRound;
    int scores[2] = {0, 0};
    // Both launches share one data folder, so the second begins with the best score that the first
    // one left.
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch + 1));
        if (launch > 0) MakeEngine();
        {
            haymaw::BuildGameScene(E());
            haymaw::Playback play(E(), platform);
            play.Attach();
            play.SetStartBoard(Assets::Code::Rules::FromRows(DrawBoard({"..a..", ".a...", "..a..", ".....", "....."})));
            // Declared last in the block and so destroyed first, before the playback; the files
            // are read after the block, when the round has been closed.
            haymaw::RoundRecorder recorder(E(), Replays());
            ASSERT_TRUE(play.EnterGame());
            if (launch > 0) {
                ASSERT_EQ(play.Game().LManager->bestScore, scores[0]) << "the best score is the first launch's";
                play.Frames(45);  // the second launch waits a little: its replay differs from the first one's
            }
            ASSERT_TRUE(play.Drag(Directions::horizontal, 3, 1));
            ASSERT_TRUE(play.Quiet());
            scores[launch] = play.Game().LManager->score;
            platform.GoAway();  // the score is kept as the best one; the round ends as the game closes
            play.Frames(2);
        }
        ASSERT_EQ(RoundFiles().size(), 1u);
        const std::string round = Replays() + "/" + RoundFiles()[0];
        if (launch == 0) {
            // Read after the first launch has closed and before the second starts, as the text to
            // compare with at the end.
            firstBest = engine::Files::ReadAllText(bestFile).value_or("");
            engine::Files::Delete(round);  // the second launch, from the same seed, writes a file of the same name
        } else {
            secondRound = engine::Files::ReadAllText(round).value_or("");
        }
    }
    ASSERT_GT(scores[0], 0);
    ASSERT_EQ(scores[1], scores[0]) << "the same drag on the same board, from the same seed";
    ASSERT_NE(firstBest.find("mark end 1 " + std::to_string(scores[0]) + " quit"), std::string::npos) << firstBest;
    // Without this the last check would prove nothing: if both launches wrote the same text, a
    // replaced best file would look like an untouched one.
    ASSERT_NE(secondRound, firstBest);
    EXPECT_EQ(engine::Files::ReadAllText(bestFile).value_or(""), firstBest);
}

TEST_F(ReplayTest, AGameThatQuitItselfMidRoundPlaysBackToItsEnd) {
    int score = 0;
    {
        haymaw::BuildGameScene(E());
        haymaw::Playback play(E(), platform);
        play.Attach();
        haymaw::RoundRecorder recorder(E(), Replays());
        ASSERT_TRUE(play.EnterGame());
        for (int i = 0; i < 3; ++i) {
            auto best = Assets::Code::Rules::BestDrag(Assets::Code::Rules::FromRows(play.Board()), 10);
            // No fallback drag here: the round needs a score above 0, so a board without a scoring
            // drag fails the test at once.
            ASSERT_TRUE(best);
            ASSERT_TRUE(play.Drag(best->drag.direction, best->drag.line, best->drag.cells));
        }
        score = play.Game().LManager->score;
        ASSERT_GT(score, 0);
        // Esc pauses; the menu button leads to the main menu, where Esc quits the game.
        platform.PressKey(engine::Key::Escape);
        play.Frames(30);
        // The button is pressed at its place on the screen and not by calling its handler, so that
        // the way out of the round is input which a replay can repeat.
        play.Down(play.Game().UI->exitButtonUp->GetObject().Position());
        play.Up();
        play.Frames(90);
        platform.PressKey(engine::Key::Escape);
        play.Frames(1);
        // Checked inside the block, because closing the game also ends a round with a "quit" mark.
        // This shows that the game asked to quit by itself.
        ASSERT_TRUE(E().GetInput().QuitRequested());
    }
    engine_.reset();  // the game has ended: one game at a time in a process
    ASSERT_EQ(RoundFiles().size(), 1u);
    engine::Replay r = Parse(Replays() + "/" + RoundFiles()[0]);
    ASSERT_FALSE(r.marks.empty());
    EXPECT_EQ(r.marks.back().second, "end 1 " + std::to_string(score) + " quit");
    std::string error;
    auto result = Replay(r, nullptr, error);
    ASSERT_TRUE(result) << error;
    EXPECT_TRUE(result->Matches());
    EXPECT_EQ(result->finalScore, score);
}

namespace {

// The drag that scores most at once on the board as it is.
Assets::Code::Rules::Drag BestDragNow(const haymaw::Playback& play) {
    auto best = Assets::Code::Rules::BestDrag(Assets::Code::Rules::FromRows(play.Board()), 10);
    // Falls back to the first drag in the list where none scores, so the caller gets a drag in
    // either case; a test that needs points has to check the score itself.
    return best ? best->drag : Assets::Code::Rules::AllDrags()[0];
}

}  // namespace

TEST_F(ReplayTest, ARoundEndedByRestartReplaysWithItsOwnScore) {
    int score = 0;
    {
        haymaw::BuildGameScene(E());
        haymaw::Playback play(E(), platform);
        play.Attach();
        haymaw::RoundRecorder recorder(E(), Replays());
        ASSERT_TRUE(play.EnterGame());
        for (int i = 0; i < 3; ++i) {
            Assets::Code::Rules::Drag d = BestDragNow(play);
            ASSERT_TRUE(play.Drag(d.direction, d.line, d.cells));
        }
        // Taken before the restart. It is the number that the end mark, the recorded score and the
        // replayed score must all agree on later.
        score = play.Game().LManager->score;
        ASSERT_GT(score, 0);
        platform.PressKey(engine::Key::Escape);
        play.Frames(30);
        ASSERT_TRUE(play.Press("RestartButton"));
        play.Frames(60);  // the button's own animation first
        ASSERT_TRUE(play.Quiet());
        // If the restart had not happened, the checks below could pass on the old round still
        // standing there with its score.
        ASSERT_EQ(play.Game().LManager->score, 0) << "the next round has begun";
        play.Frames(120);  // and goes on, beyond the file of the round before
    }
    engine_.reset();
    ASSERT_EQ(RoundFiles().size(), 1u);
    engine::Replay r = Parse(Replays() + "/" + RoundFiles()[0]);
    ASSERT_FALSE(r.marks.empty());
    EXPECT_EQ(r.marks.back().second, "end 1 " + std::to_string(score) + " restart");
    std::string error;
    auto result = Replay(r, nullptr, error);
    ASSERT_TRUE(result) << error;
    EXPECT_TRUE(result->Matches());
    // The file holds the end of its round, so the replay is complete, unlike that of the killed
    // game below.
    EXPECT_FALSE(result->cutShort);
    EXPECT_EQ(result->recordedScore, score);
    EXPECT_EQ(result->finalScore, score) << "the round's own score, not the next round's 0";
}

// A game killed during a cascade leaves what its last flush wrote: every step up to it, the steps without input after
// the release included, so the replay shows the cascade as far as it went. A line cut in half by the kill is left out.
TEST_F(ReplayTest, AKilledGameReplaysUpToItsLastFlushAndItsLastWholeLine) {
    // What the game leaves at the kill: the file's text, the trace so far and the steps run. All
    // three are taken at the same frame, since they are compared with one another later.
    std::string snapshot, traced;
    uint64_t stepsRun = 0;
    {
        haymaw::BuildGameScene(E());
        haymaw::Playback play(E(), platform);
        play.Attach();
        std::ostringstream recorded;
        play.SetTrace(&recorded);
        haymaw::RoundRecorder recorder(E(), Replays());
        ASSERT_TRUE(play.EnterGame());
        Assets::Code::Rules::Drag d = BestDragNow(play);
        ASSERT_TRUE(play.Drag(d.direction, d.line, d.cells));
        // The next scoring drag, released by hand: the game is killed while its matches are being resolved.
        d = BestDragNow(play);
        const bool row = d.direction == Directions::horizontal;
        // The drag starts at the middle of its line: cell (2, line) for a row, (line, 2) for a
        // column. The axis and sign below let the same moves serve rows and columns, both ways.
        const engine::Vec3 start =
            row ? play.CellPoint(2, static_cast<float>(d.line)) : play.CellPoint(static_cast<float>(d.line), 2);
        const engine::Vec3 axis = row ? engine::Vec3{1, 0, 0} : engine::Vec3{0, 1, 0};
        const float sign = d.cells > 0 ? 1.0f : -1.0f;
        play.Down(start);
        play.Move(start + axis * (0.04f * sign));
        // The 0.04 of the first short move is added to the whole cells. Two cells to the right end
        // at 0.04 plus two cell widths, one cell to the left at minus 0.04 minus one width.
        play.Move(start + axis * (0.04f * sign + play.CellWorld() * static_cast<float>(d.cells)));
        play.Frames(20);
        play.Up();
        const size_t scans = play.scans.size();
        // Runs until the release has led to a new scan, and for at most 600 frames, so a drag that
        // resolves nothing fails the next check instead of hanging.
        for (int i = 0; i < 600 && play.scans.size() == scans; ++i) play.Frames(1);
        ASSERT_GT(play.scans.size(), scans);
        play.Frames(3);
        recorder.Wait();  // what a periodic flush does; the kill comes right after it
        play.EmitEnd();
        traced = recorded.str();
        // Read while the recorder still lives: its own closing of the round must not get into the
        // text, or this would be the file of a game that ended in good order.
        snapshot = engine::Files::ReadAllText(Replays() + "/" + RoundFiles().at(0)).value_or("");
        stepsRun = E().Clock().FrameCount();
    }
    engine_.reset();
    std::string error;
    auto whole = engine::ParseReplay(snapshot, "the.replay", haymaw::kAppName, error);
    ASSERT_TRUE(whole) << error;
    EXPECT_EQ(whole->steps, stepsRun) << "the steps after the last touch are in the file";
    std::ostringstream replayed;
    auto result = Replay(*whole, &replayed, error);
    ASSERT_TRUE(result) << error;
    EXPECT_TRUE(result->cutShort);
    EXPECT_EQ(replayed.str(), traced) << "the replay shows the cascade as far as the game had played it";

    // Cut anywhere in the last two lines: what plays is every line before the cut one.
    const size_t lastLine = snapshot.rfind('\n', snapshot.size() - 2) + 1;
    // The search starts at lastLine - 2 to pass over the newline that ends the line before; one
    // past the newline it finds is that line's first character.
    const size_t lineBefore = snapshot.rfind('\n', lastLine - 2) + 1;
    // cut is the number of characters kept. It starts at one character of the second last line and
    // stops one short of the full text, so at least the final newline is missing.
    for (size_t cut = lineBefore + 1; cut < snapshot.size(); ++cut) {
        // A cut just behind a newline leaves whole lines, so there is no cut line to report.
        if (snapshot[cut - 1] == '\n') continue;
        SCOPED_TRACE("cut after " + snapshot.substr(0, cut).substr(snapshot.rfind('\n', cut - 1) + 1));
        auto cutOff = engine::ParseReplay(snapshot.substr(0, cut), "the.replay", haymaw::kAppName, error);
        // The same text up to the last newline before the cut. Both must give equal steps, input
        // and marks; they differ in cutLine, which is 0 when the text ends with a whole line.
        auto upTo = engine::ParseReplay(snapshot.substr(0, snapshot.rfind('\n', cut - 1) + 1), "the.replay",
                                        haymaw::kAppName, error);
        ASSERT_TRUE(cutOff) << error;
        ASSERT_TRUE(upTo) << error;
        EXPECT_EQ(cutOff->steps, upTo->steps);
        EXPECT_EQ(cutOff->input.size(), upTo->input.size());
        EXPECT_EQ(cutOff->marks, upTo->marks);
        EXPECT_GT(cutOff->cutLine, 0);
        EXPECT_EQ(upTo->cutLine, 0);
    }
    // Two characters less take the final newline and the last character of the line. Such a text
    // must not just parse but play.
    auto cut = engine::ParseReplay(snapshot.substr(0, snapshot.size() - 2), "the.replay", haymaw::kAppName, error);
    ASSERT_TRUE(cut) << error;
    EXPECT_TRUE(Replay(*cut, nullptr, error)) << error;
}

// A round played after a configuration update is checked as it is, even once the next update has replaced the
// downloaded copy: the game keeps each configuration a round was played with beside its replays, by its MD5.
TEST_F(ReplayTest, AReplayAfterAConfigurationUpdateIsCheckedAsItIs) {
    const std::string builtIn = engine::Files::ReadAllText(resourceDir + "/Config/GameConfig.xml").value_or("");
    // Returns the built-in text with another score per tile, and unchanged if the entry is not
    // found. The check that the downloaded text differs from the built-in one catches that, and a
    // configuration file that could not be read.
    auto scoring = [&](const std::string& perTile) {
        std::string text = builtIn;
        const std::string from = "<string key=\"ScorePerTile\"><entry chars=\"10\"/>";
        const size_t at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), "<string key=\"ScorePerTile\"><entry chars=\"" + perTile + "\"/>");
        return text;
    };
    const std::string downloaded = scoring("30"), later = scoring("70");
    ASSERT_NE(downloaded, builtIn);
    fs::create_directories(dataDir);
    const std::string local = (dataDir / "GameConfig_1.0.xml").string();
    // Written before the scene is built, because that is when the game takes up the downloaded
    // copy; the 30 checked below shows that it did.
    ASSERT_TRUE(engine::Files::WriteAllText(local, downloaded));
    int score = 0;
    {
        haymaw::BuildGameScene(E());
        haymaw::Playback play(E(), platform);
        play.Attach();
        ASSERT_EQ(play.Game().LManager->GetConfig<int>("ScorePerTile"), 30);
        haymaw::RoundRecorder recorder(E(), Replays());
        ASSERT_TRUE(play.EnterGame());
        for (int i = 0; i < 3; ++i) {
            Assets::Code::Rules::Drag d = BestDragNow(play);
            ASSERT_TRUE(play.Drag(d.direction, d.line, d.cells));
        }
        score = play.Game().LManager->score;
        ASSERT_GT(score, 0);
    }
    engine_.reset();
    const std::string file = Replays() + "/" + RoundFiles().at(0);
    engine::Replay r = Parse(file);
    // The MD5 is of the whole text as written. The replay must name the downloaded configuration,
    // not the built-in one with its 10 per tile.
    const std::string md5 = engine::Digest::Md5Hex(std::string_view(downloaded));
    ASSERT_EQ(r.config, md5);
    EXPECT_TRUE(fs::exists(Replays() + "/" + haymaw::ConfigurationCopyName(md5)));
    // Worked out from the path of the replay file, so that the copy kept beside it can be found;
    // the second folder is not made by this test.
    configFolders = haymaw::ConfigurationFolders(file, (dataDir / "elsewhere").string());

    struct Case {
        const char* name;
        std::string localCopy;  // empty: none
        bool keptCopy;
        bool plays;
    };
    // The first row leaves the kept copy as the source, the second the downloaded one. In the
    // third the local file has another MD5 and the kept copy is gone, so the replay must be
    // refused and not played with 70 per tile.
    const Case cases[] = {
        {"the next update replaced the downloaded copy: the kept one stands in", later, true, true},
        {"a replay from before copies were kept: the downloaded copy serves", downloaded, false, true},
        {"no copy with that MD5 anywhere", later, false, false},
    };
    const std::string kept = Replays() + "/" + haymaw::ConfigurationCopyName(md5);
    // Held in memory before the loop, because the cases without a kept copy delete the file.
    const std::string keptText = engine::Files::ReadAllText(kept).value_or("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets both places afresh, so none depends on what the one before it left
        // behind.
        ASSERT_TRUE(engine::Files::WriteAllText(local, c.localCopy));
        if (c.keptCopy) {
            ASSERT_TRUE(engine::Files::WriteAllText(kept, keptText));
        } else {
            fs::remove(kept);
        }
        std::string error;
        auto result = Replay(r, nullptr, error);
        ASSERT_EQ(result.has_value(), c.plays) << error;
        if (!c.plays) {
            EXPECT_NE(error.find("recorded with another game configuration (MD5 " + md5 + ")"), std::string::npos);
            EXPECT_NE(error.find("and no copy of it is in " + Replays()), std::string::npos) << error;
            // A refused replay has no result to look into, so the checks below are passed over.
            continue;
        }
        EXPECT_TRUE(result->Matches());
        EXPECT_EQ(result->finalScore, score);
    }
}
