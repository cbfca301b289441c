// Score, moves, levels, the get-moves offer, the best score and the restart of a round.
#include <cmath>
#include <cstdint>
#include <fstream>

#include "Assets/Code/AdvPlugManager.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"
#include "engine/io/KeyValueStore.h"

class ProgressTest : public GameTest {
protected:
    // A local copy of the game configuration with these entries (it replaces the built-in one).
    void WriteConfig(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::filesystem::create_directories(dataDir);
        // Write this before Start or Build, so that the round is set up from these values. Keys
        // and values go into the XML as they are, so they must hold no markup characters.
        std::ofstream out(dataDir / "GameConfig_1.0.xml");
        out << "<config>";
        for (auto& [k, v] : entries) out << "<string key=\"" << k << "\"><entry chars=\"" << v << "\"/></string>";
        out << "</config>";
    }
    engine::Object* Offer() { return &G().UI->getMoves->GetObject(); }
    int Config(const char* key) { return L().GetConfig<int>(key); }
    Assets::Code::AdvPlugManager& Ads() { return *G().AdvlManager; }
};

TEST_F(ProgressTest, ALevelIsFinishedAtItsTargetAndNotOnePointBefore) {
    Start(kCalmBoard);
    const int target = Config("increaseLevel"), bonus = Config("movesByLevel");
    ASSERT_GT(target, 1);
    int moves = L().moves;
    // Score takes the new total, not points to add. With a target of 450 this writes 449, one
    // point short, and the bar stands at 449/450.
    L().Score(target - 1);
    EXPECT_EQ(L().CurrentLevel, 1);
    EXPECT_NEAR(L().GetLevelProgres(), (target - 1.0f) / target, 1e-6f);
    L().Score(target);
    EXPECT_EQ(L().CurrentLevel, 2);
    EXPECT_EQ(L().moves, moves + bonus);
    // Progress counts from where the current level began, so reaching the target exactly empties
    // the bar instead of leaving it full.
    EXPECT_FLOAT_EQ(L().GetLevelProgres(), 0.0f);
    // The plaque counts up to the new score and then shows it exactly; its level is the one of the number it
    // shows, reached when the count reaches the target.
    EXPECT_LT(std::stoi(G().UI->scoreLabel->text), target);
    EXPECT_EQ(G().UI->levelLabel->text, "Level 1");
    play->Frames(6);
    const int counting = std::stoi(G().UI->scoreLabel->text);
    EXPECT_GT(counting, 0);
    EXPECT_LT(counting, target);
    EXPECT_EQ(G().UI->levelLabel->text, "Level 1");
    play->Frames(20);
    EXPECT_EQ(G().UI->scoreLabel->text, std::to_string(target));
    EXPECT_EQ(G().UI->levelLabel->text, "Level 2");
}

TEST_F(ProgressTest, OneWritePastTwoTargetsFinishesOneLevel) {
    Start(kCalmBoard);
    const int target = Config("increaseLevel"), bonus = Config("movesByLevel");
    int moves = L().moves;
    // With a target of 450 this writes 950, past both 450 and 900, yet a single write raises the
    // level once and pays one bonus.
    L().Score(2 * target + 50);
    EXPECT_EQ(L().CurrentLevel, 2);
    EXPECT_EQ(L().moves, moves + bonus);
    // Level 2's own target is already passed but not yet claimed, so progress stands above 1 until
    // the next write.
    EXPECT_GT(L().GetLevelProgres(), 1.0f);
    L().Score(2 * target + 51);
    EXPECT_EQ(L().CurrentLevel, 3) << "the next write finishes the next level";
    EXPECT_EQ(L().moves, moves + 2 * bonus);
}

TEST_F(ProgressTest, ScoresNearThe32BitLimitSaturate) {
    Start(kCalmBoard);
    // Two billion levels of more than one point each do not fit in 32 bits, so the target must
    // clamp to INT32_MAX rather than wrap to a negative number that any score would beat.
    L().CurrentLevel = 2000000000;
    EXPECT_EQ(L().getCurrentLevelScore(), INT32_MAX);
    L().Score(INT32_MAX);
    EXPECT_EQ(L().CurrentLevel, 2000000001);
    // The level counter is at its own limit here: the score reaches the clamped target, but one
    // more level would overflow, so the number stays.
    L().CurrentLevel = INT32_MAX;
    L().Score(INT32_MAX);
    EXPECT_EQ(L().CurrentLevel, INT32_MAX);
    EXPECT_TRUE(std::isfinite(G().UI->scoreFilledBar->fill)) << "the bar stays drawable";
}

// A level of no points would be won by every score, the 0 written at start included: the built-in size plays.
TEST_F(ProgressTest, WithAnIncreaseLevelOfZeroTheBuiltInLevelSizeIsPlayed) {
    WriteConfig({{"startMoves", "20"}, {"movesByLevel", "5"}, {"ScorePerTile", "10"}, {"increaseLevel", "0"}});
    Start(kCalmBoard);
    EXPECT_EQ(Config("increaseLevel"), 450);
    EXPECT_EQ(L().CurrentLevel, 1) << "the 0 written at start wins nothing";
    // A level won by mistake at the start would have added movesByLevel and shown 25 here.
    EXPECT_EQ(L().moves, 20);
    L().Score(0);
    EXPECT_EQ(L().CurrentLevel, 1);
    EXPECT_EQ(G().UI->scoreFilledBar->fill, 0.0f);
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
    SetAdsReady(true);
    // Moving off 3 and back makes the later Moves(3) a fresh arrival at the offer's count, this
    // time with an ad ready.
    L().Moves(4);
    EXPECT_FALSE(Offer()->ActiveSelf());
    L().Score(L().getCurrentLevelScore());  // the level bonus jumps over 3
    EXPECT_FALSE(Offer()->ActiveSelf());
    L().Moves(3);
    EXPECT_TRUE(Offer()->ActiveSelf());
    EXPECT_TRUE(L().IsAddMoves);

    // AddMoves pays only while the offer is showing, and hides it as it pays, so a second call in
    // the same round finds nothing to pay for.
    L().AddMoves();
    EXPECT_FALSE(Offer()->ActiveSelf());
    EXPECT_EQ(L().moves, 3 + Config("addedMoves"));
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
    WriteConfig({{"startMoves", "3"}, {"minMovesToOffer", "3"}, {"increaseLevel", "300"}, {"UnityAds", "100"}});
    Build(kCalmBoard);
    // The ads must be ready before the first frame: the round opens on 3 moves, the offer's own
    // count, and nothing later in this test sets the count again.
    SetAdsReady(true);
    play->Frames(1);  // the first frame hides every popup; the round starts with the offer made
    EXPECT_TRUE(L().IsAddMoves);
}

TEST_F(ProgressTest, AnEqualBestScoreIsNotWrittenAgain) {
    // The score is saved to disk first, then a new engine is made so that the game starts with 100
    // as its stored best.
    E().Store().SetInt("BestScore", 100);
    E().Store().Save();
    MakeEngine();
    Start(kCalmBoard);
    EXPECT_EQ(L().BestScore(), 100);
    // The 7 is a marker: if either call below saved the store, it would be overwritten. The
    // temporary stream closes at the end of this statement, so the text is on disk before those
    // calls.
    std::ofstream(dataDir / "store.txt") << "# haymaw store 1\nBestScore=7\n";  // changed behind the game's back
    L().BestScore(100);
    L().BestScore(99);
    // The playback was built on the old engine, so it goes before that engine is replaced. The new
    // engine then reads the file afresh.
    play.reset();
    MakeEngine();
    EXPECT_EQ(E().Store().GetInt("BestScore"), 7) << "nothing was written";
}

TEST_F(ProgressTest, ReloadGameStartsAFreshRound) {
    Start(kCalmBoard);
    // The round is first taken well away from its starting state, with a raised level, a score, a
    // changed move count and an open offer, so that each check after the reload has something to
    // undo.
    L().Score(2 * Config("increaseLevel"));
    L().Moves(2);
    SetAdsReady(true);
    L().Moves(3);
    ASSERT_TRUE(Offer()->ActiveSelf());
    engine::LogCapture log;
    L().ReloadGame();
    EXPECT_TRUE(log.Contains("Reloading game!", engine::LogLevel::Info));
    EXPECT_EQ(L().CurrentLevel, 1);
    EXPECT_EQ(L().score, 0);
    EXPECT_EQ(L().moves, Config("startMoves"));
    EXPECT_FALSE(L().IsAddMoves);
    EXPECT_FALSE(Offer()->ActiveSelf());
    EXPECT_EQ(G().UI->levelLabel->text, "Level 1");
    play->Frames(1);
    // At least two scans are needed, so that the last one belongs to the reloaded board and not to
    // the first round.
    ASSERT_GE(play->scans.size(), 2u);
    EXPECT_TRUE(play->scans.back().groups.empty()) << "the new board holds no ready match";
}
