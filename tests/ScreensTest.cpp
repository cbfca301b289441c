// The screens of the one scene, driven through the real buttons with the pointer.
#include <cmath>
#include <fstream>

#include "Assets/Code/AdvPlugManager.h"
#include "Assets/Code/SoundManager.h"
#include "Assets/Code/States/GameOverState.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"
#include "engine/io/Resources.h"
#include "engine/ui/Physics.h"

using Assets::Code::UIManager;

class ScreensTest : public GameTest {
protected:
    UIManager& UI() { return *G().UI; }
    engine::Object& Camera() { return *UI().Cameras.front(); }
    // Press and release on the control, then let its animation and every move that follows run out.
    void Click(engine::Clickable* control) {
        ASSERT_TRUE(control->GetObject().ActiveInHierarchy()) << control->GetObject().name;
        play->Down(control->GetObject().Position());
        play->Up();
        play->Frames(75);
    }
    bool TilesTakeTouches() { return Tile(2, 2)->GetObject().GetComponent<engine::BoxCollider>()->Enabled(); }
    bool AtMenu() { return Near(Camera().Position(), UI().StartCamerasPosition->Position()); }
    bool AtGame() {
        engine::Vec3 c = Camera().Position();
        return std::fabs(c.y - UI().gameCamerasPositionY) < 1e-4f;
    }
    static bool Near(engine::Vec3 a, engine::Vec3 b) { return engine::Vec3::Distance(a, b) < 1e-4f; }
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
    for (engine::Object* hidden : {UI().gameOverPopUp, UI().PausePopUp, UI().scorePanel, UI().MovePanel,
                                   &UI().getMoves->GetObject(), UI().leaderBoardItem})
        EXPECT_FALSE(hidden->ActiveSelf()) << hidden->name;
    EXPECT_FALSE(TilesTakeTouches());
    EXPECT_EQ(UI().AtlasElements->color.a, 0.0f) << "the game elements wait, invisible, for the first play";
    EXPECT_EQ(UI().BundleVersion->text, "1.0");
    EXPECT_EQ(UI().AddedMoves->text, "+" + std::to_string(L().GetConfig<int>("addedMoves")) + " moves");
}

TEST_F(ScreensTest, PlayEntersTheGameAndFadesTheBoardInOnce) {
    Build(kCalmBoard);
    ASSERT_TRUE(play->Quiet());
    play->Down(UI().playBotton->GetObject().Position());
    std::vector<float> alphas{UI().AtlasElements->color.a};
    play->Up();
    for (int i = 0; i < 40; ++i) {
        float a = UI().AtlasElements->color.a;
        if (alphas.empty() || alphas.back() != a) alphas.push_back(a);
        play->Frames(1);
    }
    ASSERT_GE(alphas.size(), 18u);
    EXPECT_NEAR(alphas[1], 0.15f, 1e-6f);
    EXPECT_GT(alphas.back(), 1.0f);
    EXPECT_EQ(alphas.size(), 19u) << "0, then 18 steps of 0.05";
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
    int score = L().score, moves = L().moves;
    Click(UI().pauseBotton);
    EXPECT_TRUE(UI().PausePopUp->ActiveSelf());
    EXPECT_FALSE(TilesTakeTouches());
    Click(UI().resumeBotton);
    EXPECT_FALSE(UI().PausePopUp->ActiveSelf());
    EXPECT_TRUE(TilesTakeTouches());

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
    EndRound();
    Click(UI().exitButtonUpGameOver);
    EXPECT_TRUE(AtMenu());
    EXPECT_FALSE(UI().gameOverPopUp->ActiveSelf());
    Click(UI().playBotton);
    ASSERT_TRUE(play->Quiet());
    EXPECT_FALSE(play->RoundOver());
    EXPECT_EQ(L().moves, L().GetConfig<int>("startMoves"));
    EXPECT_EQ(play->Rounds(), 2);
    for (auto& column : G().tiles)
        for (GameTile* t : column) EXPECT_TRUE(t->GetObject().ActiveSelf());
}

TEST_F(ScreensTest, TheLeaderboardReturnsWhereItWasOpened) {
    Start(kCalmBoard);
    Click(UI().pauseBotton);
    Click(UI().lBBottonPause);
    EXPECT_TRUE(Near(Camera().Position(), UI().LeaderBoardPosition->Position()));
    EXPECT_TRUE(UI().returnToGame);
    EXPECT_FALSE(UI().PausePopUp->ActiveSelf());
    Click(UI().exitButtonDown);
    EXPECT_TRUE(AtGame());
    EXPECT_FALSE(UI().PausePopUp->ActiveSelf());
    EXPECT_TRUE(TilesTakeTouches());

    Click(UI().pauseBotton);
    Click(UI().exitButtonUp);
    Click(UI().lBBottonStart);
    EXPECT_FALSE(UI().returnToGame);
    Click(UI().exitButtonDown);
    EXPECT_TRUE(AtMenu());
    EXPECT_FALSE(UI().returnToGame);
}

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
    EXPECT_EQ(audio.AudibleVoices("background"), 0);
    Click(UI().musicButton);
    EXPECT_EQ(UI().musicLabel->text, "Music: on");
    EXPECT_EQ(audio.AudibleVoices("background"), 1);
    Click(UI().soundsButton);
    EXPECT_EQ(UI().soundsLabel->text, "Sounds: off");
    EXPECT_TRUE(G().SManager->audioSources[Assets::Code::Clips::combine]->Mute());
    Click(UI().exitButtonLeft);
    EXPECT_TRUE(Near(UI().MainMenuButtonsPanel->GetObject().Position(), UI().MMBPStartPosition));
}

TEST_F(ScreensTest, AdsAreAskedForOnlyWhereAndWhenTheConfigurationSays) {
    struct Case {
        bool showAds;
        int asked;
    };
    for (Case c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.showAds);
        TearDown();
        SetUp();
        std::filesystem::create_directories(dataDir);
        std::string config = *E().GetResources().LoadText("Config/GameConfig");
        if (!c.showAds) {
            auto at = config.find("\"ShowAdvOnGameOver\"><entry chars=\"true\"");
            ASSERT_NE(at, std::string::npos);
            config.replace(config.find("true", at), 4, "false");
        }
        std::ofstream(dataDir / "GameConfig_1.0.xml") << config;
        Start(kCalmBoard);
        SetAdsReady(true);
        auto endAd = [&] {
            if (!vungle->played.empty()) vungle->Finish();
        };
        EndRound();
        Click(UI().resetGameOverBotton);
        endAd();
        EXPECT_EQ(AdsShown(), c.asked) << "restart from the game-over popup asks after the reset";
        EXPECT_FALSE(UI().getMoves->GetObject().ActiveSelf());
        int moves = L().moves;
        EXPECT_EQ(moves, L().GetConfig<int>("startMoves")) << "an ad ending with the offer hidden adds nothing";
        Click(UI().pauseBotton);
        Click(UI().resetGamePauseBotton);
        EXPECT_EQ(AdsShown(), c.asked) << "restart from the pause popup asks for none";
        L().Moves(L().GetConfig<int>("minMovesToOffer"));
        ASSERT_TRUE(UI().getMoves->GetObject().ActiveSelf());
        play->Frames(75);  // the offer glides in with the game
        Click(UI().getMoves);
        endAd();
        EXPECT_EQ(AdsShown(), 2 * c.asked);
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
    struct Case {
        const char* screen;
        std::function<void()> reach;
        bool quits, paused, gameOver;
        std::optional<bool> touchable;  // of the board, where it is in view
    };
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
            const engine::Vec3 camera = Camera().Position();
            platform.PressKey(key);
            play->Frames(1);
            EXPECT_EQ(E().GetInput().QuitRequested(), c.quits);
            play->Frames(30);
            EXPECT_EQ(UI().PausePopUp->ActiveSelf(), c.paused);
            EXPECT_EQ(UI().gameOverPopUp->ActiveSelf(), c.gameOver);
            EXPECT_TRUE(Near(Camera().Position(), camera)) << "no screen is left by the key";
            if (c.touchable) {
                EXPECT_EQ(TilesTakeTouches(), *c.touchable);
            }
            if (HasFailure()) return;
        }
    }
}

// A finger that changes its mind slides off the button before it lifts: that is no click. Back on the button
// before lifting, it is one.
TEST_F(ScreensTest, APressThatSlidesOffItsButtonIsNoClick) {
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
        if (auto* b = dynamic_cast<engine::Button*>(control)) b->onClick.Add([&] { ++clicks; });
        if (auto* b = dynamic_cast<engine::AnimatedButton*>(control)) b->onPress.Add([&] { ++clicks; });
        const engine::Vec3 on = control->GetObject().Position();
        const engine::Vec3 off = on + engine::Vec3{-0.45f, 0, 0};
        auto beside = engine::Physics::Raycast(S(), {{off.x, off.y, -100}, {0, 0, 1}});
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

        play->Down(on);
        play->Move(off);
        play->Move(on);
        play->Up();
        play->Frames(75);
        EXPECT_EQ(clicks, 1);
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
    play->Down(start);
    play->Move(start + engine::Vec3{0.04f, 0, 0});
    play->Move(start + engine::Vec3{0.04f + 1.2f * play->CellWorld(), 0, 0});
    play->Frames(10);
    platform.GoAway();
    play->Frames(1);
    EXPECT_TRUE(UI().PausePopUp->ActiveSelf()) << "paused at once, without the button's press";
    ASSERT_TRUE(play->Quiet());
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
    auto* box = o.GetComponent<engine::BoxCollider>();
    engine::Rect view = engine.MainCamera()->ViewRect();
    engine::Vec3 half = box->size * 0.5f;
    for (engine::Vec3 corner : {o.TransformPoint(box->center - half), o.TransformPoint(box->center + half)})
        if (!view.Contains({corner.x, corner.y}))
            return ::testing::AssertionFailure()
                   << o.name << " reaches (" << corner.x << ", " << corner.y << ") outside the view from (" << view.x
                   << ", " << view.y << ") of " << view.w << " x " << view.h;
    return ::testing::AssertionSuccess();
}

TEST_F(ScreensTest, AfterEveryResizeTheHudAndTheMenuStayInView) {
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
        for (const engine::Object* o :
             {&UI().pauseBotton->GetObject(), &G().tiles[0][0]->GetObject(), &G().tiles[4][4]->GetObject()})
            EXPECT_TRUE(InView(E(), *o)) << size.x << "x" << size.y;
    }
    // A resize in the middle of the slide into the game still ends with the game in view.
    UI().ExitButtonUp();
    play->Frames(90);
    UI().PlayBotton();
    play->Frames(40);
    platform.SetScreenSize({1170, 2532});
    play->Frames(3);
    EXPECT_TRUE(InView(E(), UI().pauseBotton->GetObject()));
    EXPECT_TRUE(TilesTakeTouches());
    ASSERT_TRUE(play->Drag(Directions::horizontal, 2, 1)) << "the board still takes drags";
}

TEST_F(ScreensTest, NarrowScreensKeepTheBoardBackgroundShapedByItsWidth) {
    for (auto [w, expected] :
         {std::pair{667.0f, engine::AspectMode::Free}, std::pair{666.0f, engine::AspectMode::BasedOnWidth}}) {
        TearDown();
        platform.SetScreenSize({w, 1000});
        SetUp();
        Build(kCalmBoard);
        EXPECT_EQ(UI().gameField->keepAspectRatio, expected) << w;
    }
    platform.SetScreenSize({540, 960});
}
