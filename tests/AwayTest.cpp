// A game the player turns away from (another window, a minimised one, a hidden page) pauses, and nothing of the
// round is lost when the game is closed.
#include "Assets/Code/States/ReviewShuffleState.h"
#include "Assets/Code/Tutorial.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"
#include "engine/io/KeyValueStore.h"

using Assets::Code::TutorialSteps;

class AwayTest : public GameTest {
protected:
    Assets::Code::UIManager& UI() { return *G().UI; }
    // Opens a store of its own on the file in the data folder instead of asking the running game,
    // so it sees only what has been written to disk. -1 means that no best was saved, which a
    // stored 0 could not tell.
    int StoredBest() {
        engine::KeyValueStore store((dataDir / "store.txt").string(),
                                    engine::KeyValueStore::HeaderFor(haymaw::kAppName));
        return store.GetInt("BestScore", -1);
    }
    // Row 3 right by one lines up column 2.
    const BoardRows scoring = DrawBoard({"..a..", ".a...", "..a..", ".....", "....."});
};

TEST_F(AwayTest, AwayDuringAReviewPassPausesLetsThePassFinishAndKeepsTheScoreAsTheBest) {
    Start(scoring);
    engine::Vec3 start = At(2, 3);
    play->Down(start);
    // The pointer is nudged first and then moved one whole cell further; the button stays down for
    // a few frames before the release.
    play->Move(start + engine::Vec3{0.04f, 0, 0});
    play->Move(start + engine::Vec3{0.04f + play->CellWorld(), 0, 0});
    play->Frames(5);
    play->Up();
    play->Frames(3);
    // The test needs the review pass to be under way here; without this check the game might go
    // away before or after it and prove nothing.
    ASSERT_NE(dynamic_cast<Assets::Code::States::ReviewShuffleState*>(G().CurState), nullptr);
    ASSERT_GT(L().score, 0);
    platform.GoAway();
    play->Frames(1);
    EXPECT_TRUE(UI().PausePopUp->ActiveSelf());
    EXPECT_EQ(StoredBest(), L().score) << "saved the moment the game went away";

    ASSERT_TRUE(play->Quiet()) << "the pass goes on to its end behind the pause";
    ExpectBoardSound();
    play->Frames(120);  // coming back: still paused until the player resumes
    EXPECT_TRUE(UI().PausePopUp->ActiveSelf());
    EXPECT_EQ(play->Fault(), "");
    UI().resumeBotton->OnClick();
    play->Frames(60);
    EXPECT_FALSE(UI().PausePopUp->ActiveSelf());
}

TEST_F(AwayTest, AwayDuringTheTutorialPausesAndTheLessonGoesOnAfterTheResume) {
    haymaw::BuildGameScene(E());
    UseFakeServices();
    play = std::make_unique<haymaw::Playback>(E(), platform);
    play->Attach(true);
    ASSERT_TRUE(play->EnterGame());
    ASSERT_EQ(G().tutorial->tutorialSteps, TutorialSteps::first);
    play->Frames(120);
    platform.GoAway();
    // Stepping one frame at a time names the frame in which a fault first appears.
    for (int i = 0; i < 120; ++i) {
        play->Frames(1);
        ASSERT_EQ(play->Fault(), "") << "frame " << i;
    }
    EXPECT_TRUE(UI().PausePopUp->ActiveSelf());
    EXPECT_EQ(G().tutorial->tutorialSteps, TutorialSteps::first);
    // Resume is pressed through the pointer, not by calling OnClick, so the press takes the same
    // way as a player's while a lesson is active.
    play->Down(UI().resumeBotton->GetObject().Position());
    play->Up();
    play->Frames(150);
    EXPECT_FALSE(UI().PausePopUp->ActiveSelf());
    // The taught move still works: row 3 one cell right.
    ASSERT_TRUE(play->Drag(Directions::horizontal, 3, 1));
    // One recorded drag: the press on the resume button did not count as one.
    EXPECT_EQ(play->drags.size(), 1u);
    play->Frames(5);
    EXPECT_EQ(G().tutorial->tutorialSteps, TutorialSteps::second);
}

TEST_F(AwayTest, ClosingTheGameMidRoundKeepsTheScoreAsTheBestFromThePausePopupOrWithout) {
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "closed from the pause popup" : "closed during play");
        // The playback was built on the engine, so it goes before MakeEngine replaces that engine.
        play.reset();
        // Clears the best saved by the first pass; otherwise the second would not find -1 below.
        std::filesystem::remove_all(dataDir);
        MakeEngine();
        Start(scoring);
        ASSERT_TRUE(play->Drag(Directions::horizontal, 3, 1));
        ASSERT_GT(L().score, 0);
        if (paused) {
            UI().PauseBotton();
            play->Frames(5);
        }
        ASSERT_EQ(StoredBest(), -1) << "nothing was saved before";
        platform.RequestQuit();
        // The request is only noted until the engine steps; this one step has to both see it and
        // save the score.
        E().Step();
        EXPECT_TRUE(E().GetInput().QuitRequested());
        EXPECT_EQ(StoredBest(), L().score);
    }
}
