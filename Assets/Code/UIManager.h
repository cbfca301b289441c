#pragma once
// Every element of the game's user interface: the HUD, the buttons, the sliding menu panel, the popups and the
// cameras that glide between the screens of the one scene. The button handlers compose these pieces.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Rendering.h"
#include "engine/time/Routine.h"
#include "engine/ui/UI.h"
#include "engine/ui/Widget.h"

namespace Assets::Code {

class AdvPlugManager;
class Banner;
class FacebookManager;
class FlurryManager;
class GameManager;
class LevelsManager;
class LocalizedStrings;

class UIManager : public engine::Component {
public:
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
    static constexpr float speedCamera = 1.0f;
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

    // HUD.
    void Moves(int value);
    void ScoreLabel(int value);
    void ShowGameOverPopUp();
    void AddDebugString(const std::string& text);
    // After a change of language: the texts this manager writes itself, in the new language.
    void ShowTexts();

    // Button handlers.
    void PlayBotton();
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
    void MoveToPosition(engine::Object& obj, engine::Vec3 targetPosition, float speed);
    void MoveCameras(engine::Vec3 target);
    engine::Vec3 getGameCamerasPosition() const;
    std::string getBundleVersion() const;
    engine::Routine InitializePoUpsDeley();
    engine::Routine ChangeAnchorExecute(engine::Object* convertible);
    engine::Routine MakeOpaque(std::shared_ptr<engine::Material> atlasElements);
    engine::Routine HelpRoutine();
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
    int shownLevel_ = 0;       // the level the HUD last showed
    int bestBefore_ = 0;       // the best score when the round began
    bool outOfMoves_ = false;  // the round's end has been announced
    bool following_ = false;
    engine::Vec3 menuPanelHome_, movesButtonHome_;  // local positions, as the scene placed them
    engine::Vec3 menuCameraAt_, leaderCameraAt_;    // the camera markers when last laid out
};

}  // namespace Assets::Code
