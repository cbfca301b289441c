// The check of what a player sees after a frame: each screen whose key widgets are off the view, untouchable or
// drawn over is reported by name; a screen a player can use passes.
#include <functional>

#include "Assets/Code/Banner.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"
#include "apps/haymaw/ScreenCheck.h"
#include "engine/ui/Physics.h"

using haymaw::ScreenUp;

// Drives the game to a screen with scripted presses or by moving its objects, then asks two
// questions of the state it is left in: which screen is up (`Up`) and what is wrong with it
// (`Fault`, empty when nothing is). The first test breaks one screen per table row and expects the
// matching report. The others walk through undamaged screens, where an empty fault is expected,
// even in the middle of a transition. Both questions read the live engine and game, so what they
// answer depends on how many frames have run since the last press.
class ScreenCheckTest : public GameTest {
protected:
    Assets::Code::UIManager& UI() { return *G().UI; }
    std::string Fault() { return haymaw::ScreenFault(E(), G()); }
    ScreenUp Up() { return haymaw::WhichScreen(E(), G()); }
    // A failed ASSERT here leaves only this helper: the test is marked failed, but the calling
    // test or lambda carries on with its next step.
    void Tap(const std::string& button) {
        ASSERT_TRUE(play->Press(button)) << button;
        play->Frames(90);  // the press animation and the glide that follows it
    }
    // The main menu of a launch, every entrance finished.
    void Menu() {
        Build();
        play->Frames(60);
    }
    void MoveBy(engine::Object* o, engine::Vec3 by) { o->SetPosition(o->Position() + by); }
    // The sideways distance from the start view to the leaderboard's. Added to a camera it turns
    // the view there; added to a widget it carries the widget into that view.
    float ToLeaderboard() { return UI().LeaderBoardPosition->Position().x - UI().StartCamerasPosition->Position().x; }
};

TEST_F(ScreenCheckTest, EveryHiddenCoveredOrUntouchableKeyWidgetIsReported) {
    // One row of the table: `reach` brings a fresh game into the state, then `screen` and `fault`
    // are compared with what the check says of it.
    struct Case {
        const char* name;
        std::function<void()> reach;
        ScreenUp screen;
        // Otherwise a part of the message, found anywhere in it, so a row may leave out the
        // widget's full path.
        const char* fault;  // empty: the screen passes
    };
    // The lambdas hold `this` and look objects up through `UI()` when they run. Pointers taken
    // while the table is built would belong to the game that the loop tears down before each row.
    const Case cases[] = {
        {"a quiet game", [this] { Start(kCalmBoard); }, ScreenUp::Game, ""},
        {"the main menu", [this] { Menu(); }, ScreenUp::Menu, ""},
        {"the pause popup",
         [this] {
             Start(kCalmBoard);
             Tap("TopScreenPosition/PauseButton");
         },
         ScreenUp::Paused, ""},
        {"the leaderboard",
         [this] {
             Menu();
             Tap("MainMenuButtonsPanel/LeaderboardButton");
         },
         ScreenUp::Leaderboard, ""},
        {"the pause button pushed past the right edge",
         [this] {
             Start(kCalmBoard);
             MoveBy(UI().TopScreenPosition, {0.3f, 0, 0});
         },
         ScreenUp::Game, "TopScreenPosition/PauseButton lies outside the view"},
        {"a pause button whose collider is off",
         [this] {
             Start(kCalmBoard);
             UI().pauseBotton->GetComponent<engine::BoxCollider>()->SetEnabled(false);
         },
         ScreenUp::Game, "PauseButton takes no touch at its middle"},
        {"crops that take no touch on a board that waits for a drag",
         [this] {
             Start(kCalmBoard);
             UI().ChangeFieldActivity(false);
         },
         ScreenUp::Game, "takes no touch at its middle"},
        {"an instruction come to rest over the pause button",
         [this] {
             Start(kCalmBoard);
             UI().TutorialFirstPopUp->SetActive(true);
             // Only x and y are taken from the button. The popup keeps its own z, so its depth is
             // the one the game gave it.
             engine::Vec3 at = UI().pauseBotton->GetObject().Position();
             UI().TutorialFirstPopUp->SetPosition({at.x - 0.2f, at.y, UI().TutorialFirstPopUp->Position().z});
         },
         ScreenUp::Game, "PauseButton takes no touch at its middle: it reaches TutorialFirstPopUp"},
        {"the banner over the pause popup's Resume",
         [this] {
             Start(kCalmBoard);
             Tap("TopScreenPosition/PauseButton");
             // Shown as it is at the height of its showing.
             UI().banner->Hide();
             UI().banner->Face->SetActive(true);
             engine::Object& banner = UI().banner->GetObject();
             engine::Vec3 resume = UI().resumeBotton->GetObject().Position();
             banner.SetPosition({resume.x, resume.y, banner.Position().z});
         },
         ScreenUp::Paused, "PausePopUp/ResumeButton is drawn over by Banner/Face"},
        {"the first lesson's instruction under the second's",
         [this] {
             Start(kCalmBoard);
             // Both popups get the same x and y, so they overlap wholly and only their own depths,
             // left alone, tell them apart.
             for (engine::Object* o : {UI().TutorialFirstPopUp, UI().TutorialSecondPopUp}) {
                 o->SetActive(true);
                 o->SetPosition({0, G().Container->WorldCorners()[1].y + 0.3f, o->Position().z});
             }
         },
         ScreenUp::Game, "TutorialFirstPopUp is drawn over by TutorialSecondPopUp"},
        {"the cameras left at the leaderboard's side after Pause, Leaderboard, Back",
         [this] {
             Start(kCalmBoard);
             Tap("TopScreenPosition/PauseButton");
             Tap("PausePopUp/LeaderboardButton");
             Tap("LeaderBoard/BackButton");
             // Where the game leaves them (a sound game puts them back over the board): empty sky.
             engine::Object* camera = UI().Cameras.front();
             camera->SetPosition({UI().LeaderBoardPosition->Position().x, camera->Position().y, camera->Position().z});
         },
         ScreenUp::Game, "BoardSpace/Field (the board) lies outside the view"},
        {"a pause popup opened out of view",
         [this] {
             Start(kCalmBoard);
             // The camera moves first and the popup is opened by a direct call, with no frame run
             // in between or before the check.
             MoveBy(UI().Cameras.front(), {ToLeaderboard(), 0, 0});
             UI().PauseBotton();
         },
         ScreenUp::Paused, "PausePopUp lies outside the view"},
        {"the menu's buttons live inside the leaderboard's view",
         [this] {
             Menu();
             Tap("MainMenuButtonsPanel/LeaderboardButton");
             // A little higher than the menu stands, clear of the leaderboard's Back.
             MoveBy(&UI().MainMenuButtonsPanel->GetObject(), {ToLeaderboard(), 0.25f, 0});
             // The panel is moved only after Tap's 90 frames have brought the leaderboard up. The
             // button is then switched on, so that it can take touches there while the leaderboard
             // is still the screen expected.
             UI().playBotton->SetEnabled(true);
         },
         ScreenUp::Leaderboard, "(of another screen) takes touches in this view"},
        {"the menu shown without its buttons",
         [this] {
             Menu();
             UI().MainMenuButtonsPanel->GetObject().SetPosition(UI().MMBPGamePosition);
         },
         ScreenUp::Menu, "MainMenuButtonsPanel/PlayButton lies outside the view"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once and will run TearDown after the body. Tearing
        // down first therefore keeps the calls paired, with one game alive at a time.
        TearDown();
        SetUp();
        c.reach();
        // No frame runs between `reach` and these checks, so the hand-made state is judged before
        // the game can update it. Comparing names makes a failure print the screens in words.
        EXPECT_STREQ(haymaw::ScreenName(Up()), haymaw::ScreenName(c.screen));
        const std::string fault = Fault();
        // The first character of an empty string is its terminating zero, so a row with "" takes
        // the else branch and demands no fault at all.
        if (*c.fault)
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
        else
            EXPECT_EQ(fault, "");
    }
}

TEST_F(ScreenCheckTest, NothingIsJudgedWhileTheScreenChanges) {
    Menu();
    // Pressed directly, since `Tap` would run 90 frames and the glide would be over before the
    // check at frame 10.
    ASSERT_TRUE(play->Press("MainMenuButtonsPanel/PlayButton"));
    play->Frames(10);
    EXPECT_EQ(Up(), ScreenUp::Passing) << "the cameras glide to the game";
    EXPECT_EQ(Fault(), "");
    play->Frames(90);
    EXPECT_EQ(Up(), ScreenUp::Game);
    EXPECT_EQ(Fault(), "");
}

TEST_F(ScreenCheckTest, EveryScreenAtRestPassesAtEveryAspect) {
    // Width over height goes from 0.75 (768x1024) through about 0.56 and 0.46 down to 0.45
    // (540x1200).
    for (engine::Vec2 size :
         {engine::Vec2{768, 1024}, engine::Vec2{540, 960}, engine::Vec2{1170, 2532}, engine::Vec2{540, 1200}}) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        TearDown();
        SetUp();
        Menu();
        // The size changes after the menu is up, so the layout has to follow a change and not just
        // start out right.
        platform.SetScreenSize(size);
        play->Frames(3);  // laid out again for the new screen
        EXPECT_EQ(Up(), ScreenUp::Menu);
        EXPECT_EQ(Fault(), "");
        Tap("MainMenuButtonsPanel/SettingsButton");
        EXPECT_EQ(Up(), ScreenUp::Settings);
        EXPECT_EQ(Fault(), "");
        // The walk is one session: each Back returns to the menu, whose buttons the next Tap
        // needs.
        Tap("MainMenuButtonsPanel/BackButton");
        Tap("MainMenuButtonsPanel/LeaderboardButton");
        EXPECT_EQ(Up(), ScreenUp::Leaderboard);
        EXPECT_EQ(Fault(), "");
        Tap("LeaderBoard/BackButton");
        Tap("MainMenuButtonsPanel/PlayButton");
        ASSERT_TRUE(play->Quiet());
        EXPECT_EQ(Up(), ScreenUp::Game);
        EXPECT_EQ(Fault(), "");
        Tap("TopScreenPosition/PauseButton");
        EXPECT_EQ(Up(), ScreenUp::Paused);
        EXPECT_EQ(Fault(), "");
    }
}

TEST_F(ScreenCheckTest, ARoundThatEndsUnderThePausePopupStaysBehindWhenThePlayerLeavesForTheMenu) {
    Start(kCalmBoard);
    // Leaves one move, so that the single drag below ends the round.
    L().Moves(1);
    // The last move, then a pause before the board has settled; the round ends behind the pause popup and the
    // player leaves for the menu just before its game-over popup is due.
    play->Down(At(2, 1));
    play->Move(At(2, 1) + engine::Vec3{0.04f, 0, 0});
    play->Move(At(3, 1) + engine::Vec3{0.04f, 0, 0});
    play->Frames(4);
    play->Up();
    // Called with no frame after the release, so the pause comes while the drag's outcome is still
    // to be played out.
    UI().PauseBotton();
    // At most 600 frames: a round that never ends fails the assertion below instead of hanging the
    // test.
    for (int i = 0; i < 600 && !play->RoundOver(); ++i) play->Frames(1);
    ASSERT_TRUE(play->RoundOver());
    play->Frames(25);
    // Guards the timing: if the popup were already up after these 25 frames, the test would stop
    // here rather than go on without the case it is meant to cover.
    ASSERT_FALSE(UI().gameOverPopUp->ActiveSelf());
    ASSERT_TRUE(play->Press("PausePopUp/MenuButton"));
    play->Frames(90);
    EXPECT_EQ(Up(), ScreenUp::Menu);
    // The 90 frames since the press give the pending popup time to appear, so its absence here
    // shows that leaving for the menu held it back.
    EXPECT_FALSE(UI().gameOverPopUp->ActiveSelf());
    EXPECT_EQ(Fault(), "");
    // Play starts a new round.
    Tap("MainMenuButtonsPanel/PlayButton");
    ASSERT_TRUE(play->Quiet());
    EXPECT_FALSE(play->RoundOver());
    EXPECT_EQ(Up(), ScreenUp::Game);
    EXPECT_EQ(Fault(), "");
}
