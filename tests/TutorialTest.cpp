// The first-launch tutorial on its predefined board, played through the pointer.
#include "Assets/Code/LeaderBoardItem.h"
#include "Assets/Code/Rules/BoardText.h"
#include "Assets/Code/SetRenderQueue.h"
#include "Assets/Code/Tutorial.h"
#include "Assets/Code/TutorialPopUp.h"
#include "Assets/Code/TweenRestartDelay.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Resources.h"
#include "engine/render/Camera.h"

using Assets::Code::Tutorial;
using Assets::Code::TutorialSteps;

// Drives the tutorial with simulated drags and taps, then reads the result from the board, the
// popups and the step counter. A test either calls `FirstLaunch`, which lands in the first lesson,
// or starts a fixed board and enters the lessons through the help button. Pulling row 3 by one
// cell ends the first lesson, and pulling column 2 down by two ends the second, taking
// `tutorialSteps` from `first` through `second` to `third`. The game moves on as frames are run,
// 60 to the second, so the frame counts stand for the length of delays and falls. The geometry
// helpers work in world units, with y growing upwards.
class TutorialTest : public GameTest {
protected:
    Tutorial& T() { return *G().tutorial; }
    // The first launch: the store has never seen the game.
    void FirstLaunch() {
        // The scene is built on whatever engine the fixture holds at the moment. After
        // `MakeEngine` over the same data directory, this same sequence therefore makes a second
        // launch. The playback comes after the scene, because entering the game needs something to
        // enter.
        haymaw::BuildGameScene(E());
        UseFakeServices();
        play = std::make_unique<haymaw::Playback>(E(), platform);
        play->Attach(true);
        ASSERT_TRUE(play->EnterGame());
    }
    // Alphas come in the order of `RoundGlowsSet`. With no glows the list is empty and a loop over
    // it would check nothing, so a test should first make sure of the count.
    std::vector<float> GlowAlphas() {
        std::vector<float> a;
        for (auto& [glow, pulse] : T().RoundGlowsSet) a.push_back(glow->color.a);
        return a;
    }
    // Takes the sprite as centred on its object: a sprite 4 high at scale 0.5 and y = 3 has its
    // lower edge at 3 - 4 * 0.5 * 0.5 = 2. The popup must carry a `SpriteRenderer` itself, not on
    // a child.
    static float LowerEdge(const engine::Object& popup) {
        auto* art = popup.GetComponent<engine::SpriteRenderer>();
        return popup.Position().y - art->size.y * 0.5f * popup.LossyScale().y;
    }
    // `p` must keep `margin` from all four sides, and touching counts as inside. With a view from
    // x = -3 and 6 wide, a margin of 0.5 lets x run from -2.5 to 2.5.
    bool InView(engine::Vec3 p, float margin) {
        engine::Rect v = E().MainCamera()->ViewRect();
        return p.x - margin >= v.x && p.x + margin <= v.x + v.w && p.y - margin >= v.y && p.y + margin <= v.y + v.h;
    }
    // Through a whole sweep of the arrow (and more), its art never leaves the view; the instruction rests
    // clear of the board.
    void ExpectStepSeen(engine::Object* popup) {
        engine::Object* arrow = G().UI->ArrowPopUp;
        auto* art = arrow->GetComponent<engine::SpriteRenderer>();
        // Half the scaled width serves as the margin both sideways and up and down.
        const float half = art->size.x * 0.5f * arrow->LossyScale().x;
        for (int f = 0; f < 200; ++f) {
            play->Frames(1);
            ASSERT_TRUE(InView(arrow->Position(), half))
                << "frame " << f << " at " << arrow->Position().x << ", " << arrow->Position().y;
        }
        // Corner 1 supplies the height of the board's top edge. Checked after the 200 frames, when
        // the popup has had over three seconds to come to rest.
        EXPECT_GE(LowerEdge(*popup), G().Container->WorldCorners()[1].y) << popup->name;
    }
    // Reads the same resource as the game, so a changed layout needs no change here. A parse error
    // is recorded as a failure and yields default rows.
    BoardRows StartField() {
        std::string error;
        auto board =
            Assets::Code::Rules::ParseBoard(*E().GetResources().LoadText("Config/StartField"), "StartField", error);
        EXPECT_TRUE(board) << error;
        return board ? Assets::Code::Rules::ToRows(*board) : BoardRows{};
    }
};

TEST_F(TutorialTest, FirstLaunchTeachesTwoMovesThatReallyMatch) {
    FirstLaunch();
    ASSERT_EQ(T().tutorialSteps, TutorialSteps::first);
    EXPECT_EQ(play->Board(), StartField()) << "the predefined board";
    EXPECT_TRUE(play->scans.back().groups.empty()) << "nothing is ready before the first move";
    EXPECT_EQ(E().Store().GetInt("IsFirsrGame"), 1);
    EXPECT_TRUE(G().GetScene().FindObject("ArrowPopUp"));

    ASSERT_TRUE(play->Drag(Directions::horizontal, 3, 1));
    // Lower bounds, not exact scores: the crops that refill the board are random and may set off
    // further matches. The second move has to bring at least 30 more than the minimum of the
    // first.
    EXPECT_GE(L().score, 1);
    EXPECT_EQ(T().tutorialSteps, TutorialSteps::second);
    ASSERT_TRUE(play->Drag(Directions::vertical, 2, -2));
    EXPECT_GE(L().score, 31);
    EXPECT_EQ(T().tutorialSteps, TutorialSteps::third);
    for (auto& column : G().tiles)
        for (GameTile* t : column) EXPECT_EQ(t->GetObject().tag, "Draggable");
    EXPECT_FALSE(G().UI->ArrowPopUp->ActiveSelf());
    EXPECT_TRUE(T().RoundGlowsSet.empty());
}

TEST_F(TutorialTest, OnlyTheTaughtLineMovesAndOnlyAlongItsAxis) {
    FirstLaunch();
    BoardRows before = play->Board();
    ASSERT_TRUE(play->Drag(Directions::horizontal, 1, 1));  // row 1 is not the taught row
    // `Drag` returns true although no line moved, so its result alone doesn't prove a move. The
    // empty `drags` and the unchanged board do.
    EXPECT_TRUE(play->drags.empty());
    EXPECT_EQ(play->Board(), before);
    // A vertical pull on a tile of row 3 moves no column.
    engine::Vec3 start = At(1, 3);
    play->Down(start);
    play->Move(start + engine::Vec3{0, 0.05f, 0});
    play->Move(start + engine::Vec3{0, 0.3f, 0});
    engine::Vec3 below = At(1, 1);
    // Gives a column that wrongly followed the pointer time to show it before the positions are
    // compared.
    play->Frames(3);
    EXPECT_NEAR(At(1, 3).y, start.y, 1e-4f);
    EXPECT_NEAR(At(1, 1).y, below.y, 1e-4f) << "the column stays where it is";
    play->Up();
    ASSERT_TRUE(play->Quiet());
    EXPECT_EQ(play->Board(), before);
}

TEST_F(TutorialTest, TheGlowsBrightenAsTheCropNearsItsTarget) {
    FirstLaunch();
    // Guards the loops below, which would pass on an empty set.
    ASSERT_EQ(GlowAlphas().size(), 3u);
    engine::Vec3 start = At(1, 3);
    float cell = play->CellWorld();
    play->Down(start);
    // The first 0.04 only gets the drag going; the glow counts from there. Alpha is then the
    // distance travelled divided by a cell: 0 here, 0.5 after half a cell more, 1 after a whole
    // one.
    play->Move(start + engine::Vec3{0.04f, 0, 0});
    play->Frames(1);
    for (float a : GlowAlphas()) EXPECT_NEAR(a, 0.0f, 1e-3f) << "dark where the drag begins";
    play->Move(start + engine::Vec3{0.04f + cell * 0.5f, 0, 0});
    play->Frames(3);
    for (float a : GlowAlphas()) EXPECT_NEAR(a, 0.5f, 0.02f);
    play->Move(start + engine::Vec3{0.04f + cell, 0, 0});
    play->Frames(3);
    for (float a : GlowAlphas()) EXPECT_NEAR(a, 1.0f, 0.02f) << "bright on the target";
    // Two cells back from the last position, hence more frames to settle. Alpha isn't held at
    // zero: it goes negative on the wrong side of the start.
    play->Move(start + engine::Vec3{0.04f - cell, 0, 0});
    play->Frames(12);
    for (float a : GlowAlphas()) EXPECT_LT(a, 0.0f) << "the wrong way is darker than dark";
    play->Up();
}

TEST_F(TutorialTest, APopupLeavesOnTheFirstTapAfterItHasArrived) {
    FirstLaunch();
    engine::Object* popup = G().UI->TutorialFirstPopUp;
    auto* drop = popup->GetComponent<Assets::Code::TutorialPopUp>();
    EXPECT_TRUE(popup->ActiveSelf());
    play->Frames(95);  // half a second's delay and a second's fall
    ASSERT_TRUE(drop->isShow);
    EXPECT_GE(LowerEdge(*popup), G().Container->WorldCorners()[1].y) << "it rests above the board";
    play->Down({0, 0.1f, 0});
    play->Up();
    play->Frames(70);
    // 8 is the height where a dismissed popup is parked; other tests take anything above 7 as out
    // of view.
    EXPECT_NEAR(popup->Position().y, 8.0f, 1e-3f);
}

TEST_F(TutorialTest, ARestartEndsTheTutorialAndHelpReplaysIt) {
    FirstLaunch();
    G().UI->ResetGamePauseBotton();
    play->Frames(2);
    // The restart jumps straight to the last step with neither lesson played, so it must also undo
    // what a lesson leaves behind: tags, popup and the pulsing crop's scale.
    EXPECT_EQ(T().tutorialSteps, TutorialSteps::third);
    for (auto& column : G().tiles)
        for (GameTile* t : column) EXPECT_EQ(t->GetObject().tag, "Draggable");
    EXPECT_FALSE(G().UI->TutorialFirstPopUp->ActiveSelf());
    EXPECT_EQ(Tile(1, 3)->GetObject().LocalScale(), engine::Vec3(1, 1, 1)) << "the pulse stops at the crop's own size";

    G().UI->StartTutorialButton();
    play->Frames(100);
    EXPECT_EQ(T().tutorialSteps, TutorialSteps::first);
    EXPECT_EQ(play->Board(), StartField());
}

TEST_F(TutorialTest, EachStepIsSeenWhereItTeaches) {
    for (engine::Vec2 size : {engine::Vec2{540, 720}, engine::Vec2{432, 960}}) {
        SCOPED_TRACE(size.x / size.y);
        TearDown();
        // Set between `TearDown` and `SetUp`, so the new engine starts at this size. The two
        // shapes are 0.75 and 0.45 wide for their height.
        platform.SetScreenSize(size);
        SetUp();
        FirstLaunch();
        ASSERT_EQ(T().RoundGlowsSet.size(), 3u);
        const engine::Vec3 template_ = T().RoundGlow->GetObject().LossyScale();
        for (auto& [glow, pulse] : T().RoundGlowsSet) {
            // World scale is compared, so the scale of a glow's parents counts too. The ratio may
            // lie between 1 and 1.2, with 0.001 of slack at either end, which leaves room for the
            // pulse.
            float k = glow->GetObject().LossyScale().x / template_.x;
            EXPECT_GE(k, 0.999f) << "the glow is as large on screen as its template";
            EXPECT_LE(k, 1.201f);
        }
        ExpectStepSeen(G().UI->TutorialFirstPopUp);
        ASSERT_TRUE(play->Drag(Directions::horizontal, 3, 1));
        ASSERT_EQ(T().tutorialSteps, TutorialSteps::second);
        ExpectStepSeen(G().UI->TutorialSecondPopUp);
    }
    // The platform outlives the engines made in the loop, so the usual size is put back by hand.
    platform.SetScreenSize({540, 960});
}

// The first move's fresh crops are random. Whatever two crops come back beside the one that grew (even two
// that line up with it and set off a cascade worth more than the second lesson's points), the second lesson
// is shown and its move scores.
TEST_F(TutorialTest, BothLessonsAreShownWhateverTheFirstMoveRefills) {
    FirstLaunch();
    const int values[] = {11, 12, 13, 21, 22, 23, 31, 32, 33};
    for (int above : values) {
        for (int below : values) {
            SCOPED_TRACE(std::to_string(above) + " above, " + std::to_string(below) + " below");
            // The first of the 81 pairs uses the lesson from the launch; later ones find the
            // tutorial finished and start it again.
            if (T().tutorialSteps != TutorialSteps::first) {
                G().UI->StartTutorialButton();
                play->Frames(40);
            }
            ASSERT_EQ(T().tutorialSteps, TutorialSteps::first);
            // The drag is spelled out step by step because the test has to step in after the
            // release, while the turn is still resolving.
            engine::Vec3 p = At(2, 3);
            play->Down(p);
            play->Move(p + engine::Vec3{0.04f, 0, 0});
            play->Move(p + engine::Vec3{0.04f + play->CellWorld(), 0, 0});
            play->Frames(3);
            play->Up();
            // The two crops beside the growing one collapse onto it and come back new.
            play->Frames(2);
            // The two frames before this let the collapse begin; asked too early, `IsMoving` could
            // be false and the loop would end at once.
            while (S().Tweens().IsMoving(Tile(2, 4)->GetObject()) || S().Tweens().IsMoving(Tile(2, 2)->GetObject()))
                play->Frames(1);
            // Swapped in before the board comes to rest, so that the turn goes on with these crops
            // and any cascade they cause.
            Tile(2, 4)->SetSprite(above);
            Tile(2, 2)->SetSprite(below);
            ASSERT_TRUE(play->Quiet());
            ASSERT_EQ(T().tutorialSteps, TutorialSteps::second);
            // The count before the move is also the index of the first scan after it. That scan
            // shows whether the taught move itself matched, apart from any later cascade.
            const size_t scans = play->scans.size();
            ASSERT_TRUE(play->Drag(Directions::vertical, 2, -2));
            ASSERT_GT(play->scans.size(), scans);
            EXPECT_FALSE(play->scans[scans].groups.empty()) << "the taught move scored";
            EXPECT_EQ(T().tutorialSteps, TutorialSteps::third);
            // One failing pair is enough; the remaining ones would start from a doubtful state.
            if (HasFailure()) return;
        }
    }
}

// "How to play" in the middle of a round: both lessons, then the round goes on as it was. A restart during the
// lessons is a new round.
TEST_F(TutorialTest, HowToPlayGivesTheRoundBackAfterTheLessons) {
    Start(kCalmBoard);
    // A move and some points make this round differ from a fresh one, so a restart can't pass for
    // a return to it.
    ASSERT_TRUE(play->Drag(Directions::horizontal, 1, 1));
    L().Score(200);
    const BoardRows board = play->Board();
    const int score = L().score, moves = L().moves;
    G().UI->StartTutorialButton();
    play->Frames(40);
    ASSERT_EQ(T().tutorialSteps, TutorialSteps::first);
    EXPECT_EQ(play->Board(), StartField());
    ASSERT_TRUE(play->Drag(Directions::horizontal, 3, 1));
    G().UI->StartTutorialButton();  // the lessons again, from the start: the round to go back to stays the same
    play->Frames(40);
    ASSERT_TRUE(play->Drag(Directions::horizontal, 3, 1));
    ASSERT_TRUE(play->Drag(Directions::vertical, 2, -2));
    play->Frames(2);
    ASSERT_TRUE(play->Quiet());
    EXPECT_EQ(T().tutorialSteps, TutorialSteps::third);
    EXPECT_EQ(play->Board(), board);
    EXPECT_EQ(L().score, score);
    EXPECT_EQ(L().moves, moves);
    EXPECT_EQ(L().CurrentLevel, 1);
    // The labels are checked apart from the fields, since the lessons score and use moves of their
    // own in between.
    EXPECT_EQ(G().UI->scoreLabel->text, std::to_string(score));
    EXPECT_EQ(G().UI->movesLabel->text, std::to_string(moves));
    ExpectBoardSound();

    G().UI->StartTutorialButton();
    play->Frames(40);
    ASSERT_TRUE(play->Drag(Directions::horizontal, 3, 1));
    G().UI->ResetGamePauseBotton();
    play->Frames(120);
    EXPECT_EQ(L().score, 0) << "a restart during the lessons is a new round";
    EXPECT_EQ(L().moves, L().GetConfig<int>("startMoves"));
    // Together with the zero score this shows that the saved round was dropped, not given back.
    EXPECT_NE(play->Board(), board);
}

TEST_F(TutorialTest, TheSecondLaunchGoesStraightToTheGame) {
    FirstLaunch();
    // The playback was built on the old engine, so it goes before that engine is replaced.
    play.reset();
    MakeEngine();
    FirstLaunch();
    // `end` rather than `third`: the lessons were skipped, not played through.
    EXPECT_EQ(T().tutorialSteps, TutorialSteps::end);
}

TEST_F(TutorialTest, DriftingSpritesFirstStayThenCrossTheirArea) {
    Start(kCalmBoard);
    auto* drift = S().FindObjectOfType<Assets::Code::TweenRestartDelay>();
    ASSERT_NE(drift, nullptr);
    engine::Object& o = drift->GetObject();
    engine::Vec3 a = drift->Anchor->GetObject().LocalPosition();
    bool crossed = false;
    // Waits up to a minute of game time and stops at the first crossing.
    for (int f = 0; f < 60 * 60 && !crossed; ++f) {
        play->Frames(1);
        // A tween whose ends share the same x is the resting phase. Only a crossing travels
        // sideways, from the anchor's x to that x plus its width: from -5 to 5 for a width of 10.
        if (drift->TargetTweener->IsPlaying() && drift->TargetTweener->to.x != drift->TargetTweener->from.x) {
            EXPECT_FLOAT_EQ(drift->TargetTweener->from.x, a.x);
            EXPECT_FLOAT_EQ(drift->TargetTweener->to.x, a.x + static_cast<float>(drift->Anchor->width));
            EXPECT_GE(drift->TargetTweener->from.y, a.y);
            EXPECT_LE(drift->TargetTweener->from.y, a.y + static_cast<float>(drift->Anchor->height));
            EXPECT_EQ(o.LocalScale().z, 0.0f);
            crossed = true;
        }
    }
    EXPECT_TRUE(crossed);
}

TEST_F(TutorialTest, ARenderQueueOfItsOwn) {
    Start(kCalmBoard);
    engine::Object* plain = S().CreateObject("plain");
    plain->AddComponent<Assets::Code::SetRenderQueue>();
    engine::Object* drawn = S().CreateObject("drawn");
    auto* sprite = drawn->AddComponent<engine::SpriteRenderer>();
    auto shared = std::make_shared<engine::Material>();
    sprite->material = shared;
    // Set before the first frame runs, which is when the component gives the sprite a material of
    // its own with this queue.
    drawn->AddComponent<Assets::Code::SetRenderQueue>()->renderQueue = 3100;
    play->Frames(1);
    // With no renderer on the object there is no material to take, and the component must cope
    // with that.
    EXPECT_EQ(plain->GetComponent<Assets::Code::SetRenderQueue>()->mMat, nullptr);
    EXPECT_NE(sprite->material, shared);
    EXPECT_EQ(sprite->material->renderQueue, 3100);
    EXPECT_EQ(shared->renderQueue, 3000) << "the shared material is untouched";
}

TEST_F(TutorialTest, ALeaderboardRowWithoutAPictureAddressDownloadsAndWritesNothing) {
    Start(kCalmBoard);
    auto* row = S().FindObjectOfType<Assets::Code::LeaderBoardItem>(true);
    ASSERT_NE(row, nullptr);
    // The id names the picture's file, which is how the last check knows where a download would
    // have landed.
    row->Id = "player-1";
    row->avatarURL("");
    row->avatarURL("ftp://127.0.0.1/refused.png");  // not http or https: refused before any connection
    play->Frames(5);
    EXPECT_EQ(row->Avatar->texture, nullptr);
    EXPECT_FALSE(std::filesystem::exists(dataDir / "Images" / "player-1.jpeg"));
}

TEST_F(TutorialTest, AnInstructionNeverSharesTheScreenWithThePausePopup) {
    FirstLaunch();
    engine::Object* first = G().UI->TutorialFirstPopUp;
    auto* drop = first->GetComponent<Assets::Code::TutorialPopUp>();
    play->Frames(95);
    ASSERT_TRUE(drop->isShow);
    // Kept to show that the second fall ends at the same height as the first.
    const float resting = first->Position().y;

    // Esc pauses without a tap: the unread instruction goes, and drops in again after the pause.
    platform.PressKey(engine::Key::Escape);
    play->Frames(70);
    ASSERT_TRUE(G().UI->PausePopUp->ActiveSelf());
    EXPECT_GT(first->Position().y, 7.0f) << "out of view";
    G().UI->ResumeBotton();
    play->Frames(95);
    EXPECT_TRUE(drop->isShow);
    EXPECT_NEAR(first->Position().y, resting, 1e-3f);

    // Read, then paused: it stays away.
    play->Down({0, 0.1f, 0});
    play->Up();
    play->Frames(70);
    G().UI->PauseBotton();
    // No frame runs between pause and resume, so even the shortest pause must not bring back an
    // instruction already read.
    G().UI->ResumeBotton();
    play->Frames(95);
    EXPECT_GT(first->Position().y, 7.0f) << "out of view";

    // The second lesson's instruction, due while the game is paused, waits for the pause to end.
    engine::Object* second = G().UI->TutorialSecondPopUp;
    ASSERT_TRUE(play->Drag(Directions::horizontal, 3, 1));
    G().UI->PauseBotton();
    play->Frames(120);
    // The lesson itself has moved on; only its instruction is held back by the pause.
    ASSERT_EQ(T().tutorialSteps, TutorialSteps::second);
    EXPECT_GT(second->Position().y, 7.0f) << "out of view while paused";
    G().UI->ResumeBotton();
    play->Frames(95);
    EXPECT_TRUE(second->GetComponent<Assets::Code::TutorialPopUp>()->isShow);
    EXPECT_LT(second->Position().y, 7.0f);
}

TEST_F(TutorialTest, AQuickResumeNeverBringsTheFirstInstructionBackUnderTheSecond) {
    FirstLaunch();
    engine::Object* first = G().UI->TutorialFirstPopUp;
    engine::Object* second = G().UI->TutorialSecondPopUp;
    play->Frames(95);
    ASSERT_TRUE(first->GetComponent<Assets::Code::TutorialPopUp>()->isShow);

    // Paused and resumed at once: the unread instruction starts to drop in again, and the first lesson's move
    // is made before it has arrived.
    G().UI->PauseBotton();
    // Far fewer frames than a popup needs to leave, so the resume catches the first instruction in
    // mid-flight.
    play->Frames(2);
    G().UI->ResumeBotton();
    play->Frames(1);
    ASSERT_TRUE(play->Drag(Directions::horizontal, 3, 1));
    ASSERT_EQ(T().tutorialSteps, TutorialSteps::second);
    // Three seconds, twice the delay and fall of a popup, so a late return of the first
    // instruction would show by now.
    play->Frames(180);
    EXPECT_LT(second->Position().y, 7.0f) << "the second lesson's instruction is in view";
    EXPECT_GT(first->Position().y, 7.0f) << "the first lesson's instruction is out of view";
}
