#pragma once
// Every element of the game's user interface: the HUD, the buttons, the sliding menu panel, the popups and the
// cameras that glide between the screens of the one scene. The button handlers compose these pieces.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Particles.h"
#include "engine/render/Rendering.h"
#include "engine/ui/UI.h"
#include "engine/ui/Widget.h"

namespace Assets::Code {

class AdvPlugManager;
class Banner;
class MovesBadge;
class FacebookManager;
class FlurryManager;
class GameManager;
class LevelsManager;
class LocalizedStrings;

class UIManager : public engine::Component {
public:
    // The screens the cameras glide between. The pause and game-over popups stand over the game screen.
    enum class Screen { Menu, Settings, Leaderboard, Game };
    // Where each moving part of the interface rests while a screen is up, by the layout of this frame.
    struct RestPlaces {
        engine::Vec3 camera, menuPanel, topBar, movesOffer;
    };

    engine::TextRenderer* scoreLabel = nullptr;
    engine::TextRenderer* levelLabel = nullptr;
    engine::TextRenderer* finishScoreLabel = nullptr;
    engine::TextRenderer* finishBestScoreLabel = nullptr;
    engine::TextRenderer* movesLabel = nullptr;
    engine::TextRenderer* musicLabel = nullptr;
    engine::TextRenderer* soundsLabel = nullptr;
    engine::TextRenderer* fbLoginLabel = nullptr;
    engine::TextRenderer* BundleVersion = nullptr;
    engine::TextRenderer* AddedMoves = nullptr;
    engine::SpriteRenderer* scoreFilledBar = nullptr;
    engine::SpriteRenderer* fbLoginToggle = nullptr;
    engine::Widget* gameField = nullptr;
    engine::TextRenderer* debug = nullptr;
    engine::Button *fbLoginSettingsButton = nullptr, *fbLoginMainButton = nullptr, *soundsButton = nullptr,
                   *musicButton = nullptr, *exitButtonLeft = nullptr, *exitButtonDown = nullptr,
                   *exitButtonUp = nullptr;
    engine::AnimatedButton* exitButtonUpGameOver = nullptr;
    engine::Button *lBBottonStart = nullptr, *settingButton = nullptr, *playBotton = nullptr, *worldLBButton = nullptr,
                   *friendsLBButton = nullptr, *inviteFriendsButton = nullptr, *shareScoreButton = nullptr,
                   *helpButton = nullptr;
    engine::AnimatedButton *getMoves = nullptr, *resumeBotton = nullptr, *resetGamePauseBotton = nullptr,
                           *resetGameOverBotton = nullptr, *lBBottonPause = nullptr, *pauseBotton = nullptr;
    engine::Object* gameOverPopUp = nullptr;
    engine::Object* scorePanel = nullptr;
    engine::Widget* MainMenuButtonsPanel = nullptr;
    engine::Object* PausePopUp = nullptr;
    std::vector<engine::Object*> Cameras;
    engine::Object* StartCamerasPosition = nullptr;
    engine::Object* LeaderBoardPosition = nullptr;
    engine::Object* TopScreenPosition = nullptr;
    engine::Object* MovePanel = nullptr;
    GameManager* GManager = nullptr;
    FlurryManager* flurryManager = nullptr;
    AdvPlugManager* advPlugManager = nullptr;
    LevelsManager* LManager = nullptr;
    LocalizedStrings* localizedStrings = nullptr;
    std::shared_ptr<engine::Material> AtlasElements;
    engine::Object* leaderBoardItem = nullptr;
    engine::Object* TutorialFirstPopUp = nullptr;
    engine::Object* TutorialSecondPopUp = nullptr;
    engine::Object* ArrowPopUp = nullptr;
    engine::Vec3 MMBPStartPosition, MMBPGamePosition, MMBPSettingPosition;
    float gameCamerasPositionY = 0;
    bool isMusicOff = false;
    bool isSoundsOff = false;
    static constexpr float speedCamera = 1.0f;     // seconds of a glide between screens
    static constexpr float kSettingsSlide = 0.5f;  // seconds of the menu panel's slide to and from the settings
    static constexpr float minAspect = 0.667f;
    engine::Vec3 pauseButtonGamePos;
    engine::Vec3 MovesButtonStartPos, MovesButtonGamePos;
    const engine::Vec3 pauseButtonStartPos{300, 0, 0};
    bool returnToGame = false;
    FacebookManager* facebookManager = nullptr;
    // Words to the player over the game: a finished level, a round out of moves; and the game-over popup's
    // note of a new best score.
    Banner* banner = nullptr;
    engine::Object* newBestLabel = nullptr;
    engine::TextRenderer* levelReachedLabel = nullptr;  // scene: the game-over popup's level of the round
    engine::ParticleEmitter* levelUpBurst = nullptr;    // scene: thrown out around the level-up banner
    MovesBadge* movesBadge = nullptr;                   // scene
    // The controls of each screen (scene): they take touches only while their screen is up, so that a control
    // still in sight on its way out can never start a second change of screen.
    std::vector<engine::Clickable*> menuControls, settingsControls, leaderBoardControls, gameControls;

    // The screen that is up: the one the last change of screen went to, from the moment it was asked for.
    Screen ScreenUp() const { return screen_; }
    RestPlaces RestOf(Screen screen) const;
    // Nothing of the interface is on its way anywhere.
    bool Settled() const;

    // HUD.
    void Moves(int value);
    // Shows the moves left at once, without counting up to them (a round given back as it was).
    void ShowMovesNow(int value);
    void ScoreLabel(int value);
    void ShowGameOverPopUp();
    void AddDebugString(const std::string& text);
    // After a change of language: the texts this manager writes itself, in the new language.
    void ShowTexts();

    // Button handlers.
    // With `after`, the game waits that long for the settings to slide away first.
    void PlayBotton(float after = 0);
    void ResetGameOverBotton();
    void PlayAdv();
    void ExitButtonUpGameOver();
    void ExitButtonUp();
    void PauseBotton();
    void ResumeBotton();
    void ResetGamePauseBotton();
    void LBBottonStart();
    void LBBottonPause();
    void ExitButtonDown();
    void ExitButtonLeft();
    void SettingButton();
    void MusicButton();
    void SoundsButton();
    void StartTutorialButton();
    void LogOutCallBack();
    void LogInCallBack();

    void ChangeFieldActivity(bool isActive);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    // Every change of screen: each part leaves wherever it is (at rest or on its way to another screen) for its
    // rest place on `screen`, and only that screen's controls take touches from now on. With `after`, the parts
    // wait that long while the menu panel first slides back to the menu's column.
    void GoTo(Screen screen, float seconds, float after = 0);
    void Glide(engine::Object& obj, engine::Vec3 to, float seconds, float after);
    void TakeTouchesFor(Screen screen);
    bool RoundFinished() const;
    std::string getBundleVersion() const;
    engine::Routine InitializePoUpsDeley();
    engine::Routine ChangeAnchorExecute(engine::Object* convertible);
    engine::Routine MakeOpaque(std::shared_ptr<engine::Material> atlasElements);
    // The places the screens slide between, in world units, for the screen size of this frame.
    void LayOut();
    // After the screen changed size (a resized window, a rotated phone, a browser's bars): lays out again
    // and puts everything in the place it had, at the end of the frame, once every widget has followed.
    engine::Routine FollowScreen();
    // A switch's icon shows its state: `image`, or `image` + "_off".
    void ShowSwitchIcon(engine::Button& button, bool off, const std::string& image);
    // The tutorial's instructions never share the screen with the pause or game-over popup.
    void InstructionsGiveWay();

    // The score on the plaque counts up to the score made, over kScoreCountUp seconds from `countFrom_`; a score
    // that goes down (a new round) shows at once.
    static constexpr double kScoreCountUp = 0.4;
    void ShowScoreCount();
    // A level finished: the banner, its burst and its sound.
    void LevelUp();

public:
    // Shows the score made at once, without counting up to it (a round given back as it was).
    void ShowScoreNow() {
        countFrom_ = targetScore_;
        ShowScoreCount();
    }

private:
    int shownScore_ = 0, targetScore_ = 0, countFrom_ = 0;
    int64_t countStart_ = 0;  // game time in microseconds

    engine::Vec2 laidOutFor_;
    int shownLevel_ = 0;                  // the level the HUD last showed
    int levelFrom_ = 1;                   // the level of the score the count started from
    engine::Color scoreInk_{0, 0, 0, 0};  // the game-over numbers' own colour, once read
    int bestBefore_ = 0;                  // the best score when the round began
    bool outOfMoves_ = false;             // the round's end has been announced
    bool following_ = false;
    Screen screen_ = Screen::Menu;
    engine::Vec3 menuPanelHome_, movesButtonHome_;  // local positions, as the scene placed them
    engine::Vec3 menuCameraAt_, leaderCameraAt_;    // the camera markers when last laid out
};

}  // namespace Assets::Code
