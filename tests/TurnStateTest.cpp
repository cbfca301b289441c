// How a turn ends: the next drag, or the end of the round with its popup and best score.
#include <algorithm>

#include "Assets/Code/FlurryManager.h"
#include "Assets/Code/States/GameOverState.h"
#include "Assets/Code/States/ShuffleState.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"
#include "engine/io/Files.h"
#include "engine/io/KeyValueStore.h"

using Assets::Code::States::GameOverState;
using Assets::Code::States::ShuffleState;

namespace {
// Pulling column 2 down by one cell brings the 11 at (2, 3) into row 2 next to two more (and lines up some
// of the filler as well).
const BoardRows kOneMatchAway = {
    {32, 31, 32, 31, 32}, {31, 32, 11, 32, 31}, {11, 11, 32, 31, 32}, {31, 32, 31, 32, 31}, {32, 31, 32, 31, 32},
};
}  // namespace

class TurnStateTest : public GameTest {
protected:
    bool Over() { return G().GetObject().GetComponent<GameOverState>() != nullptr; }
    engine::Object* Popup() { return G().UI->gameOverPopUp; }
};

TEST_F(TurnStateTest, LastMoveWithoutMatchEndsTheRoundAndThePopupComesHalfASecondLater) {
    Start(kCalmBoard);
    L().Moves(1);
    ASSERT_TRUE(play->Drag(Directions::horizontal, 1, 1));
    ASSERT_TRUE(Over());
    EXPECT_EQ(L().moves, 0);
    EXPECT_EQ(G().FlManager->SessionsNumber, 1);
    play->Frames(29);
    EXPECT_FALSE(Popup()->ActiveSelf());
    play->Frames(1);
    EXPECT_TRUE(Popup()->ActiveSelf());
    for (auto& column : G().tiles)
        for (GameTile* t : column) EXPECT_FALSE(t->GetObject().ActiveSelf()) << "the board is hidden";
}

TEST_F(TurnStateTest, ANewGameWithinHalfASecondOfTheEndNeverShowsThePopup) {
    Start(kCalmBoard);
    L().Moves(1);
    ASSERT_TRUE(play->Drag(Directions::vertical, 3, -2));
    ASSERT_TRUE(Over());
    play->Frames(20);
    L().ReloadGame();
    play->Frames(60);
    EXPECT_FALSE(Popup()->ActiveSelf());
    EXPECT_FALSE(Over());
    EXPECT_NE(dynamic_cast<ShuffleState*>(G().CurState), nullptr);
    EXPECT_EQ(L().moves, L().GetConfig<int>("startMoves"));
    EXPECT_EQ(L().score, 0);
    EXPECT_EQ(L().CurrentLevel, 1);
    EXPECT_EQ(play->Rounds(), 2);
    ExpectBoardSound();
}

TEST_F(TurnStateTest, PointsOnTheLastMoveThatFinishALevelKeepTheRoundGoing) {
    Start(kOneMatchAway);
    L().Score(290);
    L().Moves(1);
    ASSERT_TRUE(play->Drag(Directions::vertical, 2, -1));
    EXPECT_FALSE(Over());
    EXPECT_GE(L().score, 320);
    EXPECT_EQ(L().CurrentLevel, 2);
    EXPECT_EQ(L().moves, L().GetConfig<int>("movesByLevel"));
}

TEST_F(TurnStateTest, BestScoreIsTheLargerOfOldAndFinalAndOutlivesTheRun) {
    for (int stored : {0, 100000}) {
        SCOPED_TRACE(stored);
        TearDown();
        SetUp();
        E().Store().SetInt("BestScore", stored);
        E().Store().Save();
        MakeEngine();
        Start(kOneMatchAway);
        L().Moves(1);
        ASSERT_TRUE(play->Drag(Directions::vertical, 2, -1));
        ASSERT_TRUE(Over());
        ASSERT_GT(L().score, 0);
        const int expected = std::max(stored, L().score);
        EXPECT_EQ(L().BestScore(), expected);
        play.reset();
        MakeEngine();
        EXPECT_EQ(E().Store().GetInt("BestScore"), expected);
    }
}

// A disk that fails while the new best score is saved: the round ends as ever, and the file keeps the old save,
// whole, for the next launch.
TEST_F(TurnStateTest, ABestScoreThatCannotBeSavedLeavesTheOldSaveWhole) {
    for (engine::Files::Fault fault : {engine::Files::Fault::Write, engine::Files::Fault::Rename}) {
        SCOPED_TRACE(fault == engine::Files::Fault::Write ? "write" : "rename");
        TearDown();
        SetUp();
        E().Store().SetInt("BestScore", 1);
        E().Store().SetInt("IsFirsrGame", 1);
        ASSERT_TRUE(E().Store().Save());
        const std::string store = (dataDir / "store.txt").string();
        MakeEngine();
        Start(kOneMatchAway);
        // As the launch left it (a first launch keeps the player's id and name at once).
        const std::string saved = *engine::Files::ReadAllText(store);
        L().Moves(1);
        engine::LogCapture log;
        engine::Files::InjectFault(fault);
        ASSERT_TRUE(play->Drag(Directions::vertical, 2, -1));
        ASSERT_TRUE(Over());
        ASSERT_GT(L().score, 1);
        EXPECT_TRUE(log.Contains("The best score could not be saved", engine::LogLevel::Error));
        play->Frames(30);
        EXPECT_TRUE(Popup()->ActiveSelf());
        EXPECT_EQ(G().UI->finishBestScoreLabel->text, std::to_string(L().score)) << "the best of this run is shown";
        EXPECT_EQ(engine::Files::ReadAllText(store), saved);
        for (auto& entry : std::filesystem::directory_iterator(dataDir))
            EXPECT_EQ(entry.path().filename(), "store.txt") << "nothing half written is left beside it";
        play.reset();
        MakeEngine();
        EXPECT_EQ(E().Store().GetInt("BestScore"), 1);
    }
}
