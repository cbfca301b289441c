#include "Assets/Code/UIManager.h"

#include <cmath>

#include "Assets/Code/AdvPlugManager.h"
#include "Assets/Code/FlurryManager.h"
#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/LocalizedStrings.h"
#include "Assets/Code/SoundManager.h"
#include "Assets/Code/States/GameOverState.h"
#include "Assets/Code/States/ShuffleState.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "Assets/Code/Tutorial.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Physics.h"

namespace Assets::Code {

void UIManager::Awake() {
    engine::Camera* cam = GetEngine().MainCamera();
    // Narrow screens: the board background keeps its shape from its width.
    if (cam && cam->Aspect() < minAspect) gameField->keepAspectRatio = engine::AspectMode::BasedOnWidth;
}

void UIManager::Start() {
    GManager = GameManager::Instance();
    flurryManager = GManager->FlManager;
    LManager = GManager->LManager;
    advPlugManager = GManager->AdvlManager;
    localizedStrings = LocalizedStrings::Instance();
    AddedMoves->text =
        localizedStrings->GetFormatString("AddedMoves", {std::to_string(LManager->GetConfig<int>("addedMoves"))});

    soundsButton->onClick.Add([this] { SoundsButton(); });
    musicButton->onClick.Add([this] { MusicButton(); });
    exitButtonLeft->onClick.Add([this] { ExitButtonLeft(); });
    exitButtonDown->onClick.Add([this] { ExitButtonDown(); });
    exitButtonUp->onClick.Add([this] { ExitButtonUp(); });
    exitButtonUpGameOver->onFinished.Add([this] { ExitButtonUpGameOver(); });
    lBBottonStart->onClick.Add([this] { LBBottonStart(); });
    settingButton->onClick.Add([this] { SettingButton(); });
    playBotton->onClick.Add([this] { PlayBotton(); });
    resumeBotton->onFinished.Add([this] { ResumeBotton(); });
    resetGamePauseBotton->onFinished.Add([this] { ResetGamePauseBotton(); });
    lBBottonPause->onFinished.Add([this] { LBBottonPause(); });
    pauseBotton->onFinished.Add([this] { PauseBotton(); });
    resetGameOverBotton->onFinished.Add([this] { ResetGameOverBotton(); });
    resetGameOverBotton->onFinished.Add([this] { PlayAdv(); });
    getMoves->onFinished.Add([this] { PlayAdv(); });
    helpButton->onClick.Add([this] { StartTutorialButton(); });

    AtlasElements->color = engine::Color(1, 1, 1, 0);
    MainMenuButtonsPanel->width *= 2;
    MMBPStartPosition = MainMenuButtonsPanel->GetObject().Position();
    engine::Vec3 c = MainMenuButtonsPanel->WorldCenter();
    MMBPGamePosition = MMBPStartPosition + engine::Vec3(0, c.y, 0);
    MMBPSettingPosition = {MMBPStartPosition.x - 2 * c.x, MMBPStartPosition.y, MMBPStartPosition.z};
    const float boardBottom = GManager->Container->WorldCorners()[0].y;
    gameCamerasPositionY = boardBottom + 1;
    for (engine::Object* popup : {gameOverPopUp, PausePopUp}) {
        engine::Vec3 p = popup->Position();
        popup->SetPosition({p.x, gameCamerasPositionY, p.z});
    }
    pauseButtonGamePos = {0, boardBottom + 2, 0};
    MovesButtonGamePos = getMoves->GetObject().Position();
    MovesButtonStartPos = {MovesButtonGamePos.x, -MovesButtonGamePos.y, MovesButtonGamePos.z};
    TopScreenPosition->SetPosition(pauseButtonStartPos);
    for (engine::Object* cam : Cameras) cam->SetPosition(StartCamerasPosition->Position());
    StartRoutine(InitializePoUpsDeley());
    BundleVersion->text = getBundleVersion();
    for (engine::Component* b : std::initializer_list<engine::Component*>{helpButton, fbLoginSettingsButton,
                                                                          soundsButton, musicButton})
        StartRoutine(ChangeAnchorExecute(&b->GetObject()));
}

void UIManager::Update() {
    // Desktop habits: Esc pauses a game, resumes a paused one, and leaves the game from the main menu.
    auto& input = GetEngine().GetInput();
    if (!input.KeyPressed(engine::Key::Escape) && !input.KeyPressed(engine::Key::Back)) return;
    // A held line ends when the finger lifts, never by a key: a pause under it would leave the drag going on
    // behind the pause screen, to be settled and charged out of sight. The key counts again after the release.
    auto* shuffle = dynamic_cast<States::ShuffleState*>(GManager->CurState);
    if (shuffle && shuffle->selectedTile) return;
    if (PausePopUp->ActiveSelf()) {
        resumeBotton->OnClick();
    } else if (pauseBotton->GetObject().ActiveInHierarchy() && !gameOverPopUp->ActiveSelf() &&
               Cameras.front()->Position().y == getGameCamerasPosition().y) {
        pauseBotton->OnClick();
    } else if (Cameras.front()->Position() == StartCamerasPosition->Position() &&
               MainMenuButtonsPanel->GetObject().Position() == MMBPStartPosition) {
        GetEngine().Quit();
    }
}

engine::Routine UIManager::InitializePoUpsDeley() {
    co_await engine::WaitForEndOfFrame();
    for (engine::Object* o : {gameOverPopUp, PausePopUp, scorePanel, MovePanel, &getMoves->GetObject(), leaderBoardItem})
        o->SetActive(false);
    ChangeFieldActivity(false);
}

engine::Routine UIManager::ChangeAnchorExecute(engine::Object* convertible) {
    co_await engine::WaitForSeconds(1);
    if (auto* w = convertible->GetComponent<engine::Widget>()) w->updateAnchors = engine::AnchorUpdate::OnStart;
}

engine::Routine UIManager::MakeOpaque(std::shared_ptr<engine::Material> atlasElements) {
    float alpha = 0.1f;
    while (atlasElements->color.a <= 1) {
        alpha += 0.05f;
        atlasElements->color = engine::Color(1, 1, 1, alpha);
        co_await engine::WaitForSeconds(0.02);
    }
}

void UIManager::MoveToPosition(engine::Object& obj, engine::Vec3 targetPosition, float speed) {
    GetScene().Tweens().MoveTo(obj, targetPosition, {speed, engine::Ease::EaseInOutSine, 0, {}});
}

void UIManager::MoveCameras(engine::Vec3 target) {
    for (engine::Object* cam : Cameras) MoveToPosition(*cam, target, speedCamera);
}

engine::Vec3 UIManager::getGameCamerasPosition() const {
    engine::Vec3 first = Cameras.front()->Position();
    return {first.x, gameCamerasPositionY, first.z};
}

std::string UIManager::getBundleVersion() const {
    auto text = GetEngine().GetResources().LoadText("Config/version");
    std::string version;
    for (char ch : text.value_or(""))
        if (ch != ' ') version += ch;
    return version;
}

void UIManager::Moves(int value) { movesLabel->text = std::to_string(value); }

void UIManager::ScoreLabel(int value) {
    float progress = LManager->GetLevelProgres();
    scoreFilledBar->fill = std::isfinite(progress) ? progress : 0.0f;
    levelLabel->text = localizedStrings->GetString("Level") + std::to_string(LManager->CurrentLevel);
    scoreLabel->text = std::to_string(value);
    finishScoreLabel->text = std::to_string(value);
}

void UIManager::ShowGameOverPopUp() {
    for (int x = 0; x < GameManager::FieldSize; ++x)
        for (int y = 0; y < GameManager::FieldSize; ++y) GManager->tiles[x][y]->GetObject().SetActive(false);
    finishBestScoreLabel->text = std::to_string(LManager->BestScore());
    gameOverPopUp->SetActive(true);
    for (engine::Object* o : {PausePopUp, scorePanel, MovePanel, &pauseBotton->GetObject()}) o->SetActive(false);
}

void UIManager::AddDebugString(const std::string& text) { debug->text = debug->text + "\n" + text; }

void UIManager::ChangeFieldActivity(bool isActive) {
    for (auto& column : GManager->tiles)
        for (Tiles::GameTile* tile : column)
            if (tile)
                if (auto* collider = tile->GetObject().GetComponent<engine::BoxCollider>()) collider->SetEnabled(isActive);
}

void UIManager::PlayBotton() {
    if (GetObject().GetComponent<States::GameOverState>()) ResetGameOverBotton();
    if (flurryManager->RoundDuration == 0)
        flurryManager->RoundDuration = static_cast<int>(GetEngine().Clock().Seconds());
    pauseBotton->GetObject().SetActive(true);
    MoveCameras(getGameCamerasPosition());
    if (AtlasElements->color.a <= 0) StartRoutine(MakeOpaque(AtlasElements));
    MoveToPosition(MainMenuButtonsPanel->GetObject(), MMBPGamePosition, speedCamera);
    MoveToPosition(*TopScreenPosition, pauseButtonGamePos, speedCamera);
    MoveToPosition(getMoves->GetObject(), MovesButtonGamePos, speedCamera);
    PausePopUp->SetActive(false);
    ChangeFieldActivity(true);
    scorePanel->SetActive(true);
    MovePanel->SetActive(true);
}

void UIManager::ResetGameOverBotton() {
    engine::Log::Info("Reset button clicked!");
    flurryManager->RoundStartedEvent();
    flurryManager->RoundDuration = static_cast<int>(GetEngine().Clock().Seconds());
    ArrowPopUp->SetActive(false);
    gameOverPopUp->SetActive(false);
    scorePanel->SetActive(true);
    MovePanel->SetActive(true);
    ResumeBotton();
    LManager->ReloadGame();
    pauseBotton->GetObject().SetActive(true);
}

void UIManager::PlayAdv() {
    if (LManager->GetConfig<bool>("ShowAdvOnGameOver")) advPlugManager->PlayAd();
}

void UIManager::ExitButtonUpGameOver() {
    PlayAdv();
    ExitButtonUp();
}

void UIManager::ExitButtonUp() {
    MoveCameras(StartCamerasPosition->Position());
    MoveToPosition(MainMenuButtonsPanel->GetObject(), MMBPStartPosition, speedCamera);
    MoveToPosition(*TopScreenPosition, pauseButtonStartPos, speedCamera);
    MoveToPosition(getMoves->GetObject(), MovesButtonStartPos, speedCamera);
    ChangeFieldActivity(false);
    PausePopUp->SetActive(false);
    gameOverPopUp->SetActive(false);
}

void UIManager::PauseBotton() {
    PausePopUp->SetActive(true);
    ChangeFieldActivity(false);
}

void UIManager::ResumeBotton() {
    PausePopUp->SetActive(false);
    ChangeFieldActivity(true);
}

void UIManager::ResetGamePauseBotton() {
    flurryManager->ReplayRoundEvent();
    ResetGameOverBotton();
}

void UIManager::LBBottonStart() {
    MoveCameras(LeaderBoardPosition->Position());
    returnToGame = false;
    ChangeFieldActivity(false);
    PausePopUp->SetActive(false);
}

void UIManager::LBBottonPause() {
    LBBottonStart();
    returnToGame = true;
    MoveToPosition(MainMenuButtonsPanel->GetObject(), MMBPStartPosition, speedCamera);
    MoveToPosition(*TopScreenPosition, pauseButtonStartPos, speedCamera);
}

void UIManager::ExitButtonDown() {
    if (returnToGame) {
        MoveCameras(getGameCamerasPosition());
        PlayBotton();
    } else {
        MoveCameras(StartCamerasPosition->Position());
    }
}

void UIManager::ExitButtonLeft() { MoveToPosition(MainMenuButtonsPanel->GetObject(), MMBPStartPosition, 0.5f); }

void UIManager::SettingButton() {
    helpButton->GetObject().SetActive(true);
    fbLoginSettingsButton->GetObject().SetActive(false);
    soundsButton->GetObject().SetActive(true);
    musicButton->GetObject().SetActive(true);
    MoveToPosition(MainMenuButtonsPanel->GetObject(), MMBPSettingPosition, 0.5f);
}

void UIManager::MusicButton() {
    isMusicOff = !isMusicOff;
    GManager->SManager->SwitchMusicState(isMusicOff);
    musicLabel->text = localizedStrings->GetString(isMusicOff ? "MusicOff" : "MusicOn");
}

void UIManager::SoundsButton() {
    isSoundsOff = !isSoundsOff;
    GManager->SManager->SwitchSoundsState(isSoundsOff);
    soundsLabel->text = localizedStrings->GetString(isSoundsOff ? "SoundsOff" : "SoundsOn");
}

void UIManager::StartTutorialButton() { StartRoutine(HelpRoutine()); }

engine::Routine UIManager::HelpRoutine() {
    GManager->tutorial->StartTutorial(true);
    ExitButtonLeft();
    co_await engine::WaitForSeconds(0.5);
    PlayBotton();
}

void UIManager::LogOutCallBack() {
    fbLoginLabel->text = localizedStrings->GetString("LogIn");
    fbLoginToggle->GetObject().SetActive(false);
    fbLoginMainButton->GetObject().SetActive(true);
}

void UIManager::LogInCallBack() { fbLoginToggle->GetObject().SetActive(false); }

}  // namespace Assets::Code
