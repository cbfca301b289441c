#include "Assets/Code/UIManager.h"

#include <algorithm>
#include <cmath>

#include "Assets/Code/AdvPlugManager.h"
#include "Assets/Code/Banner.h"
#include "Assets/Code/CharacterAnimation.h"
#include "Assets/Code/FlurryManager.h"
#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/LocalizedStrings.h"
#include "Assets/Code/MovesBadge.h"
#include "Assets/Code/Rules/Turn.h"
#include "Assets/Code/SoundManager.h"
#include "Assets/Code/States/GameOverState.h"
#include "Assets/Code/States/ShuffleState.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "Assets/Code/Tutorial.h"
#include "Assets/Code/TutorialPopUp.h"
#include "engine/core/Log.h"
#include "engine/host/Engine.h"
#include "engine/io/Resources.h"
#include "engine/time/Routine.h"
#include "engine/ui/Physics.h"

namespace Assets::Code {

void UIManager::Awake() {
    engine::Camera* cam = GetEngine().MainCamera();
    // Narrow screens: the board background keeps its shape from its width.
    if (cam && cam->Aspect() < minAspect) gameField->keepAspectRatio = engine::AspectMode::BasedOnWidth;
}

void UIManager::Start() {
    GManager = GameManager::Instance(GetScene());
    flurryManager = GManager->FlManager;
    LManager = GManager->LManager;
    advPlugManager = GManager->AdvlManager;
    localizedStrings = LocalizedStrings::Instance(GetScene());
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
    menuPanelHome_ = MainMenuButtonsPanel->GetObject().LocalPosition();
    movesButtonHome_ = getMoves->GetObject().LocalPosition();
    LayOut();
    TopScreenPosition->SetPosition(pauseButtonStartPos);
    for (engine::Object* cam : Cameras) cam->SetPosition(StartCamerasPosition->Position());
    TakeTouchesFor(screen_);
    StartRoutine(InitializePoUpsDeley());
    BundleVersion->text = getBundleVersion();
    for (engine::Component* b :
         std::initializer_list<engine::Component*>{helpButton, fbLoginSettingsButton, soundsButton, musicButton})
        StartRoutine(ChangeAnchorExecute(&b->GetObject()));
}

void UIManager::Update() {
    if (shownScore_ != targetScore_) ShowScoreCount();
    // Desktop habits: Esc pauses a game, resumes a paused one, and leaves the game from the main menu. A game
    // that goes out of sight (a minimised window, a page in a background tab) comes back paused.
    auto& input = GetEngine().GetInput();
    if (input.ScreenSize() != laidOutFor_ && !following_) StartRoutine(FollowScreen());
    // The moment a round runs out of moves, before its popup comes.
    const bool over = GetObject().GetComponent<States::GameOverState>() != nullptr;
    if (over && !outOfMoves_ && banner && !gameOverPopUp->ActiveSelf()) banner->Show("NoMovesLeft");
    outOfMoves_ = over;
    const bool away = input.WentAwayThisFrame();
    // A game closed or left mid-round may never come back (a page in the background can be dropped without a word):
    // the score made so far is kept as the best score now rather than at a game over that may never come.
    if (away || input.QuitRequested()) LManager->BestScore(LManager->score);
    bool escape = input.KeyPressed(engine::Key::Escape) || input.KeyPressed(engine::Key::Back);
    // A held line ends when the finger lifts, never by a key: a pause under it would leave the drag going on
    // behind the pause screen, to be settled and charged out of sight. The key counts again after the release.
    // Going away lifts the finger itself (the engine's input ends the drag as a release would).
    auto* shuffle = dynamic_cast<States::ShuffleState*>(GManager->CurState);
    if (shuffle && shuffle->selectedTile) escape = false;
    if (!away && !escape) return;
    // Only on a screen at rest: a popup opened on the way would stand out of sight.
    const bool inRound = screen_ == Screen::Game && Settled() && pauseBotton->GetObject().ActiveInHierarchy() &&
                         !gameOverPopUp->ActiveSelf();
    if (PausePopUp->ActiveSelf()) {
        if (escape) resumeBotton->OnClick();
    } else if (inRound) {
        if (away)
            PauseBotton();  // at once: the player is not there to see the button's press
        else
            pauseBotton->OnClick();
    } else if (escape && screen_ == Screen::Menu && Settled()) {
        LManager->BestScore(LManager->score);
        GetEngine().Quit();
    }
}

namespace {
constexpr float kDesignHeight = 1280;  // virtual pixels the UI root fits the screen to
constexpr float kBoardMargin = 40;     // below the board's frame
constexpr float kSafeTop = 48;         // most a tall phone's status bar and notch cover
constexpr float kPopupHeight = 760;    // of the popups' middle above the board's bottom

engine::Vec3 WorldOf(const engine::Object& o, engine::Vec3 local) {
    return o.Parent() ? o.Parent()->TransformPoint(local) : local;
}
}  // namespace

void UIManager::LayOut() {
    laidOutFor_ = GetEngine().GetInput().ScreenSize();
    engine::Camera* cam = GetEngine().MainCamera();
    gameField->keepAspectRatio =
        cam && cam->Aspect() < minAspect ? engine::AspectMode::BasedOnWidth : engine::AspectMode::Free;
    engine::Object& panel = MainMenuButtonsPanel->GetObject();
    MMBPStartPosition = WorldOf(panel, menuPanelHome_);
    engine::Vec3 c = MainMenuButtonsPanel->WorldCenter() - panel.Position() + MMBPStartPosition;
    MMBPGamePosition = MMBPStartPosition + engine::Vec3(0, c.y, 0);
    MMBPSettingPosition = {MMBPStartPosition.x - 2 * c.x, MMBPStartPosition.y, MMBPStartPosition.z};
    const float boardBottom = GManager->Container->WorldCorners()[0].y;
    // The game screen shows the board's whole frame above a margin, and the top bar at the top of the view.
    // A screen taller than the design (up to 9:20) shares the height it has to spare: a little for the phone's
    // own bars at the top, the rest half below the board and half between the critter and the top bar.
    const float px = panel.Parent() ? panel.Parent()->LossyScale().y : 1.0f;  // world units per design pixel
    const float spare = std::max(0.0f, 2 - kDesignHeight * px);
    const float safeTop = std::min(spare * 0.25f, kSafeTop * px);
    gameCamerasPositionY = boardBottom + 1 - kBoardMargin * px - (spare - safeTop) * 0.5f;
    // The popups stand over the board's top row and the critter, whatever the screen's height: their buttons
    // cover as little of the board as they can.
    for (engine::Object* popup : {gameOverPopUp, PausePopUp}) {
        engine::Vec3 p = popup->Position();
        popup->SetPosition({p.x, boardBottom + kPopupHeight * px, p.z});
    }
    pauseButtonGamePos = {0, gameCamerasPositionY + 1 - safeTop, 0};
    MovesButtonGamePos = WorldOf(getMoves->GetObject(), movesButtonHome_);
    MovesButtonStartPos = {MovesButtonGamePos.x, -MovesButtonGamePos.y, MovesButtonGamePos.z};
    menuCameraAt_ = StartCamerasPosition->Position();
    leaderCameraAt_ = LeaderBoardPosition->Position();
}

engine::Routine UIManager::FollowScreen() {
    following_ = true;
    co_await engine::WaitForEndOfFrame();
    following_ = false;
    // The screen that is up is shown at its rest by the new layout; a glide under way ends there at once.
    LayOut();
    const RestPlaces rest = RestOf(screen_);
    auto& tweens = GetScene().Tweens();
    engine::Object& panel = MainMenuButtonsPanel->GetObject();
    engine::Object& offer = getMoves->GetObject();
    for (engine::Object* cam : Cameras) {
        tweens.Stop(*cam);
        cam->SetPosition(rest.camera);
    }
    for (engine::Object* o : {&panel, TopScreenPosition, &offer}) tweens.Stop(*o);
    panel.SetPosition(rest.menuPanel);
    TopScreenPosition->SetPosition(rest.topBar);
    offer.SetPosition(rest.movesOffer);
}

engine::Routine UIManager::InitializePoUpsDeley() {
    co_await engine::WaitForEndOfFrame();
    for (engine::Object* o :
         {gameOverPopUp, PausePopUp, scorePanel, MovePanel, &getMoves->GetObject(), leaderBoardItem})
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

UIManager::RestPlaces UIManager::RestOf(Screen screen) const {
    // The game lies straight below the menu.
    const engine::Vec3 game{menuCameraAt_.x, gameCamerasPositionY, menuCameraAt_.z};
    switch (screen) {
        case Screen::Menu: return {menuCameraAt_, MMBPStartPosition, pauseButtonStartPos, MovesButtonStartPos};
        case Screen::Settings: return {menuCameraAt_, MMBPSettingPosition, pauseButtonStartPos, MovesButtonStartPos};
        case Screen::Leaderboard: return {leaderCameraAt_, MMBPStartPosition, pauseButtonStartPos, MovesButtonStartPos};
        case Screen::Game: return {game, MMBPGamePosition, pauseButtonGamePos, MovesButtonGamePos};
    }
    return {};
}

bool UIManager::Settled() const {
    const auto& tweens = GetScene().Tweens();
    for (const engine::Object* cam : Cameras)
        if (tweens.IsMoving(*cam)) return false;
    return !tweens.IsMoving(MainMenuButtonsPanel->GetObject()) && !tweens.IsMoving(*TopScreenPosition) &&
           !tweens.IsMoving(getMoves->GetObject());
}

void UIManager::Glide(engine::Object& obj, engine::Vec3 to, float seconds, float after) {
    auto& tweens = GetScene().Tweens();
    if (obj.Position() == to) {
        tweens.Stop(obj);  // already there: whatever it was on its way to is no longer wanted
        return;
    }
    tweens.MoveTo(obj, to, {seconds, engine::Ease::EaseInOutSine, after, {}});
}

void UIManager::GoTo(Screen screen, float seconds, float after) {
    screen_ = screen;
    TakeTouchesFor(screen);
    if (banner && screen != Screen::Game) banner->Hide();  // its words were for the round left behind
    // Asked for now, by this frame's layout: a move still under way towards another screen is replaced.
    const RestPlaces rest = RestOf(screen);
    for (engine::Object* cam : Cameras) Glide(*cam, rest.camera, seconds, after);
    Glide(*TopScreenPosition, rest.topBar, seconds, after);
    Glide(getMoves->GetObject(), rest.movesOffer, seconds, after);
    engine::Object& panel = MainMenuButtonsPanel->GetObject();
    if (after <= 0) {
        Glide(panel, rest.menuPanel, seconds, 0);
        return;
    }
    engine::Weak<UIManager> self(this);
    const engine::Vec3 to = rest.menuPanel;
    GetScene().Tweens().MoveTo(panel, MMBPStartPosition,
                               {after, engine::Ease::EaseInOutSine, 0, [self, &panel, to, seconds] {
                                    if (UIManager* ui = self.Get()) ui->Glide(panel, to, seconds, 0);
                                }});
}

void UIManager::TakeTouchesFor(Screen screen) {
    const std::pair<Screen, const std::vector<engine::Clickable*>*> lists[] = {
        {Screen::Menu, &menuControls},
        {Screen::Settings, &settingsControls},
        {Screen::Leaderboard, &leaderBoardControls},
        {Screen::Game, &gameControls}};
    for (auto [owner, controls] : lists)
        for (engine::Clickable* c : *controls)
            if (c) c->SetEnabled(owner == screen);
}

std::string UIManager::getBundleVersion() const {
    auto text = GetEngine().GetResources().LoadText("Config/version");
    std::string version;
    for (char ch : text.value_or(""))
        if (ch != ' ') version += ch;
    return version;
}

void UIManager::Moves(int value) {
    if (movesBadge)
        movesBadge->Show(value);
    else
        movesLabel->text = std::to_string(value);
}

void UIManager::ShowMovesNow(int value) {
    if (movesBadge)
        movesBadge->ShowNow(value);
    else
        movesLabel->text = std::to_string(value);
}

void UIManager::ScoreLabel(int value) {
    if (value == 0) bestBefore_ = LManager->BestScore();  // a round begins
    if (shownLevel_ > 0 && LManager->CurrentLevel > shownLevel_) LevelUp();
    if (LManager->CurrentLevel < shownLevel_ || value < shownScore_) levelFrom_ = LManager->CurrentLevel;
    shownLevel_ = LManager->CurrentLevel;
    finishScoreLabel->text = std::to_string(value);
    targetScore_ = value;
    countFrom_ = shownScore_;
    countStart_ = GetEngine().Clock().Now();
    ShowScoreCount();
}

void UIManager::LevelUp() {
    if (banner) banner->Show("LevelUp");
    if (levelUpBurst && banner) {
        levelUpBurst->GetObject().SetPosition(banner->GetObject().Position());
        levelUpBurst->Stop(true);
        levelUpBurst->Play(true);
    }
    if (GManager && GManager->SManager) GManager->SManager->PlaySound(Clips::nextLevel);
    if (GManager && GManager->CharAnimation) GManager->CharAnimation->Cheer(2);
}

void UIManager::ShowScoreCount() {
    const double t = static_cast<double>(GetEngine().Clock().Now() - countStart_) / (kScoreCountUp * 1e6);
    if (t >= 1 || targetScore_ <= countFrom_) {
        shownScore_ = targetScore_;
    } else {
        const double eased = 1 - (1 - t) * (1 - t);  // quick at first, settling on the score
        shownScore_ = countFrom_ + static_cast<int>((targetScore_ - countFrom_) * eased);
    }
    scoreLabel->text = std::to_string(shownScore_);
    // The level and its bar are those of the number on the plaque, never ahead of it: a level is reached on the
    // plaque when the count passes its target.
    const int level = LManager->CurrentLevel;
    int shown = level;
    float progress = LManager->GetLevelProgres();
    const int increase = LManager->GetConfig<int>("increaseLevel");
    if (shownScore_ != targetScore_ && increase > 0) {
        shown = std::clamp(levelFrom_, 1, level);
        while (shown < level && shownScore_ >= Rules::LevelTarget(shown, increase)) ++shown;
        if (shown < level) {
            const int64_t base = static_cast<int64_t>(increase) * (shown - 1);
            progress = static_cast<float>(static_cast<double>(shownScore_ - base) / increase);
        }
    }
    if (shownScore_ == targetScore_) levelFrom_ = level;
    scoreFilledBar->fill = std::isfinite(progress) ? progress : 0.0f;
    levelLabel->text = localizedStrings->GetString("Level") + std::to_string(shown);
}

void UIManager::ShowGameOverPopUp() {
    for (int x = 0; x < GameManager::FieldSize; ++x)
        for (int y = 0; y < GameManager::FieldSize; ++y) GManager->tiles[x][y]->GetObject().SetActive(false);
    finishBestScoreLabel->text = std::to_string(LManager->BestScore());
    if (banner) banner->Hide();
    // A new best is the news of the round: it takes the place of the level reached, and is cheered.
    const bool best = LManager->score > bestBefore_;
    if (newBestLabel) newBestLabel->SetActive(best);
    if (levelReachedLabel) {
        levelReachedLabel->text = localizedStrings->GetString("Level") + std::to_string(LManager->CurrentLevel);
        levelReachedLabel->GetObject().SetActive(!best);
    }
    if (best && GManager->SManager) GManager->SManager->PlaySound(Clips::nextLevel);
    // The new best's numbers in the ribbon's warm colour.
    if (scoreInk_.a == 0) scoreInk_ = finishScoreLabel->color;
    for (engine::TextRenderer* number : {finishScoreLabel, finishBestScoreLabel})
        number->color = best ? engine::Color::Hex(0xc2410c) : scoreInk_;
    gameOverPopUp->SetActive(true);
    InstructionsGiveWay();
    for (engine::Object* o : {PausePopUp, scorePanel, MovePanel, &pauseBotton->GetObject()}) o->SetActive(false);
}

void UIManager::ShowTexts() {
    if (!LManager) return;  // not started yet: the start writes them
    AddedMoves->text =
        localizedStrings->GetFormatString("AddedMoves", {std::to_string(LManager->GetConfig<int>("addedMoves"))});
    musicLabel->text = localizedStrings->GetString(isMusicOff ? "MusicOff" : "MusicOn");
    soundsLabel->text = localizedStrings->GetString(isSoundsOff ? "SoundsOff" : "SoundsOn");
    ScoreLabel(LManager->score);
}

void UIManager::AddDebugString(const std::string& text) { debug->text = debug->text + "\n" + text; }

void UIManager::ChangeFieldActivity(bool isActive) {
    for (auto& column : GManager->tiles)
        for (Tiles::GameTile* tile : column)
            if (tile)
                if (auto* collider = tile->GetObject().GetComponent<engine::BoxCollider>())
                    collider->SetEnabled(isActive);
}

bool UIManager::RoundFinished() const {
    // The state that is, not one replaced this frame and not yet gone.
    return dynamic_cast<States::GameOverState*>(GManager->CurState) != nullptr;
}

void UIManager::PlayBotton(float after) {
    if (RoundFinished()) ResetGameOverBotton();
    if (flurryManager->RoundDuration == 0)
        flurryManager->RoundDuration = static_cast<int>(GetEngine().Clock().Seconds());
    pauseBotton->GetObject().SetActive(true);
    GoTo(Screen::Game, speedCamera, after);
    if (AtlasElements->color.a <= 0) StartRoutine(MakeOpaque(AtlasElements));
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
    if (banner) banner->Hide();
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
    GoTo(Screen::Menu, speedCamera);
    ChangeFieldActivity(false);
    PausePopUp->SetActive(false);
    gameOverPopUp->SetActive(false);
    // A round that ended behind the pause popup has its game-over popup still to come: the player left it.
    if (auto* over = GetObject().GetComponent<States::GameOverState>()) over->StopAllRoutines();
}

void UIManager::PauseBotton() {
    PausePopUp->SetActive(true);
    if (banner) banner->GiveWay();
    InstructionsGiveWay();
    ChangeFieldActivity(false);
}

void UIManager::InstructionsGiveWay() {
    for (engine::Object* o : {TutorialFirstPopUp, TutorialSecondPopUp})
        if (auto* instruction = o->GetComponent<TutorialPopUp>()) instruction->GiveWay();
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
    GoTo(Screen::Leaderboard, speedCamera);
    returnToGame = false;
    ChangeFieldActivity(false);
    PausePopUp->SetActive(false);
}

void UIManager::LBBottonPause() {
    LBBottonStart();
    returnToGame = true;
}

void UIManager::ExitButtonDown() {
    if (returnToGame)
        PlayBotton();
    else
        GoTo(Screen::Menu, speedCamera);
}

void UIManager::ExitButtonLeft() { GoTo(Screen::Menu, kSettingsSlide); }

void UIManager::SettingButton() {
    helpButton->GetObject().SetActive(true);
    fbLoginSettingsButton->GetObject().SetActive(false);
    soundsButton->GetObject().SetActive(true);
    musicButton->GetObject().SetActive(true);
    GoTo(Screen::Settings, kSettingsSlide);
}

void UIManager::MusicButton() {
    isMusicOff = !isMusicOff;
    GManager->SManager->SwitchMusicState(isMusicOff);
    musicLabel->text = localizedStrings->GetString(isMusicOff ? "MusicOff" : "MusicOn");
    ShowSwitchIcon(*musicButton, isMusicOff, "Art/UI/icon_music");
}

void UIManager::SoundsButton() {
    isSoundsOff = !isSoundsOff;
    GManager->SManager->SwitchSoundsState(isSoundsOff);
    soundsLabel->text = localizedStrings->GetString(isSoundsOff ? "SoundsOff" : "SoundsOn");
    ShowSwitchIcon(*soundsButton, isSoundsOff, "Art/UI/icon_sound");
}

void UIManager::ShowSwitchIcon(engine::Button& button, bool off, const std::string& image) {
    if (engine::Object* icon = button.GetObject().FindChild("Icon"))
        if (auto* sprite = icon->GetComponent<engine::SpriteRenderer>()) sprite->image = off ? image + "_off" : image;
}

void UIManager::StartTutorialButton() {
    // A finished round is replaced before the lessons begin: replaced after, as the game comes up, it would end them.
    if (RoundFinished()) ResetGameOverBotton();
    GManager->tutorial->StartTutorial(true);
    // The lessons are the screen that is up from this tap: the menu's buttons, sliding past on the way, are not
    // there to be pressed. The cameras go down once the settings have slid away.
    PlayBotton(kSettingsSlide);
}

void UIManager::LogOutCallBack() {
    fbLoginLabel->text = localizedStrings->GetString("LogIn");
    fbLoginToggle->GetObject().SetActive(false);
    fbLoginMainButton->GetObject().SetActive(true);
}

void UIManager::LogInCallBack() { fbLoginToggle->GetObject().SetActive(false); }

}  // namespace Assets::Code
