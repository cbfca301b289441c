// Score, moves, levels, the get-moves offer, the best score and the restart of a round.
#include <fstream>

#include "Assets/Code/AdvPlugManager.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"

class ProgressTest : public GameTest {
protected:
    // A local copy of the game configuration with these entries (it replaces the built-in one).
    void WriteConfig(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::filesystem::create_directories(dataDir);
        std::ofstream out(dataDir / "GameConfig_1.0.xml");
        out << "<config>";
        for (auto& [k, v] : entries) out << "<string key=\"" << k << "\"><entry chars=\"" << v << "\"/></string>";
        out << "</config>";
    }
    engine::Object* Offer() { return G().UI->getMoves; }
    Assets::Code::AdvPlugManager& Ads() { return *G().AdvlManager; }
};

TEST_F(ProgressTest, ALevelIsFinishedAtItsTargetAndNotOnePointBefore) {
    Start(kCalmBoard);  // increaseLevel 300, movesByLevel 5
    int moves = L().moves;
    L().Score(299);
    EXPECT_EQ(L().CurrentLevel, 1);
    EXPECT_NEAR(L().GetLevelProgres(), 299.0f / 300.0f, 1e-6f);
    L().Score(300);
    EXPECT_EQ(L().CurrentLevel, 2);
    EXPECT_EQ(L().moves, moves + 5);
    EXPECT_FLOAT_EQ(L().GetLevelProgres(), 0.0f);
    EXPECT_EQ(G().UI->levelLabel->text, "Level 2");
    EXPECT_EQ(G().UI->scoreLabel->text, "300");
}

TEST_F(ProgressTest, OneWritePastTwoTargetsFinishesOneLevel) {
    Start(kCalmBoard);
    int moves = L().moves;
    L().Score(650);
    EXPECT_EQ(L().CurrentLevel, 2);
    EXPECT_EQ(L().moves, moves + 5);
    EXPECT_GT(L().GetLevelProgres(), 1.0f);
    L().Score(651);
    EXPECT_EQ(L().CurrentLevel, 3) << "the next write finishes the next level";
    EXPECT_EQ(L().moves, moves + 10);
}

TEST_F(ProgressTest, WithoutIncreaseLevelEveryScoreWriteFinishesALevel) {
    WriteConfig({{"startMoves", "20"}, {"movesByLevel", "5"}, {"ScorePerTile", "10"}});
    Start(kCalmBoard);
    EXPECT_EQ(L().CurrentLevel, 2) << "the 0 written at start counts";
    EXPECT_EQ(L().moves, 20) << "the start's moves are set after its score, over the bonus";
    L().Score(0);
    EXPECT_EQ(L().CurrentLevel, 3);
    EXPECT_EQ(G().UI->scoreFilledBar->fill, 0.0f) << "a 0/0 progress shows an empty bar";
}

TEST_F(ProgressTest, MovesNeverShowNegative) {
    Start(kCalmBoard);
    L().Moves(-3);
    EXPECT_EQ(L().moves, 0);
    EXPECT_EQ(G().UI->movesLabel->text, "0");
}

TEST_F(ProgressTest, TheOfferComesOnlyAtExactlyItsMoveCountWithAnAdReadyAndOncePerRound) {
    Start(kCalmBoard);  // minMovesToOffer 3
    L().Moves(3);
    EXPECT_FALSE(Offer()->ActiveSelf()) << "no ad ready";
    EXPECT_FALSE(L().IsAddMoves);
    Ads().adReady = true;
    L().Moves(4);
    EXPECT_FALSE(Offer()->ActiveSelf());
    L().Score(L().getCurrentLevelScore());  // the bonus jumps from 4 to 9
    EXPECT_FALSE(Offer()->ActiveSelf());
    L().Moves(3);
    EXPECT_TRUE(Offer()->ActiveSelf());
    EXPECT_TRUE(L().IsAddMoves);

    L().AddMoves();
    EXPECT_FALSE(Offer()->ActiveSelf());
    EXPECT_EQ(L().moves, 3 + 5);
    L().Moves(3);
    EXPECT_FALSE(Offer()->ActiveSelf()) << "once per round";
    L().AddMoves();
    EXPECT_EQ(L().moves, 3) << "an ad that ends while the offer is hidden adds nothing";

    L().ReloadGame();
    ASSERT_TRUE(play->Quiet());
    EXPECT_FALSE(Offer()->ActiveSelf());
    L().Moves(3);
    EXPECT_TRUE(Offer()->ActiveSelf()) << "a new round may offer again";
}

TEST_F(ProgressTest, StartMovesEqualToTheOfferCountOfferAtTheStart) {
    WriteConfig({{"startMoves", "3"}, {"minMovesToOffer", "3"}, {"increaseLevel", "300"}});
    Build(kCalmBoard);
    G().AdvlManager->adReady = true;
    play->Frames(1);  // the first frame hides every popup; the round starts with the offer made
    EXPECT_TRUE(L().IsAddMoves);
}

TEST_F(ProgressTest, AnEqualBestScoreIsNotWrittenAgain) {
    E().Store().SetInt("BestScore", 100);
    E().Store().Save();
    MakeEngine();
    Start(kCalmBoard);
    EXPECT_EQ(L().BestScore(), 100);
    std::ofstream(dataDir / "store.txt") << "# haymaw store 1\nBestScore=7\n";  // changed behind the game's back
    L().BestScore(100);
    L().BestScore(99);
    play.reset();
    MakeEngine();
    EXPECT_EQ(E().Store().GetInt("BestScore"), 7) << "nothing was written";
}

TEST_F(ProgressTest, ReloadGameStartsAFreshRound) {
    Start(kCalmBoard);
    L().Score(700);
    L().Moves(2);
    Ads().adReady = true;
    L().Moves(3);
    ASSERT_TRUE(Offer()->ActiveSelf());
    engine::LogCapture log;
    L().ReloadGame();
    EXPECT_TRUE(log.Contains("Reloading game!", engine::LogLevel::Info));
    EXPECT_EQ(L().CurrentLevel, 1);
    EXPECT_EQ(L().score, 0);
    EXPECT_EQ(L().moves, 20);
    EXPECT_FALSE(L().IsAddMoves);
    EXPECT_FALSE(Offer()->ActiveSelf());
    EXPECT_EQ(G().UI->levelLabel->text, "Level 1");
    play->Frames(1);
    ASSERT_GE(play->scans.size(), 2u);
    EXPECT_TRUE(play->scans.back().groups.empty()) << "the new board holds no ready match";
}
