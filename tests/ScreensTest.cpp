// The screens of the one scene, driven through the real buttons with the pointer.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "Assets/Code/AdvPlugManager.h"
#include "Assets/Code/Banner.h"
#include "Assets/Code/LocalizedStrings.h"
#include "Assets/Code/SoundManager.h"
#include "Assets/Code/States/GameOverState.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"
#include "engine/io/Resources.h"
#include "engine/ui/Physics.h"
#include "services/SimulatedAds.h"

using Assets::Code::UIManager;

// Fixture for the tests that stay on a screen until it has come to rest. Tests begin either with
// Build, which leaves the main menu up, or with Start, after which the board already takes drags.
// Click presses a control and waits for what follows, AtMenu and AtGame read where the camera
// ended, and TilesTakeTouches tells whether the board is live. Tests that loop over cases call
// TearDown and SetUp themselves, so that each case begins from a fresh scene.
class ScreensTest : public GameTest {
protected:
    UIManager& UI() { return *G().UI; }
    // The first camera of the list stands for the view, so the list must not be empty.
    engine::Object& Camera() { return *UI().Cameras.front(); }
    // Press and release on the control, then let its animation and every move that follows run out.
    void Click(engine::Clickable* control) {
        // An assertion that fails here ends Click only; the test that called it goes on with its
        // next line.
        ASSERT_TRUE(control->GetObject().ActiveInHierarchy()) << control->GetObject().name;
        play->Down(control->GetObject().Position());
        play->Up();
        // At the 60 frames a second used for the crossfade below, 75 frames are 1.25 seconds.
        // Tests that need to see the frames in between press by hand with Down and Up instead.
        play->Frames(75);
    }
    // One tile answers for the whole board, so this shows whether the board was switched on or
    // off, not whether each tile was.
    bool TilesTakeTouches() { return Tile(2, 2)->GetObject().GetComponent<engine::BoxCollider>()->Enabled(); }
    bool AtMenu() { return Near(Camera().Position(), UI().StartCamerasPosition->Position()); }
    // Only the height is compared, because the game's resting place is stored as a single y;
    // AtMenu compares the whole position.
    bool AtGame() {
        engine::Vec3 c = Camera().Position();
        return std::fabs(c.y - UI().gameCamerasPositionY) < 1e-4f;
    }
    static bool Near(engine::Vec3 a, engine::Vec3 b) { return engine::Vec3::Distance(a, b) < 1e-4f; }
    // Ends the round the way a player does: with one move left, a drag that costs a move uses it
    // up. The game has to be on the screen with the board taking touches, and the frames after the
    // drag leave time for the popup to appear.
    void EndRound() {
        L().Moves(1);
        ASSERT_TRUE(play->Drag(Directions::horizontal, 1, 1));
        ASSERT_TRUE(play->RoundOver());
        play->Frames(31);
        ASSERT_TRUE(UI().gameOverPopUp->ActiveSelf());
    }
};

TEST_F(ScreensTest, LaunchShowsTheMainMenuWithTheBoardUntouchable) {
    Build(kCalmBoard);
    ASSERT_TRUE(play->Quiet());
    EXPECT_TRUE(AtMenu());
    // ActiveSelf reads the object's own flag, so an object hidden merely because its parent is
    // inactive would fail here.
    for (engine::Object* hidden : {UI().gameOverPopUp, UI().PausePopUp, UI().scorePanel, UI().MovePanel,
                                   &UI().getMoves->GetObject(), UI().leaderBoardItem})
        EXPECT_FALSE(hidden->ActiveSelf()) << hidden->name;
    EXPECT_FALSE(TilesTakeTouches());
    EXPECT_EQ(UI().AtlasElements->color.a, 0.0f) << "the game elements wait, invisible, for the first play";
    EXPECT_EQ(UI().BundleVersion->text, "1.0");
    EXPECT_EQ(UI().AddedMoves->text, "+" + std::to_string(L().GetConfig<int>("addedMoves")) + " moves");
}

// The fade is checked by its distinct values, not by its timing: a frame that leaves the alpha as
// it was adds nothing to the list.
TEST_F(ScreensTest, PlayEntersTheGameAndFadesTheBoardInOnce) {
    Build(kCalmBoard);
    ASSERT_TRUE(play->Quiet());
    play->Down(UI().playBotton->GetObject().Position());
    // The list starts with the value before the release, so that index 0 is the invisible state
    // and index 1 the first step of the fade.
    std::vector<float> alphas{UI().AtlasElements->color.a};
    play->Up();
    for (int i = 0; i < 40; ++i) {
        float a = UI().AtlasElements->color.a;
        if (alphas.empty() || alphas.back() != a) alphas.push_back(a);
        play->Frames(1);
    }
    // This has to be an assertion that stops the test, since the next line reads alphas[1].
    ASSERT_GE(alphas.size(), 18u);
    EXPECT_NEAR(alphas[1], 0.15f, 1e-6f);
    // From 0.15, seventeen more additions of 0.05 come to 1.00 on paper. The check asks for
    // strictly more than 1, so it rests on the rounding of the summed floats as well; another step
    // size or way of adding can change both this and the count of 19.
    EXPECT_GT(alphas.back(), 1.0f);
    EXPECT_EQ(alphas.size(), 19u) << "0, then 18 steps of 0.05";
    // With the 40 frames of the loop this makes 80 since the release, enough for the camera and
    // the top bar to arrive as well.
    play->Frames(40);
    EXPECT_TRUE(AtGame());
    EXPECT_TRUE(TilesTakeTouches());
    EXPECT_TRUE(UI().scorePanel->ActiveSelf());
    EXPECT_TRUE(UI().pauseBotton->GetObject().ActiveSelf());
    EXPECT_TRUE(Near(UI().TopScreenPosition->Position(), UI().pauseButtonGamePos));
}

TEST_F(ScreensTest, PauseResumeAndLeavingAPausedRoundKeepsIt) {
    Start(kCalmBoard);
    ASSERT_TRUE(play->Drag(Directions::horizontal, 1, 1));
    // Taken after a drag, so that the move count differs from that of a fresh round. Were the
    // round restarted on the way through the menu, the last checks would notice.
    int score = L().score, moves = L().moves;
    Click(UI().pauseBotton);
    EXPECT_TRUE(UI().PausePopUp->ActiveSelf());
    EXPECT_FALSE(TilesTakeTouches());
    Click(UI().resumeBotton);
    EXPECT_FALSE(UI().PausePopUp->ActiveSelf());
    EXPECT_TRUE(TilesTakeTouches());

    // The second half leaves through the popup. The popup must close and the board must stop
    // taking touches even though the round itself is kept.
    Click(UI().pauseBotton);
    Click(UI().exitButtonUp);
    EXPECT_TRUE(AtMenu());
    EXPECT_FALSE(UI().PausePopUp->ActiveSelf());
    EXPECT_FALSE(TilesTakeTouches());
    Click(UI().playBotton);
    EXPECT_TRUE(AtGame());
    EXPECT_EQ(L().score, score) << "the round goes on where it was";
    EXPECT_EQ(L().moves, moves);
}

TEST_F(ScreensTest, PlayAfterLeavingAFinishedRoundStartsANewOne) {
    Start(kCalmBoard);
    // The difference from leaving a paused round is here: this round is over, so Play must start
    // another instead of going on with it.
    EndRound();
    Click(UI().exitButtonUpGameOver);
    EXPECT_TRUE(AtMenu());
    EXPECT_FALSE(UI().gameOverPopUp->ActiveSelf());
    Click(UI().playBotton);
    ASSERT_TRUE(play->Quiet());
    EXPECT_FALSE(play->RoundOver());
    EXPECT_EQ(L().moves, L().GetConfig<int>("startMoves"));
    // The round that ended and the one Play started; a count of 3 would mean that the way through
    // the menu had started one of its own.
    EXPECT_EQ(play->Rounds(), 2);
    for (auto& column : G().tiles)
        for (GameTile* t : column) EXPECT_TRUE(t->GetObject().ActiveSelf());
}

// returnToGame is what the leaderboard's exit depends on. Opened from the pause popup it is true
// and the exit leads to the game; opened from the menu it is false and the exit leads to the menu.
TEST_F(ScreensTest, TheLeaderboardReturnsWhereItWasOpened) {
    Start(kCalmBoard);
    Click(UI().pauseBotton);
    Click(UI().lBBottonPause);
    EXPECT_TRUE(Near(Camera().Position(), UI().LeaderBoardPosition->Position()));
    EXPECT_TRUE(UI().returnToGame);
    EXPECT_FALSE(UI().PausePopUp->ActiveSelf());
    Click(UI().exitButtonDown);
    EXPECT_TRUE(AtGame());
    // The way back resumes the round directly: the popup from which the leaderboard was opened
    // stays closed, and the tiles take touches at once.
    EXPECT_FALSE(UI().PausePopUp->ActiveSelf());
    EXPECT_TRUE(TilesTakeTouches());

    // The second visit comes after one that had set returnToGame, so it also shows that the old
    // value does not linger.
    Click(UI().pauseBotton);
    Click(UI().exitButtonUp);
    Click(UI().lBBottonStart);
    EXPECT_FALSE(UI().returnToGame);
    Click(UI().exitButtonDown);
    EXPECT_TRUE(AtMenu());
    EXPECT_FALSE(UI().returnToGame);
}

// The menu plays its calmer theme and a round its own music; going from one to the other, the two are heard together
// for a moment, one rising as the other falls, and then only the new one is left, at its own volume. Music off
// silences both, in the middle of a crossfade too.
TEST_F(ScreensTest, MenuAndRoundMusicCrossfade) {
    using Assets::Code::Clips;
    using Assets::Code::SoundManager;
    Start(kCalmBoard);
    engine::RecordingAudio& audio = platform.Recorder();
    // Gives -1 when the latest voice has stopped or the clip was never played, which keeps "not
    // playing" apart from "playing at volume 0". Older voices of the same clip are ignored,
    // because the search runs backwards and returns at the first match.
    auto volume = [&](const std::string& clip) {  // of the clip's latest voice
        for (auto it = audio.History().rbegin(); it != audio.History().rend(); ++it)
            if (it->clip == clip) return audio.IsPlaying(it->voice) ? audio.VolumeOf(it->voice) : -1.0f;
        return -1.0f;
    };
    // kCrossfade is in seconds; the cast drops any fraction of a frame, which the few extra frames
    // in the waits and bounds below make up for.
    const int crossfade = static_cast<int>(SoundManager::kCrossfade * 60);  // frames
    // Start has itself begun a change to the round's music, so that fade has to run out before the
    // counts mean anything.
    play->Frames(crossfade + 5);
    EXPECT_EQ(audio.AudibleVoices("background"), 1) << "a round's music in a round";
    EXPECT_EQ(audio.PlayingVoices("menu"), 0);
    // The control is a plain function pointer, so its lambdas cannot capture and are handed the
    // UIManager instead. A step whose clip names are null is a mere click on the way, with no
    // change of music to watch.
    struct Step {
        engine::Clickable* (*control)(Assets::Code::UIManager&);
        const char *to, *from;
    };
    const Step steps[] = {
        {[](Assets::Code::UIManager& ui) -> engine::Clickable* { return ui.pauseBotton; }, nullptr, nullptr},
        {[](Assets::Code::UIManager& ui) -> engine::Clickable* { return ui.exitButtonUp; }, "menu", "background"},
        {[](Assets::Code::UIManager& ui) -> engine::Clickable* { return ui.playBotton; }, "background", "menu"},
    };
    for (const Step& step : steps) {
        if (!step.to) {
            Click(step.control(UI()));
            continue;
        }
        // Pressed by hand, because Click would run 75 frames and the fade would go by unseen.
        play->Down(step.control(UI())->GetObject().Position());
        play->Up();
        SCOPED_TRACE(std::string("to ") + step.to);
        // The starting values let the first comparison pass whatever it meets: -1 is the lowest
        // that volume returns, and 2 lies above the volume of 0.5 at which the music plays.
        float lastTo = -1, lastFrom = 2;
        int together = 0;
        for (int f = 0; f < crossfade + 10; ++f) {
            const float to = volume(step.to), from = volume(step.from);
            ASSERT_GE(to, lastTo) << "frame " << f << ": the new music only rises";
            // Once the old voice has stopped, volume gives -1 and the check is skipped. lastFrom
            // is then -1 too, so an old clip that came back at any volume, even 0, would fail. In
            // the same way a new clip that had begun and then stopped would fail the check above.
            if (from >= 0) {
                ASSERT_LE(from, lastFrom) << "frame " << f << ": the old one only falls";
            }
            // The comparison counts as 1 or 0, so together is the number of frames in which both
            // are above zero.
            together += to > 0 && from > 0;
            lastTo = to, lastFrom = from;
            play->Frames(1);
        }
        // The two bounds hold the overlap from both sides: a hard cut would give almost no shared
        // frames, and an old clip that lingered would give more than the crossfade has.
        EXPECT_GT(together, crossfade / 2) << "heard together while one fades into the other";
        EXPECT_LT(together, crossfade + 3) << "a short crossfade";
        EXPECT_EQ(audio.PlayingVoices(step.from), 0) << "the old music stops";
        EXPECT_FLOAT_EQ(volume(step.to), 0.5f) << "the new one at its own volume";
    }
    // Music off in the middle of a crossfade: neither is heard, and on again both pick up where the fade is.
    play->Frames(75);
    // The loop ended with Play, so the game is up again and the way to the menu leads through the
    // pause popup.
    Click(UI().pauseBotton);
    play->Down(UI().exitButtonUp->GetObject().Position());
    play->Up();
    play->Frames(crossfade / 2);
    // The argument says whether the music is off: true silences it, false brings it back.
    G().SManager->SwitchMusicState(true);
    play->Frames(1);
    EXPECT_EQ(audio.AudibleVoices("menu") + audio.AudibleVoices("background"), 0);
    G().SManager->SwitchMusicState(false);
    // Half a crossfade and one frame have gone by before this, so a whole one more is ample for
    // the fade to end, and the background clip must have stopped, not merely gone silent.
    play->Frames(crossfade);
    EXPECT_EQ(audio.AudibleVoices("menu"), 1);
    EXPECT_EQ(audio.PlayingVoices("background"), 0);
}

// The settings are not a place of the camera: the menu's button panel slides from
// MMBPStartPosition to MMBPSettingPosition and back. The test goes to the menu through a paused
// round, so the clip checked is the menu's and not the round's.
TEST_F(ScreensTest, SettingsSlideInAndTheSwitchesFlipMusicAndSounds) {
    Start(kCalmBoard);
    Click(UI().pauseBotton);
    Click(UI().exitButtonUp);
    Click(UI().settingButton);
    EXPECT_TRUE(Near(UI().MainMenuButtonsPanel->GetObject().Position(), UI().MMBPSettingPosition));
    EXPECT_FALSE(UI().fbLoginSettingsButton->GetObject().ActiveSelf());
    engine::RecordingAudio& audio = platform.Recorder();
    Click(UI().musicButton);
    EXPECT_EQ(UI().musicLabel->text, "Music: off");
    EXPECT_EQ(audio.AudibleVoices("menu"), 0);
    Click(UI().musicButton);
    EXPECT_EQ(UI().musicLabel->text, "Music: on");
    EXPECT_EQ(audio.AudibleVoices("menu"), 1) << "the menu's theme on the menu's screens";
    Click(UI().soundsButton);
    EXPECT_EQ(UI().soundsLabel->text, "Sounds: off");
    // The combine source stands for the sound effects; the music was switched on again just
    // before, so this mute comes from the sounds switch.
    EXPECT_TRUE(G().SManager->audioSources[Assets::Code::Clips::combine]->Mute());
    Click(UI().exitButtonLeft);
    EXPECT_TRUE(Near(UI().MainMenuButtonsPanel->GetObject().Position(), UI().MMBPStartPosition));
}

TEST_F(ScreensTest, AdsAreAskedForOnlyWhereAndWhenTheConfigurationSays) {
    // The number asked is what one request brings: 1 with the flag on and 0 with it off. The count
    // after two requests is therefore twice that.
    struct Case {
        bool showAds;
        int asked;
    };
    for (Case c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.showAds);
        // The configuration has to be in place before the scene is built, so each case drops the
        // scene it was given, writes its file and only then calls Start.
        TearDown();
        SetUp();
        std::filesystem::create_directories(dataDir);
        // The shipped configuration is taken as text and one flag in it is changed, so every other
        // setting keeps its shipped value in both cases.
        std::string config = *E().GetResources().LoadText("Config/GameConfig");
        if (!c.showAds) {
            auto at = config.find("\"ShowAdvOnGameOver\"><entry chars=\"true\"");
            ASSERT_NE(at, std::string::npos);
            // The search for "true" starts at the key found above, so the first match is this
            // key's own value and no earlier one. The assertion before it matters, because a
            // missing key would leave no valid position to search from.
            config.replace(config.find("true", at), 4, "false");
        }
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement, before Start reads it. The 1.0 in the name is the version text the launch
        // test expects on the menu.
        std::ofstream(dataDir / "GameConfig_1.0.xml") << config;
        Start(kCalmBoard);
        SetAdsReady(true);
        // With the ads switched off nothing has been played, and there is no video to finish.
        auto endAd = [&] {
            if (!vungle->played.empty()) vungle->Finish();
        };
        EndRound();
        Click(UI().resetGameOverBotton);
        endAd();
        // Counted after the restart's click has run out; the pause popup's restart below must
        // leave the same total.
        EXPECT_EQ(AdsShown(), c.asked) << "restart from the game-over popup asks after the reset";
        EXPECT_FALSE(UI().getMoves->GetObject().ActiveSelf());
        int moves = L().moves;
        EXPECT_EQ(moves, L().GetConfig<int>("startMoves")) << "an ad ending with the offer hidden adds nothing";
        Click(UI().pauseBotton);
        Click(UI().resetGamePauseBotton);
        EXPECT_EQ(AdsShown(), c.asked) << "restart from the pause popup asks for none";
        // Setting the moves to the offer's threshold is what brings the offer up; no moves need to
        // be played for it.
        L().Moves(L().GetConfig<int>("minMovesToOffer"));
        ASSERT_TRUE(UI().getMoves->GetObject().ActiveSelf());
        play->Frames(75);  // the offer glides in with the game
        Click(UI().getMoves);
        endAd();
        EXPECT_EQ(AdsShown(), 2 * c.asked);
        // With ads, the moves end at the threshold plus addedMoves. Without, the click changes
        // nothing and the offer stays, so the ShowAdvOnGameOver flag governs the offer's video as
        // well as the one after a game over.
        EXPECT_EQ(L().moves,
                  L().GetConfig<int>("minMovesToOffer") + (c.showAds ? L().GetConfig<int>("addedMoves") : 0));
        EXPECT_EQ(UI().getMoves->GetObject().ActiveSelf(), !c.showAds) << "a watched offer is gone";
    }
}

TEST_F(ScreensTest, EscapePausesAGameAndResumesIt) {
    Start(kCalmBoard);
    platform.PressKey(engine::Key::Escape);
    play->Frames(20);
    EXPECT_TRUE(UI().PausePopUp->ActiveSelf());
    platform.PressKey(engine::Key::Escape);
    play->Frames(20);
    EXPECT_FALSE(UI().PausePopUp->ActiveSelf());
    EXPECT_TRUE(TilesTakeTouches());
}

// A phone's back key is Esc: it pauses a game, resumes a paused one and leaves from the main menu. Over a
// finished round there is nothing to pause and the game stays: the popup's own buttons say where to go.
TEST_F(ScreensTest, EscAndTheBackKeyDoTheSameOnEveryScreen) {
    // The flags paused and gameOver are what is expected after the key, not before it: the "game"
    // case ends with the pause popup up and the "pause" case with it closed.
    struct Case {
        const char* screen;
        std::function<void()> reach;
        bool quits, paused, gameOver;
        std::optional<bool> touchable;  // of the board, where it is in view
    };
    // The list is made once, before the scenes of the loop exist. That works because the lambdas
    // hold the test by reference and look up play and UI() only when they are called.
    const Case cases[] = {
        {"main menu", [&] { ASSERT_TRUE(play->Quiet()); }, true, false, false, std::nullopt},
        {"game", [&] { ASSERT_TRUE(play->EnterGame()); }, false, true, false, false},
        {"pause",
         [&] {
             ASSERT_TRUE(play->EnterGame());
             Click(UI().pauseBotton);
         },
         false, false, false, true},
        {"game over",
         [&] {
             ASSERT_TRUE(play->EnterGame());
             EndRound();
         },
         false, false, true, std::nullopt},
    };
    for (engine::Key key : {engine::Key::Escape, engine::Key::Back}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.screen) + (key == engine::Key::Back ? " with Back" : " with Esc"));
            TearDown();
            SetUp();
            Build(kCalmBoard);
            c.reach();
            // Remembered before the key is sent, since the menu and the game rest at different
            // heights and one fixed place would not do for all four screens.
            const engine::Vec3 camera = Camera().Position();
            platform.PressKey(key);
            play->Frames(1);
            // The request to quit is looked at one frame after the key; the popups get 30 more
            // frames to settle before they are checked.
            EXPECT_EQ(E().GetInput().QuitRequested(), c.quits);
            play->Frames(30);
            EXPECT_EQ(UI().PausePopUp->ActiveSelf(), c.paused);
            EXPECT_EQ(UI().gameOverPopUp->ActiveSelf(), c.gameOver);
            EXPECT_TRUE(Near(Camera().Position(), camera)) << "no screen is left by the key";
            if (c.touchable) {
                EXPECT_EQ(TilesTakeTouches(), *c.touchable);
            }
            // Stops at the first screen and key that fail, so that the trace names that pair
            // alone.
            if (HasFailure()) return;
        }
    }
}

// A finger that changes its mind slides off the button before it lifts: that is no click. Back on the button
// before lifting, it is one.
TEST_F(ScreensTest, APressThatSlidesOffItsButtonIsNoClick) {
    // The control is a function because each case builds a new scene, and a pointer taken before
    // that would belong to the old one.
    struct Case {
        const char* name;
        bool inGame;
        std::function<engine::Clickable*()> control;
    };
    const Case cases[] = {{"a button", false, [&] { return UI().settingButton; }},
                          {"an animated button", true, [&] { return UI().pauseBotton; }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Build(kCalmBoard);
        ASSERT_TRUE(c.inGame ? play->EnterGame() : play->Quiet());
        engine::Clickable* control = c.control();
        int clicks = 0;
        // The two kinds of button report a press through different events, so the counter is
        // attached to whichever the control has.
        if (auto* b = dynamic_cast<engine::Button*>(control)) b->onClick.Add([&] { ++clicks; });
        if (auto* b = dynamic_cast<engine::AnimatedButton*>(control)) b->onPress.Add([&] { ++clicks; });
        const engine::Vec3 on = control->GetObject().Position();
        // Far enough to the left to be off the button; the raycast that follows checks that this
        // point does not hit another control instead.
        const engine::Vec3 off = on + engine::Vec3{-0.45f, 0, 0};
        auto beside = engine::Physics::Raycast(S(), {{off.x, off.y, -100}, {0, 0, 1}});
        // Either nothing is there, or something that neither takes clicks nor can be dragged. The
        // message may read beside, because the condition can fail only when there was a hit.
        ASSERT_TRUE(!beside ||
                    (!beside->object->GetComponent<engine::Clickable>() && beside->object->tag != "Draggable"))
            << "nothing to press lies beside it: " << beside->object->name;
        const engine::Vec3 panel = UI().MainMenuButtonsPanel->GetObject().Position();

        play->Down(on);
        EXPECT_TRUE(control->Pressed());
        play->Move(off);
        EXPECT_FALSE(control->Pressed()) << "shown released once the finger has left it";
        play->Up();
        play->Frames(75);
        EXPECT_EQ(clicks, 0);
        EXPECT_FALSE(UI().PausePopUp->ActiveSelf());
        EXPECT_TRUE(Near(UI().MainMenuButtonsPanel->GetObject().Position(), panel)) << "the settings stay away";

        // The same slide, but the finger returns before it lifts. The counter was still 0, so
        // exactly 1 shows that the return gives one click and not two.
        play->Down(on);
        play->Move(off);
        play->Move(on);
        play->Up();
        play->Frames(75);
        EXPECT_EQ(clicks, 1);
        // The effect is checked too: in the game the popup is up, on the menu the panel has left
        // the place it was remembered at.
        EXPECT_TRUE(c.inGame ? UI().PausePopUp->ActiveSelf()
                             : !Near(UI().MainMenuButtonsPanel->GetObject().Position(), panel));
    }
}

TEST_F(ScreensTest, AGameThatGoesOutOfSightComesBackPausedAndADragInProgressEndsAsAReleaseWould) {
    Build(kCalmBoard);
    play->Frames(10);
    platform.GoAway();  // on the main menu there is nothing to pause
    play->Frames(20);
    EXPECT_FALSE(UI().PausePopUp->ActiveSelf());

    ASSERT_TRUE(play->EnterGame());
    int moves = L().moves;
    engine::Vec3 start = At(2, 2);
    // The first small move starts the drag and the second carries it 1.2 cells further. The finger
    // is thus more than a whole cell from its start when the game goes away, and a release there
    // costs a move.
    play->Down(start);
    play->Move(start + engine::Vec3{0.04f, 0, 0});
    play->Move(start + engine::Vec3{0.04f + 1.2f * play->CellWorld(), 0, 0});
    play->Frames(10);
    platform.GoAway();
    // One frame only, less than the button's press animation would take, so the popup must come up
    // without it.
    play->Frames(1);
    EXPECT_TRUE(UI().PausePopUp->ActiveSelf()) << "paused at once, without the button's press";
    ASSERT_TRUE(play->Quiet());
    // No Up was ever sent, so this single finished drag can only have been ended by the going
    // away.
    ASSERT_EQ(play->drags.size(), 1u) << "the drag ended with the game's going away";
    EXPECT_TRUE(play->drags[0].charged);
    EXPECT_EQ(L().moves, moves - 1);
    ExpectBoardSound();

    platform.GoAway();  // away again while paused: still paused, and nothing else happens
    play->Frames(20);
    EXPECT_TRUE(UI().PausePopUp->ActiveSelf());
    EXPECT_FALSE(TilesTakeTouches());
}

// The whole collider of the object is inside what the main camera sees.
::testing::AssertionResult InView(engine::Engine& engine, const engine::Object& o) {
    // The object must have a BoxCollider, as its size and centre are read without a check.
    auto* box = o.GetComponent<engine::BoxCollider>();
    engine::Rect view = engine.MainCamera()->ViewRect();
    engine::Vec3 half = box->size * 0.5f;
    // Two opposite corners are enough while the object lies square to the view: if both are inside
    // an upright rectangle, so is all between them.
    for (engine::Vec3 corner : {o.TransformPoint(box->center - half), o.TransformPoint(box->center + half)})
        if (!view.Contains({corner.x, corner.y}))
            return ::testing::AssertionFailure()
                   << o.name << " reaches (" << corner.x << ", " << corner.y << ") outside the view from (" << view.x
                   << ", " << view.y << ") of " << view.w << " x " << view.h;
    return ::testing::AssertionSuccess();
}

TEST_F(ScreensTest, AfterEveryResizeTheHudAndTheMenuStayInView) {
    // Upright and lying shapes follow each other, so each step is a real change of proportions.
    const std::vector<engine::Vec2> sizes = {{1170, 2532}, {768, 1024}, {1280, 720}, {540, 1200}, {540, 960}};
    Build(kCalmBoard);
    for (engine::Vec2 size : sizes) {
        platform.SetScreenSize(size);
        play->Frames(3);
        EXPECT_TRUE(InView(E(), UI().playBotton->GetObject())) << size.x << "x" << size.y;
    }
    ASSERT_TRUE(play->EnterGame());
    for (engine::Vec2 size : sizes) {
        platform.SetScreenSize(size);
        play->Frames(3);
        // The pause button for the top of the screen and two opposite corner tiles, which between
        // them span the board.
        for (const engine::Object* o :
             {&UI().pauseBotton->GetObject(), &G().tiles[0][0]->GetObject(), &G().tiles[4][4]->GetObject()})
            EXPECT_TRUE(InView(E(), *o)) << size.x << "x" << size.y;
    }
    // A resize in the middle of the slide into the game still ends with the game in view.
    UI().ExitButtonUp();
    play->Frames(90);
    UI().PlayBotton();
    // Forty frames into the slide the camera is still on its way when the size changes. Only three
    // frames follow, so the layout for the new size has to put the game in view without waiting
    // for a full slide.
    play->Frames(40);
    platform.SetScreenSize({1170, 2532});
    play->Frames(3);
    EXPECT_TRUE(InView(E(), UI().pauseBotton->GetObject()));
    EXPECT_TRUE(TilesTakeTouches());
    // The drag shows that touches still land on the right tile after the change; a camera and a
    // board that disagreed would make it miss.
    ASSERT_TRUE(play->Drag(Directions::horizontal, 2, 1)) << "the board still takes drags";
}

TEST_F(ScreensTest, NarrowScreensKeepTheBoardBackgroundShapedByItsWidth) {
    // Over a height of 1000 the widths give ratios of 0.667 and 0.666, so the change of shape must
    // fall between the two, where 2/3 lies.
    for (auto [w, expected] :
         {std::pair{667.0f, engine::AspectMode::Free}, std::pair{666.0f, engine::AspectMode::BasedOnWidth}}) {
        TearDown();
        // Set while no scene is up, so that the new one is built at this size rather than resized
        // to it.
        platform.SetScreenSize({w, 1000});
        SetUp();
        Build(kCalmBoard);
        EXPECT_EQ(UI().gameField->keepAspectRatio, expected) << w;
    }
    platform.SetScreenSize({540, 960});
}

// Taps on the screens' buttons in quick succession, some while the cameras are still gliding, and turns of the
// screen on the way, at the narrowest, the design's and the widest aspect. Whatever was moving when a screen was
// asked for, the interface settles on the rest of the screen that is up: its camera place, its key widgets in view
// and taking touches, and no control of another screen reachable by a tap.
class ScreenChangesTest : public ScreensTest {
protected:
    // The order matters: ExpectAtRest and the random test pair these values with UIManager::Screen
    // by their position.
    enum class Up { Menu, Settings, Leaderboard, Game };
    // framesAfter decides how far the movement caused by the step has come when the next one
    // arrives; 0 leaves it to the long wait at the end.
    struct Step {
        std::function<engine::Clickable*()> tap;  // or, without one, the screen turns to the other end of the range
        int framesAfter = 0;
    };
    struct Case {
        std::string name;
        bool fromGame;  // else from the main menu
        std::vector<Step> steps;
        Up expected;
    };

    engine::Camera& Cam() { return *E().MainCamera(); }
    // A finger down and up on the control as it is seen on the screen of this frame: on its middle, or on the part
    // of it in view when it is still on its way in.
    void Tap(engine::Clickable* control) {
        // Unlike Click, this goes through the screen and the main camera and takes just two
        // frames, so it can hit a control that is still moving and leaves the movement running.
        const engine::Object& o = control->GetObject();
        ASSERT_TRUE(o.ActiveInHierarchy()) << o.name;
        auto* box = o.GetComponent<engine::BoxCollider>();
        const engine::Vec3 a = o.TransformPoint(box->center - box->size * 0.5f),
                           b = o.TransformPoint(box->center + box->size * 0.5f);
        const engine::Rect view = Cam().ViewRect();
        const float inset = 0.02f;
        // The part of the collider inside the view, less a margin that keeps the tap off the very
        // edge. The min and max put the two corners in order, whichever way the object is scaled.
        const float left = std::max(std::min(a.x, b.x), view.x) + inset,
                    right = std::min(std::max(a.x, b.x), view.x + view.w) - inset;
        const float bottom = std::max(std::min(a.y, b.y), view.y) + inset,
                    top = std::min(std::max(a.y, b.y), view.y + view.h) - inset;
        // A strip in view narrower than two margins fails here: from 1.00 to 1.03, left is 1.02
        // and right is 1.01. The check also keeps the bounds given to std::clamp in order.
        ASSERT_TRUE(left < right && bottom < top) << o.name << " is tapped where it is seen";
        const engine::Vec3 p = o.Position();
        // The middle is used when it is in view, otherwise the nearest visible point. A button
        // from 2.80 to 3.60 with its middle at 3.20, in a view that ends at 3.00, is tapped at x
        // 2.98.
        const engine::Vec2 at =
            Cam().WorldToScreenPoint({std::clamp(p.x, left, right), std::clamp(p.y, bottom, top), p.z});
        platform.QueueInput([at](engine::Input& in) { in.PointerDown(at); });
        play->Frames(1);
        // The finger lifts at the same point of the screen one frame later, although the control
        // under it may have moved by then, as with a real finger.
        platform.QueueInput([at](engine::Input& in) { in.PointerUp(at); });
        play->Frames(1);
    }
    // Its middle is in view.
    bool InSight(const engine::Object& o) {
        engine::Vec3 p = o.Position();
        return Cam().ViewRect().Contains({p.x, p.y});
    }
    // The whole of its collider, or else of its art, is in view.
    ::testing::AssertionResult WhollyInView(const engine::Object& o) {
        engine::Vec3 half, center;
        // A collider goes before a sprite, since it is what a finger meets; an object with neither
        // is reported as a failure rather than passed over.
        if (auto* box = o.GetComponent<engine::BoxCollider>()) {
            half = box->size * 0.5f;
            center = box->center;
        } else if (auto* sprite = o.GetComponent<engine::SpriteRenderer>()) {
            half = {sprite->size.x * 0.5f, sprite->size.y * 0.5f, 0};
        } else {
            return ::testing::AssertionFailure() << o.name << " has no size";
        }
        engine::Rect view = Cam().ViewRect();
        for (engine::Vec3 corner : {o.TransformPoint(center - half), o.TransformPoint(center + half)})
            if (!view.Contains({corner.x, corner.y}))
                return ::testing::AssertionFailure()
                       << o.name << " reaches (" << corner.x << ", " << corner.y << ") outside the view from ("
                       << view.x << ", " << view.y << ") of " << view.w << " x " << view.h;
        return ::testing::AssertionSuccess();
    }
    // A tap on its middle reaches it (or `cover`, which rightly lies over it), and it takes the tap.
    bool Touchable(const engine::Object& o, const engine::Object* cover = nullptr) {
        // An object out of view is not touchable, even if a ray through its middle would still
        // meet its collider.
        if (!InSight(o)) return false;
        auto hit = engine::Physics::Raycast(S(), Cam().ScreenPointToRay(Cam().WorldToScreenPoint(o.Position())));
        if (hit && cover && hit->object == cover) return true;
        // Anything else that is hit first, such as a popup in front, makes the object unreachable.
        if (!hit || hit->object != &o) return false;
        auto* c = o.GetComponent<engine::Clickable>();
        // Objects without a Clickable, like tiles and the lessons' instructions, count as
        // touchable once the ray reaches them; a control must also be enabled.
        return !c || c->IsActiveAndEnabled();
    }
    // The controls that belong to a screen whether or not they show at the moment: the offer of
    // moves, for one, is usually hidden. Callers therefore check ActiveInHierarchy themselves. The
    // popups' buttons are not listed here.
    std::vector<engine::Clickable*> ControlsOf(Up screen) {
        switch (screen) {
            case Up::Menu: return {UI().playBotton, UI().settingButton, UI().lBBottonStart};
            case Up::Settings: return {UI().musicButton, UI().soundsButton, UI().helpButton, UI().exitButtonLeft};
            case Up::Leaderboard:
                return {UI().worldLBButton, UI().friendsLBButton, UI().inviteFriendsButton, UI().shareScoreButton,
                        UI().exitButtonDown};
            case Up::Game: return {UI().pauseBotton, UI().getMoves};
        }
        return {};
    }
    std::vector<const engine::Object*> KeyWidgetsOf(Up screen) {
        std::vector<const engine::Object*> key;
        // What must be reachable in the game depends on what lies over it: a popup's own buttons
        // while one is up, otherwise the board and the pause button. The popups are asked about
        // first, because under them the tiles are not meant to take touches.
        if (screen == Up::Game && UI().PausePopUp->ActiveSelf()) {
            for (engine::Clickable* c : std::initializer_list<engine::Clickable*>{
                     UI().resumeBotton, UI().resetGamePauseBotton, UI().lBBottonPause, UI().exitButtonUp})
                key.push_back(&c->GetObject());
        } else if (screen == Up::Game && UI().gameOverPopUp->ActiveSelf()) {
            key = {&UI().resetGameOverBotton->GetObject(), &UI().exitButtonUpGameOver->GetObject()};
        } else if (screen == Up::Game) {
            // The four corners and the middle of the board.
            for (auto [x, y] : {std::pair{0, 0}, {4, 0}, {0, 4}, {4, 4}, {2, 2}})
                key.push_back(&Tile(x, y)->GetObject());
            key.push_back(&UI().pauseBotton->GetObject());
        } else {
            for (engine::Clickable* c : ControlsOf(screen))
                if (c->GetObject().ActiveInHierarchy()) key.push_back(&c->GetObject());
        }
        return key;
    }
    // Compares the whole interface with the resting state of one screen: the screen the game
    // reports, the camera, the menu panel, the top bar, the screen's own widgets and finally the
    // controls of the other screens. Call it only after the movements have had time to end, since
    // positions are compared to within 1e-4.
    void ExpectAtRest(Up screen) {
        // Must list the screens in the order of Up, whose value is the index into it.
        const UIManager::Screen named[] = {UIManager::Screen::Menu, UIManager::Screen::Settings,
                                           UIManager::Screen::Leaderboard, UIManager::Screen::Game};
        EXPECT_EQ(UI().ScreenUp(), named[static_cast<int>(screen)]) << "the screen the game says is up";
        const engine::Vec3 menu = UI().StartCamerasPosition->Position();
        // The game's place has only a height of its own; x and z are the menu's. The settings
        // share the menu's place, as only the panel moves for them.
        const engine::Vec3 camera = screen == Up::Leaderboard ? UI().LeaderBoardPosition->Position()
                                    : screen == Up::Game      ? engine::Vec3{menu.x, UI().gameCamerasPositionY, menu.z}
                                                              : menu;
        EXPECT_TRUE(Near(Camera().Position(), camera))
            << "camera at (" << Camera().Position().x << ", " << Camera().Position().y << "), its rest is (" << camera.x
            << ", " << camera.y << ")";
        // The leaderboard leaves the panel where the menu has it, so there are three resting
        // places for four screens.
        const engine::Vec3 panel = screen == Up::Settings ? UI().MMBPSettingPosition
                                   : screen == Up::Game   ? UI().MMBPGamePosition
                                                          : UI().MMBPStartPosition;
        EXPECT_TRUE(Near(UI().MainMenuButtonsPanel->GetObject().Position(), panel)) << "the menu panel";
        EXPECT_TRUE(Near(UI().TopScreenPosition->Position(),
                         screen == Up::Game ? UI().pauseButtonGamePos : UI().pauseButtonStartPos))
            << "the top bar";
        // A lesson's instruction stands over part of the board and takes the taps there until it is read.
        const engine::Object* lesson = nullptr;
        for (const engine::Object* o : {UI().TutorialFirstPopUp, UI().TutorialSecondPopUp})
            if (o->ActiveInHierarchy() && InSight(*o)) lesson = o;
        const bool popup = UI().PausePopUp->ActiveSelf() || UI().gameOverPopUp->ActiveSelf();
        // With a popup up the lesson is left out, since the popup may rightly lie over it.
        if (screen == Up::Game && lesson && !popup) {
            EXPECT_TRUE(WhollyInView(*lesson));
            EXPECT_TRUE(Touchable(*lesson));
        }
        for (const engine::Object* o : KeyWidgetsOf(screen)) {
            EXPECT_TRUE(WhollyInView(*o));
            // A tile under the lesson's instruction still passes, because the instruction is given
            // as its allowed cover.
            EXPECT_TRUE(Touchable(*o, lesson)) << o->name << " takes no tap";
        }
        // Checked apart from the key widgets, because these panels only have to be seen, not
        // tapped, and they are not expected once the round is over.
        if (screen == Up::Game && !UI().gameOverPopUp->ActiveSelf()) {
            for (const engine::Object* hud : {UI().scorePanel, UI().MovePanel}) {
                EXPECT_TRUE(hud->ActiveInHierarchy()) << hud->name;
                EXPECT_TRUE(WhollyInView(*hud));
            }
        }
        for (Up other : {Up::Menu, Up::Settings, Up::Leaderboard, Up::Game}) {
            if (other == screen) continue;
            for (engine::Clickable* c : ControlsOf(other)) {
                if (c->GetObject().ActiveInHierarchy()) {
                    // Being active is allowed, since other screens remain in the scene out of
                    // view; what must not happen is that a tap reaches one of their controls.
                    EXPECT_FALSE(Touchable(c->GetObject())) << c->GetObject().name << " of another screen is live";
                }
            }
        }
    }
};

TEST_F(ScreenChangesTest, EveryChangeOfScreenSettlesOnTheRestOfTheScreenThatIsUp) {
    // These look the control up when they are called, so one list of steps serves every scene
    // built in the loop below.
    auto pause = [&] { return UI().pauseBotton; };
    auto pausedLeaderboard = [&] { return UI().lBBottonPause; };
    auto leaderboard = [&] { return UI().lBBottonStart; };
    auto back = [&] { return UI().exitButtonDown; };
    auto playButton = [&] { return UI().playBotton; };
    auto settings = [&] { return UI().settingButton; };
    auto help = [&] { return UI().helpButton; };
    const Step turn{nullptr, 0};
    // Each number is the count of frames between a tap and the next step. The same route appears
    // with a wait long enough to arrive and with a shorter one that catches the cameras on the
    // way.
    std::vector<Case> cases = {
        {"pause, leaderboard, back", true, {{pause, 30}, {pausedLeaderboard, 90}, {back}}, Up::Game},
        {"pause, leaderboard, back on the way", true, {{pause, 30}, {pausedLeaderboard, 58}, {back}}, Up::Game},
        {"leaderboard, back, play on the way", false, {{leaderboard, 80}, {back, 46}, {playButton}}, Up::Game},
        {"play, a screen turn on the way", false, {{playButton, 20}, turn}, Up::Game},
        {"pause, leaderboard, a screen turn on the way",
         true,
         {{pause, 30}, {pausedLeaderboard, 30}, turn},
         Up::Leaderboard},
    };
    // The second tap comes while the leaderboard is already on its way, so Play must be ignored
    // and the first choice wins. The settings cases below follow the same rule.
    for (int k : {2, 8, 12})
        cases.push_back({"leaderboard, play " + std::to_string(k) + " frames later",
                         false,
                         {{leaderboard, k}, {playButton}},
                         Up::Leaderboard});
    for (int k : {2, 6, 10})
        cases.push_back({"settings, leaderboard " + std::to_string(k) + " frames later",
                         false,
                         {{settings, k}, {leaderboard}},
                         Up::Settings});
    // Help leads from the settings into a game, so a tap on the leaderboard during that change
    // must not turn it aside.
    for (int k : {17, 20})
        cases.push_back({"how to play, leaderboard " + std::to_string(k) + " frames later",
                         false,
                         {{settings, 40}, {help, k}, {leaderboard}},
                         Up::Game});

    // Width over height is 0.45, 0.5625 and 0.75. With 13 cases at each size this makes 39 scenes.
    for (engine::Vec2 size : {engine::Vec2{540, 1200}, engine::Vec2{720, 1280}, engine::Vec2{768, 1024}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " at " + std::to_string(static_cast<int>(size.x)) + " x " +
                         std::to_string(static_cast<int>(size.y)));
            TearDown();
            platform.SetScreenSize(size);
            SetUp();
            Build(kCalmBoard);
            ASSERT_TRUE(c.fromGame ? play->EnterGame() : play->Quiet());
            play->Frames(30);
            for (const Step& step : c.steps) {
                // A turn goes to the far end of the range: from 540 wide to 768 x 1024, and from
                // the two wider sizes to 540 x 1200.
                if (step.tap)
                    Tap(step.tap());
                else
                    platform.SetScreenSize(size.x < 600 ? engine::Vec2{768, 1024} : engine::Vec2{540, 1200});
                play->Frames(step.framesAfter);
                // A failed assertion inside Tap ends only Tap, so the test has to be stopped here;
                // the later steps would start from the wrong screen.
                if (HasFatalFailure()) return;
            }
            play->Frames(150);
            ExpectAtRest(c.expected);
            if (c.expected == Up::Game) {
                // Esc pauses where the player can see it and press its buttons.
                platform.PressKey(engine::Key::Escape);
                play->Frames(30);
                EXPECT_TRUE(UI().PausePopUp->ActiveSelf());
                // The casts give the braced list one element type.
                for (engine::Clickable* b : {static_cast<engine::Clickable*>(UI().resumeBotton),
                                             static_cast<engine::Clickable*>(UI().exitButtonUp)}) {
                    EXPECT_TRUE(WhollyInView(b->GetObject()));
                    EXPECT_TRUE(Touchable(b->GetObject())) << b->GetObject().name;
                }
            }
            if (HasFailure()) return;
        }
    }
    platform.SetScreenSize({540, 960});
}

// The video this build shows says what it pays: the offer's moves for the offer's video, nothing for the videos the
// game-over buttons ask for. And what it says is what comes.
TEST_F(ScreensTest, AVideoPromisesWhatItPaysAndPaysWhatItPromises) {
    // Each request presses and releases without waiting, so that the loop below can catch the
    // video as it appears.
    struct Case {
        const char* name;
        std::function<void()> request;
        bool pays;
    };
    const Case cases[] = {
        {"restart after a game over",
         [&] {
             EndRound();
             play->Down(UI().resetGameOverBotton->GetObject().Position());
             play->Up();
         },
         false},
        {"menu after a game over",
         [&] {
             EndRound();
             play->Down(UI().exitButtonUpGameOver->GetObject().Position());
             play->Up();
         },
         false},
        {"the offer of moves",
         [&] {
             L().Moves(L().GetConfig<int>("minMovesToOffer"));
             ASSERT_TRUE(UI().getMoves->GetObject().ActiveSelf());
             play->Frames(75);  // the offer glides in with the game
             play->Down(UI().getMoves->GetObject().Position());
             play->Up();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Build(kCalmBoard, [&](GameManager&) {
            // Puts the scene's own ad services in the provider, so that a request brings up a
            // SimulatedAd object whose countdown can be read.
            auto* provider = services::ServiceProvider::Find(S());
            provider->vungle = sceneVungle;
            provider->unityAds = sceneUnityAds;
        });
        ASSERT_TRUE(play->EnterGame());
        play->Frames(150);  // a video is ready a while after the launch
        c.request();
        engine::Object* ad = nullptr;
        // Waits up to 60 frames and stops on the first one that has the video, since the countdown
        // is compared near its start.
        for (int i = 0; i < 60 && !ad; ++i) {
            play->Frames(1);
            ad = S().FindObject("SimulatedAd");
        }
        ASSERT_NE(ad, nullptr) << "a video was asked for";
        play->Frames(2);
        // Read while the video is up. The restart has already set the moves by then, so the
        // difference after the video is the video's own pay and nothing else.
        const int before = L().moves;
        const int reward = L().GetConfig<int>("addedMoves");
        const std::string shown = ad->FindChild("Countdown")->GetComponent<engine::TextRenderer>()->text;
        EXPECT_EQ(shown, c.pays ? "+" + std::to_string(reward) + " moves in 4 s" : "Ends in 4 s");
        // The limit of 600 frames keeps a video that never ends from hanging the test; the
        // assertion after it tells the two cases apart.
        for (int i = 0; i < 600 && S().FindObject("SimulatedAd"); ++i) play->Frames(1);
        ASSERT_EQ(S().FindObject("SimulatedAd"), nullptr) << "the video ends";
        play->Frames(5);
        EXPECT_EQ(L().moves - before, c.pays ? reward : 0);
    }
}

// In every language the video's countdown promises moves only when it pays them, and names how many.
TEST_F(ScreensTest, TheVideosCountdownIsWordedInEveryLanguage) {
    using Assets::Code::LocalizedStrings;
    Start(kCalmBoard);
    LocalizedStrings& texts = *LocalizedStrings::Instance(S());
    const std::string reward = std::to_string(L().GetConfig<int>("addedMoves"));
    SetAdsReady(true);
    std::set<std::string> paidTexts, unpaidTexts;
    // None closes the enumeration and serves as the number of languages; the counts at the end
    // expect nine.
    for (int l = 0; l < static_cast<int>(LocalizedStrings::ELocale::None); ++l) {
        const auto locale = static_cast<LocalizedStrings::ELocale>(l);
        SCOPED_TRACE(l);
        texts.CurrentLocale(locale);
        ASSERT_FALSE(UI().getMoves->GetObject().ActiveSelf());
        // The same call gives both texts. What differs is whether the offer of moves is showing,
        // which is why the offer is checked before each reading.
        const std::string unpaid = haymaw::VideoAdLook(S()).countdown;
        L().Moves(L().GetConfig<int>("minMovesToOffer"));
        ASSERT_TRUE(UI().getMoves->GetObject().ActiveSelf());
        const std::string paid = haymaw::VideoAdLook(S()).countdown;
        L().ReloadGame();  // the offer goes with the round

        const size_t seconds = unpaid.find("{0}");
        ASSERT_NE(seconds, std::string::npos) << unpaid;
        // The seconds' placeholder is cut out of a copy, and what remains must hold no plus sign
        // or digit. "Ends in {0} s" passes; the same text with a reward of 5 in it would not.
        EXPECT_EQ(std::string(unpaid).erase(seconds, 3).find_first_of("+0123456789"), std::string::npos)
            << "no number of anything to come: " << unpaid;
        EXPECT_NE(paid.find("{0}"), std::string::npos) << paid;
        EXPECT_NE(paid.find(reward), std::string::npos) << paid;
        unpaidTexts.insert(unpaid);
        paidTexts.insert(paid);
    }
    // A set keeps equal texts once, so nine entries mean that no two languages share their
    // wording.
    EXPECT_EQ(unpaidTexts.size(), 9u) << "each language its own words";
    EXPECT_EQ(paidTexts.size(), 9u);
}

// The words over the game never stand over the pause popup's buttons: while the popup is up the banner waits out of
// sight, and says its words once the game goes on.
TEST_F(ScreensTest, TheBannerNeverCoversThePausePopupsButtons) {
    struct Case {
        // At 0 the pause comes right after the level, at 20 the banner has been up for a while,
        // and -1 turns the order round.
        const char* name;
        int pauseAfter;  // frames from the level up to the pause; -1: the level is made while paused
    };
    const Case cases[] = {{"a level made while paused", -1},
                          {"a pause as the banner pops in", 0},
                          {"a pause while the banner stands", 20}};
    // The size is scaled to the world and centred on the object's position. A size of 2 at a scale
    // of 0.5 with its middle at x 3 gives a rectangle from 2.5 to 3.5.
    auto rectOf = [](const engine::Object& o, engine::Vec2 size) {
        engine::Vec3 s = o.LossyScale(), p = o.Position();
        return engine::Rect{p.x - size.x * s.x / 2, p.y - size.y * s.y / 2, size.x * s.x, size.y * s.y};
    };
    auto overlap = [](engine::Rect a, engine::Rect b) {
        // Strict comparisons, so rectangles that only touch at an edge do not overlap.
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    };
    for (engine::Vec2 size : {engine::Vec2{540, 1200}, engine::Vec2{720, 1280}, engine::Vec2{768, 1024}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(static_cast<int>(size.x)) + " x " +
                         std::to_string(static_cast<int>(size.y)));
            TearDown();
            platform.SetScreenSize(size);
            SetUp();
            Start(kCalmBoard);
            Assets::Code::Banner& banner = *UI().banner;
            auto levelUp = [&] {
                const int level = L().CurrentLevel;
                // Adding the score that the current level asks for lifts the level by exactly one,
                // which is what makes the banner speak.
                L().Score(L().getCurrentLevelScore());
                ASSERT_EQ(L().CurrentLevel, level + 1);
            };
            auto pause = [&] {
                play->Down(UI().pauseBotton->GetObject().Position());
                play->Up();
                // Stops at the first frame with the popup up, so the count of overlaps below
                // begins at once. Click would let 75 frames pass unwatched.
                for (int i = 0; i < 30 && !UI().PausePopUp->ActiveSelf(); ++i) play->Frames(1);
                ASSERT_TRUE(UI().PausePopUp->ActiveSelf());
            };
            if (c.pauseAfter < 0) {
                pause();
                levelUp();
            } else {
                levelUp();
                play->Frames(c.pauseAfter);
                ASSERT_TRUE(banner.Showing());
                pause();
            }
            int covered = 0;
            for (int frame = 0; frame < 150; ++frame) {
                // While the banner's face is hidden it can cover nothing, and such frames count as
                // clear.
                if (banner.Face->ActiveInHierarchy()) {
                    const engine::Rect face =
                        rectOf(*banner.Face, banner.Face->GetComponent<engine::SpriteRenderer>()->size);
                    for (engine::Clickable* b : std::initializer_list<engine::Clickable*>{
                             UI().resumeBotton, UI().resetGamePauseBotton, UI().lBBottonPause, UI().exitButtonUp}) {
                        auto* box = b->GetObject().GetComponent<engine::BoxCollider>();
                        covered += overlap(face, rectOf(b->GetObject(), {box->size.x, box->size.y}));
                    }
                }
                play->Frames(1);
            }
            EXPECT_EQ(covered, 0) << "frames x buttons with the banner over a button of the popup";
            play->Down(UI().resumeBotton->GetObject().Position());
            play->Up();
            bool said = false;
            // The frame is advanced in the loop's step, so the banner is looked at before each
            // frame runs and one short showing is enough.
            for (int frame = 0; frame < 150; ++frame, play->Frames(1)) said |= banner.Showing();
            EXPECT_TRUE(said) << "the words come once the game goes on";
            // Leaves only the cases of this size, so the screen's size is still put back after the
            // loops.
            if (HasFailure()) break;
        }
    }
    platform.SetScreenSize({540, 960});
}

// "How to play" after leaving a finished round: the lessons come, in a new round.
TEST_F(ScreensTest, HowToPlayAfterAFinishedRoundTeachesTheLessonsInANewOne) {
    Start(kCalmBoard);
    EndRound();
    Click(UI().exitButtonUpGameOver);
    // Help sits among the settings, so the way to it leads from the finished round through the
    // menu.
    Click(UI().settingButton);
    Click(UI().helpButton);
    play->Frames(120);
    EXPECT_TRUE(UI().TutorialFirstPopUp->ActiveInHierarchy()) << "the first lesson's instruction";
    EXPECT_TRUE(UI().ArrowPopUp->ActiveInHierarchy());
    // The old round was over when the menu came up; full moves and a round in progress show that
    // help began another one.
    EXPECT_FALSE(play->RoundOver());
    EXPECT_EQ(L().moves, L().GetConfig<int>("startMoves"));
}

// Random taps on whatever control shows, at random moments, with now and then a turn of the screen: whenever the
// taps stop, the interface settles on the rest of the screen the game says is up.
TEST_F(ScreenChangesTest, RandomTapsAcrossTheScreensAlwaysSettleOnTheScreenThatIsUp) {
    // The way back from UIManager::Screen to Up, by position, so the two must keep the same order.
    const Up named[] = {Up::Menu, Up::Settings, Up::Leaderboard, Up::Game};
    const std::vector<engine::Vec2> sizes = {{540, 1200}, {720, 1280}, {768, 1024}};
    // Fixed seeds make each run repeat the same choices, and the trace names the seed that failed.
    // Each seed takes 8 rounds of 12 steps, 96 in all, in one scene.
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        engine::Random choose(seed);
        TearDown();
        // Seeds 1 to 6 take the sizes at indexes 1, 2, 0, 1, 2, 0, so each size is the starting
        // one twice.
        platform.SetScreenSize(sizes[seed % sizes.size()]);
        SetUp();
        Build(kCalmBoard);
        ASSERT_TRUE(play->Quiet());
        for (int round = 0; round < 8; ++round) {
            for (int step = 0; step < 12; ++step) {
                if (choose.Range(0, 15) == 0) {
                    // The upper bound of Range must be left out for this to stay within the three
                    // sizes, and the same holds for the choice of a control below. The size drawn
                    // may be the one already set.
                    platform.SetScreenSize(sizes[static_cast<size_t>(choose.Range(0, 3))]);
                } else {
                    // Gathered anew at each step, since the last tap or turn may have changed what
                    // is in view. A control that lies under a popup is listed too, and a tap on it
                    // then falls on whatever covers it.
                    std::vector<engine::Clickable*> shown;
                    for (engine::Clickable* c : S().FindObjectsOfType<engine::Clickable>())
                        if (c->GetObject().ActiveInHierarchy() && InSight(c->GetObject())) shown.push_back(c);
                    // Nothing may be in sight in the middle of a change; the step then only lets
                    // time pass.
                    if (!shown.empty())
                        Tap(shown[static_cast<size_t>(choose.Range(0, static_cast<int>(shown.size())))]);
                }
                play->Frames(choose.Range(0, 40));
                if (HasFatalFailure()) return;
            }
            play->Frames(150);
            SCOPED_TRACE("after " + std::to_string((round + 1) * 12) + " steps");
            // The expected screen is the game's own answer, so the first check inside passes by
            // itself. What is tested is that the camera, the panels and the touches agree with
            // that answer.
            ExpectAtRest(named[static_cast<int>(UI().ScreenUp())]);
            if (HasFailure()) return;
        }
    }
    platform.SetScreenSize({540, 960});
}
