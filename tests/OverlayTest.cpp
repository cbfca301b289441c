// What covers the game takes the touches, a hidden button raises nothing, and a key never ends a drag.
#include "Assets/Code/AdvPlugManager.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"
#include "engine/ui/Physics.h"
#include "engine/ui/UI.h"
#include "services/SimulatedAds.h"

using Assets::Code::UIManager;

namespace {
bool Within(const engine::Object& o, const engine::Object* root) {
    for (const engine::Object* p = &o; p; p = p->Parent())
        if (p == root) return true;
    return false;
}
}  // namespace

class OverlayTest : public GameTest {
protected:
    UIManager& UI() { return *G().UI; }
    engine::Object& Camera() { return *UI().Cameras.front(); }
    void Click(engine::Clickable* control) {
        play->Down(control->GetObject().Position());
        play->Up();
        play->Frames(75);
    }
    bool InView(engine::Vec3 p) {
        engine::Rect view = E().MainCamera()->ViewRect();
        return p.x > view.x && p.x < view.x + view.w && p.y > view.y && p.y < view.y + view.h;
    }
    // Everything a touch could change, screens and round alike.
    struct Look {
        bool paused, over;
        engine::Vec3 camera, panel, top;
        int moves, score;
        BoardRows board;
        size_t ads;
        int presses;
        bool operator==(const Look&) const = default;
    };
    Look Now() {
        return {UI().PausePopUp->ActiveSelf(),
                UI().gameOverPopUp->ActiveSelf(),
                Camera().Position(),
                UI().MainMenuButtonsPanel->GetObject().Position(),
                UI().TopScreenPosition->Position(),
                L().moves,
                L().score,
                play->Board(),
                vungle->played.size() + static_cast<size_t>(unityAds->shown),
                presses};
    }
    // Counts every press any control of the scene takes from now on.
    void CountPresses() {
        for (auto* c : S().FindObjectsOfType<engine::Clickable>(true)) {
            if (auto* b = dynamic_cast<engine::Button*>(c)) b->onClick.Add([this] { ++presses; });
            if (auto* b = dynamic_cast<engine::AnimatedButton*>(c)) b->onPress.Add([this] { ++presses; });
        }
    }
    int presses = 0;
    // A simulated video of `seconds` on screen, from whichever network the rotation draws.
    std::shared_ptr<services::SimulatedAdScreen> ShowSimulatedVideo(double seconds) {
        auto screen = std::make_shared<services::SimulatedAdScreen>(E(), nullptr);
        screen->lengthSeconds = seconds;
        auto* provider = services::ServiceProvider::Find(S());
        provider->vungle = std::make_shared<services::SimulatedVungle>(screen);
        provider->unityAds = std::make_shared<services::SimulatedUnityAds>(screen);
        G().AdvlManager->StartManager();  // takes the networks up
        screen->readyAt = 0;
        G().AdvlManager->PlayAd();
        return screen;
    }
    // A control of the cover itself lies there: the cover rightly takes that press.
    bool OwnControlAt(engine::Vec3 p, const engine::Object* overlay) {
        auto hit = engine::Physics::Raycast(S(), {{p.x, p.y, -100}, {0, 0, 1}});
        return hit && hit->object->GetComponent<engine::Clickable>() && Within(*hit->object, overlay);
    }
    // Presses every tile (and pulls it a cell) and every control in view that is not part of `overlay`; none
    // may react. Returns how many targets were tried.
    int PressEverythingUnder(const engine::Object* overlay) {
        int tried = 0;
        const Look before = Now();
        for (auto& column : G().tiles) {
            for (GameTile* t : column) {
                engine::Vec3 p = t->GetObject().Position();
                if (!t->GetObject().ActiveInHierarchy() || !InView(p) || OwnControlAt(p, overlay)) continue;
                ++tried;
                play->Down(p);
                play->Move(p + engine::Vec3{0.04f, 0, 0});
                play->Move(p + engine::Vec3{0.04f + play->CellWorld(), 0, 0});
                play->Frames(3);
                play->Up();
                play->Frames(2);
                EXPECT_TRUE(Now() == before) << "tile " << t->X() << "," << t->Y();
            }
        }
        for (auto* c : S().FindObjectsOfType<engine::Clickable>()) {
            engine::Vec3 p = c->GetObject().Position();
            if (Within(c->GetObject(), overlay) || !InView(p) || OwnControlAt(p, overlay)) continue;
            ++tried;
            play->Down(p);
            play->Up();
            play->Frames(20);
            EXPECT_TRUE(Now() == before) << c->GetObject().name;
        }
        return tried;
    }
};

// Every screen that covers the game, at the narrowest and the widest aspect, against everything that lies in
// view under it: the tiles, the buttons, the pause button and the offer of moves.
TEST_F(OverlayTest, WhatCoversTheGameTakesEveryTouch) {
    struct Cover {
        const char* name;
        std::function<const engine::Object*()> open;
    };
    const Cover covers[] = {
        {"pause",
         [&] {
             Click(UI().pauseBotton);
             return UI().PausePopUp;
         }},
        {"game over",
         [&] {
             L().Moves(1);
             EXPECT_TRUE(play->Drag(Directions::horizontal, 1, 1));
             play->Frames(31);
             return UI().gameOverPopUp;
         }},
        {"leaderboard from pause",
         [&] {
             Click(UI().pauseBotton);
             Click(UI().lBBottonPause);
             return S().FindObject("LeaderBoard");
         }},
        {"leaderboard from the menu",
         [&] {
             Click(UI().pauseBotton);
             Click(UI().exitButtonUp);
             Click(UI().lBBottonStart);
             return S().FindObject("LeaderBoard");
         }},
        {"settings",
         [&] {
             Click(UI().pauseBotton);
             Click(UI().exitButtonUp);
             Click(UI().settingButton);
             return &UI().MainMenuButtonsPanel->GetObject();
         }},
        {"video ad",
         [&] {
             EXPECT_TRUE(ShowSimulatedVideo(600)->Showing());
             play->Frames(2);
             return S().FindObject("SimulatedAd");
         }},
    };
    for (engine::Vec2 size : {engine::Vec2{540, 720}, engine::Vec2{432, 960}}) {
        for (const Cover& cover : covers) {
            SCOPED_TRACE(std::string(cover.name) + " at aspect " + std::to_string(size.x / size.y));
            TearDown();
            platform.SetScreenSize(size);
            SetUp();
            Start(kCalmBoard);
            // The offer of moves is in view under the covers of the game screen.
            SetAdsReady(true);
            L().Moves(L().GetConfig<int>("minMovesToOffer"));
            play->Frames(75);
            SetAdsReady(false);
            const engine::Object* overlay = cover.open();
            ASSERT_NE(overlay, nullptr);
            CountPresses();
            int tried = PressEverythingUnder(overlay);
            if (std::string(cover.name) == "pause" || std::string(cover.name) == "video ad") {
                EXPECT_GE(tried, 20 + 2) << "the board, the pause button and the offer were under it";
            }
            if (HasFailure()) break;
        }
    }
    platform.SetScreenSize({540, 960});
}

TEST_F(OverlayTest, TheLeaderboardNeverShowsTheSettings) {
    for (engine::Vec2 size : {engine::Vec2{540, 720}, engine::Vec2{540, 960}, engine::Vec2{432, 960}}) {
        SCOPED_TRACE(size.x / size.y);
        TearDown();
        platform.SetScreenSize(size);
        SetUp();
        Start(kCalmBoard);
        const engine::Object* settings[] = {&UI().helpButton->GetObject(), &UI().musicButton->GetObject(),
                                            &UI().soundsButton->GetObject(), &UI().exitButtonLeft->GetObject(),
                                            &UI().fbLoginSettingsButton->GetObject()};
        // All the way from the pause screen; from the main menu (there the panel may still be sliding towards
        // the settings, which the menu's own view shows) once the view has arrived.
        auto watch = [&](int from) {
            for (int f = 0; f < 90; ++f) {
                play->Frames(1);
                if (f < from) continue;
                for (const engine::Object* o : settings)
                    EXPECT_FALSE(InView(o->Position())) << o->name << " frame " << f;
            }
        };
        Click(UI().pauseBotton);
        play->Down(UI().lBBottonPause->GetObject().Position());
        play->Up();
        watch(0);
        Click(UI().exitButtonDown);
        Click(UI().pauseBotton);
        Click(UI().exitButtonUp);
        UI().SettingButton();
        play->Frames(10);
        UI().lBBottonStart->OnClick();
        watch(60);
    }
    platform.SetScreenSize({540, 960});
}

// A press that finishes after its button went away: the screen it belonged to is gone, so nothing opens.
TEST_F(OverlayTest, AButtonHiddenDuringItsPressRaisesNothing) {
    struct Case {
        const char* name;
        std::function<void()> before;  // up to the moment of the press
        engine::AnimatedButton* UIManager::*button;
        std::function<void()> during;  // what hides the button while it plays
        std::function<void()> expect;
    };
    const Case cases[] = {
        {"pause as the round ends",
         [&] {
             L().Moves(1);
             ASSERT_TRUE(play->Drag(Directions::horizontal, 1, 1));
             play->Frames(25);
         },
         &UIManager::pauseBotton, [&] { play->Frames(10); },
         [&] {
             EXPECT_TRUE(UI().gameOverPopUp->ActiveSelf());
             EXPECT_FALSE(UI().PausePopUp->ActiveSelf()) << "two popups at once";
         }},
        {"restart just after the key left the pause screen",
         [&] {
             Click(UI().pauseBotton);
             platform.PressKey(engine::Key::Escape);
             play->Frames(2);
         },
         &UIManager::resetGamePauseBotton, [&] { play->Frames(12); },
         [&] {
             EXPECT_FALSE(UI().PausePopUp->ActiveSelf());
             EXPECT_NE(L().moves, L().GetConfig<int>("startMoves")) << "the round was thrown away";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Start(kCalmBoard);
        ASSERT_TRUE(play->Drag(Directions::horizontal, 2, 1));
        c.before();
        engine::AnimatedButton* button = UI().*c.button;
        ASSERT_TRUE(button->GetObject().ActiveInHierarchy());
        play->Down(button->GetObject().Position());
        play->Up();
        ASSERT_TRUE(button->Animating());
        c.during();
        play->Frames(30);
        c.expect();
    }
}

// The key is ignored while a line is held; the drag ends only when the finger lifts, and pays then.
TEST_F(OverlayTest, EscapeDuringADragWaitsForTheRelease) {
    Start(kCalmBoard);
    const int moves = L().moves;
    engine::Vec3 start = At(2, 1);
    play->Down(start);
    play->Move(start + engine::Vec3{0.04f, 0, 0});
    play->Move(start + engine::Vec3{0.04f + play->CellWorld(), 0, 0});
    play->Frames(3);
    platform.PressKey(engine::Key::Escape);
    play->Frames(20);
    EXPECT_FALSE(UI().PausePopUp->ActiveSelf());
    EXPECT_EQ(L().moves, moves) << "nothing is charged while the finger is down";
    play->Up();
    ASSERT_TRUE(play->Quiet());
    EXPECT_EQ(L().moves, moves - 1);
    platform.PressKey(engine::Key::Escape);
    play->Frames(20);
    EXPECT_TRUE(UI().PausePopUp->ActiveSelf()) << "after the release the key pauses";
}

// While the simulated video plays, keys and touches belong to it; a finger put down on it stays its own after
// it has gone.
// A resting mouse grows the face of the button under it, and only while it rests there: leaving the window, a
// touch or a press ends it, and a cover (a popup's veil, a video) hides the buttons under it from the mouse too.
TEST_F(OverlayTest, ARestingMouseShowsTheButtonUnderItAndNothingUnderACover) {
    Start(kCalmBoard);
    engine::AnimatedButton* pause = UI().pauseBotton;
    auto* face = pause->GetComponent<engine::SpriteRenderer>();
    const engine::Vec2 size = face->size;
    std::vector<engine::Vec3> children;
    for (const engine::Object* c : pause->GetObject().Children()) children.push_back(c->LocalPosition());
    const engine::Vec2 on = E().MainCamera()->WorldToScreenPoint(pause->GetObject().Position());
    auto hoverLook = [&] { return pause->Hovered() && face->size.x > size.x && face->size.y > size.y; };
    auto plainLook = [&] { return !pause->Hovered() && face->size == size; };

    struct Ending {
        const char* name;
        std::function<void()> end;
    };
    const Ending endings[] = {
        {"the mouse leaves the window", [&] { platform.Hover(std::nullopt); }},
        {"a touch on the board",
         [&] {
             play->Down(At(2, 2));
             play->Up();
         }},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        platform.Hover(on);
        play->Frames(1);
        EXPECT_TRUE(hoverLook());
        e.end();
        play->Frames(2);
        EXPECT_TRUE(plainLook());
    }

    // A click with the mouse: the press look takes the plain face, and the hover is back once it is let go.
    platform.Hover(on);
    play->Frames(1);
    play->Down(pause->GetObject().Position());
    EXPECT_TRUE(pause->Pressed());
    EXPECT_TRUE(plainLook());
    play->Up();
    platform.Hover(on);
    play->Frames(1);
    EXPECT_FALSE(pause->Pressed());
    EXPECT_TRUE(hoverLook()) << "the mouse rests on it while its press plays";
    play->Frames(30);
    ASSERT_TRUE(UI().PausePopUp->ActiveSelf());
    EXPECT_FALSE(pause->Hovered()) << "the pause popup's veil lies over it";
    EXPECT_EQ(face->size, size);
    size_t i = 0;
    for (const engine::Object* c : pause->GetObject().Children())
        EXPECT_LT(engine::Vec3::Distance(c->LocalPosition(), children[i++]), 1e-5f) << "the icon sank and rose alike";

    play->Frames(60);
    EXPECT_FALSE(pause->Hovered());
    Click(UI().resumeBotton);
    platform.Hover(on);
    play->Frames(1);
    EXPECT_TRUE(hoverLook()) << "in view again once the popup is gone";

    auto video = ShowSimulatedVideo(600);
    ASSERT_TRUE(video->Showing());
    play->Frames(2);
    EXPECT_TRUE(plainLook()) << "the video covers the game";
}

TEST_F(OverlayTest, NothingOfTheGameReactsWhileAVideoPlays) {
    Start(kCalmBoard);
    auto screen = ShowSimulatedVideo(1);
    ASSERT_TRUE(screen->Showing());
    platform.PressKey(engine::Key::Escape);
    play->Frames(20);
    EXPECT_FALSE(UI().PausePopUp->ActiveSelf()) << "the key went to the video";
    const BoardRows board = play->Board();
    engine::Vec3 p = At(2, 2);
    play->Down(p);
    play->Move(p + engine::Vec3{0.04f, 0, 0});
    play->Frames(100);  // the video counts wall time: a second and a half here
    ASSERT_FALSE(screen->Showing());
    play->Move(p + engine::Vec3{0.04f + play->CellWorld(), 0, 0});
    play->Frames(5);
    play->Up();
    play->Frames(5);
    EXPECT_EQ(play->Board(), board) << "the finger that went down on the video moved no line";
    ASSERT_TRUE(play->Drag(Directions::horizontal, 2, 1));
    EXPECT_NE(play->Board(), board) << "the next touch is the game's again";
}

// An instruction of the tutorial rests over the offer of moves: a press there is the instruction's (it leaves)
// and not the offer's.
TEST_F(OverlayTest, AnInstructionTakesThePressesOnIt) {
    haymaw::BuildGameScene(E());
    UseFakeServices();
    play = std::make_unique<haymaw::Playback>(E(), platform);
    play->Attach(true);
    ASSERT_TRUE(play->EnterGame());
    SetAdsReady(true);
    L().Moves(L().GetConfig<int>("minMovesToOffer"));
    ASSERT_TRUE(UI().getMoves->GetObject().ActiveSelf());
    play->Frames(95);  // the instruction has arrived
    engine::Object* popup = UI().TutorialFirstPopUp;
    const engine::Vec3 offer = UI().getMoves->GetObject().Position();
    auto hit = engine::Physics::Raycast(S(), {{offer.x, offer.y, -100}, {0, 0, 1}});
    ASSERT_TRUE(hit && Within(*hit->object, popup)) << "the instruction lies over the offer";
    CountPresses();
    const float restingY = popup->Position().y;
    play->Down(offer);
    play->Up();
    play->Frames(30);
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(AdsShown(), 0);
    EXPECT_GT(popup->Position().y, restingY) << "the instruction leaves";
}

// A drag held when the video comes is held through it (frozen where it was) and goes on after it: the video
// neither ends it nor lets it move the line meanwhile.
TEST_F(OverlayTest, ADragHeldWhenAVideoComesGoesOnAfterIt) {
    Start(kCalmBoard);
    const BoardRows board = play->Board();
    const int moves = L().moves;
    const engine::Vec3 p = At(2, 2);
    const float cell = play->CellWorld();
    play->Down(p);
    for (int i = 1; i <= 4; ++i) play->Move(p + engine::Vec3{cell * 0.1f * static_cast<float>(i), 0, 0});
    ASSERT_EQ(G().direction, Directions::horizontal);
    const engine::Vec3 held = Tile(2, 2)->GetObject().Position();
    ASSERT_GT(held.x, p.x + cell * 0.2f) << "the line follows the finger";

    auto screen = ShowSimulatedVideo(1);
    ASSERT_TRUE(screen->Showing());
    int frames = 0;
    for (; screen->Showing() && frames < 600; ++frames) {
        if (frames == 10) play->Move(p + engine::Vec3{cell * 0.45f, 0, 0});  // the finger moves on the video
        play->Frames(1);
        ASSERT_EQ(G().direction, Directions::horizontal) << "frame " << frames << " of the video: the drag goes on";
        ASSERT_LT(engine::Vec3::Distance(Tile(2, 2)->GetObject().Position(), held), 1e-4f)
            << "frame " << frames << ": the line stays where the video found it";
    }
    ASSERT_FALSE(screen->Showing());
    EXPECT_EQ(play->Board(), board);
    for (int i = 5; i <= 10; ++i) play->Move(p + engine::Vec3{cell * 0.1f * static_cast<float>(i), 0, 0});
    play->Frames(5);
    play->Up();
    play->Frames(60);
    EXPECT_NE(play->Board(), board) << "the drag moved its line a cell once the video was gone";
    EXPECT_EQ(L().moves, moves - 1);
}

// A finger put down on the video is never the game's, however the video ends: lifted there, or still down after.
TEST(InputCoverTest, AHoldThatBeganUnderTheCoverIsNeverSeen) {
    struct Case {
        const char* name;
        std::function<void(engine::Input&)> underCover;  // fed while covered, after the hold (if any) began
        bool heldBefore;
        bool heldAfter;  // the game sees the pointer held once the cover has gone
    };
    const engine::Vec2 a{100, 100}, b{300, 500};
    const Case cases[] = {
        {"a finger put down on the cover", [&](engine::Input& in) { in.PointerDown(b); }, false, false},
        {"a drag held through the cover", [&](engine::Input& in) { in.PointerMove(b); }, true, true},
        {"a drag lifted and put down again on the cover",
         [&](engine::Input& in) {
             in.PointerUp(a);
             in.BeginFrame();
             in.PointerDown(b);
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Input in;
        if (c.heldBefore) in.PointerDown(a);
        in.BeginFrame();
        in.SetCovered(true);
        c.underCover(in);
        EXPECT_EQ(in.PointerHeld(), c.heldBefore) << "under the cover the game sees the pointer as it was";
        EXPECT_FALSE(in.PointerPressed());
        EXPECT_EQ(in.PointerPosition(), c.heldBefore ? a : engine::Vec2{}) << "frozen where the cover found it";
        in.BeginFrame();
        in.SetCovered(false);
        EXPECT_EQ(in.PointerHeld(), c.heldAfter);
        EXPECT_FALSE(in.PointerPressed());
        in.BeginFrame();
        in.PointerMove(a);
        EXPECT_EQ(in.PointerHeld(), c.heldAfter) << "a move changes nothing";
        in.BeginFrame();
        in.PointerUp(a);
        EXPECT_EQ(in.PointerReleased(), c.heldAfter) << "only a hold the game saw ends in a release";
        EXPECT_FALSE(in.PointerHeld());
        in.BeginFrame();
        in.PointerDown(b);
        EXPECT_TRUE(in.PointerPressed() && in.PointerHeld()) << "the next touch is the game's";
    }
}
