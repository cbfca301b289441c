// A new round starts whole: whatever the last round was doing when it was thrown away never reaches the
// new board.
#include <cmath>

#include "Assets/Code/States/ShuffleState.h"
#include "Assets/Code/Tutorial.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"

using Assets::Code::States::ShuffleState;

namespace {
// Pulling column 3 up by one cell lines up three fully grown 13s in row 2: the one that arrives is eaten, and
// its block's growth turns 12 13 12 in row 1 into three 13s, which the next pass eats again.
const BoardRows kEatAndCascade = {
    {21, 22, 32, 21, 22}, {22, 31, 32, 31, 31}, {31, 13, 13, 32, 32}, {21, 32, 12, 13, 12}, {32, 22, 22, 13, 32},
};
}  // namespace

class RestartTest : public GameTest {
protected:
    void SetBoard(const BoardRows& rows) {
        for (int i = 0; i < 5; ++i)
            for (int x = 0; x < 5; ++x) Tile(x, 4 - i)->SetSprite(rows[static_cast<size_t>(i)][static_cast<size_t>(x)]);
    }
    // Column 3 pulled up one cell and released; the review pass starts in the next frame.
    void PullColumnThreeUp() {
        engine::Vec3 start = At(3, 2);
        play->Down(start);
        play->Move(start + engine::Vec3{0, 0.04f, 0});
        play->Move(start + engine::Vec3{0, 0.04f + play->CellWorld(), 0});
        play->Frames(3);
        play->Up();
    }
    void RestartAtEveryFrameOfAReview(const std::function<void(Assets::Code::UIManager&)>& restart);
    bool Waiting() {
        auto* s = dynamic_cast<ShuffleState*>(G().CurState);
        return s && s->HasStarted();
    }
};

TEST_F(RestartTest, TheEatingCascadeRunsAsDesigned) {
    Start(kCalmBoard);
    SetBoard(kEatAndCascade);
    PullColumnThreeUp();
    ASSERT_TRUE(play->Quiet());
    // The first scan is the empty one of the round's own start.
    ASSERT_GE(play->scans.size(), 3u);
    const auto& first = play->scans[1];
    ASSERT_EQ(first.groups.size(), 1u);
    EXPECT_EQ(first.groups[0].grow, (haymaw::Cell{3, 2})) << "the 13 that arrived is eaten";
    ASSERT_EQ(play->scans[2].groups.size(), 1u);
    EXPECT_EQ(play->scans[2].groups[0].grow, (haymaw::Cell{3, 1})) << "the block's growth lines up row 1";
}

// Every frame of a review pass with eating and a cascade, for each way of throwing the round away: nothing the
// old round started (collapses, growth, flights to the critter, the fresh values at their ends, the next scan)
// may touch the new board.
void RestartTest::RestartAtEveryFrameOfAReview(const std::function<void(Assets::Code::UIManager&)>& restart) {
    Start(kCalmBoard);
    // How long the pass runs, measured once.
    SetBoard(kEatAndCascade);
    PullColumnThreeUp();
    int passFrames = 0;
    while (!Waiting() && passFrames < 600) {
        play->Frames(1);
        ++passFrames;
    }
    ASSERT_GT(passFrames, 60);
    for (int f = 0; f <= passFrames + 1; ++f) {
        SCOPED_TRACE("restart at frame " + std::to_string(f));
        G().tutorial->EndTutorial();
        ASSERT_TRUE(play->Quiet());
        SetBoard(kEatAndCascade);
        PullColumnThreeUp();
        play->Frames(f);
        const size_t scansBefore = play->scans.size();
        restart(*G().UI);
        const BoardRows dealt = play->Board();
        for (auto& column : G().tiles)
            for (GameTile* t : column) ASSERT_FALSE(S().Tweens().IsMoving(t->GetObject())) << "a move goes on";
        // Past the old round's next scan (0.75 s), by which time everything it had started would have run.
        play->Frames(50);
        ASSERT_TRUE(play->Quiet());
        EXPECT_EQ(play->Board(), dealt) << "the new board changed by itself";
        for (size_t i = scansBefore; i < play->scans.size(); ++i)
            EXPECT_TRUE(play->scans[i].groups.empty()) << "the new round started with a run in it";
        ExpectBoardSound();
        if (HasFailure()) return;
    }
}

TEST_F(RestartTest, RestartFromThePauseScreenAtAnyFrameOfAReview) {
    RestartAtEveryFrameOfAReview([](Assets::Code::UIManager& ui) { ui.ResetGamePauseBotton(); });
}

TEST_F(RestartTest, PlayAgainAtAnyFrameOfAReview) {
    RestartAtEveryFrameOfAReview([](Assets::Code::UIManager& ui) { ui.ResetGameOverBotton(); });
}

TEST_F(RestartTest, HowToPlayAtAnyFrameOfAReview) {
    RestartAtEveryFrameOfAReview([](Assets::Code::UIManager& ui) { ui.StartTutorialButton(); });
}
