#include "Assets/Scene/GameScene.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "Assets/Code/Banner.h"
#include "Assets/Code/CharacterAnimation.h"
#include "Assets/Code/FXManager.h"
#include "Assets/Code/FacebookManager.h"
#include "Assets/Code/GameManager.h"
#include "Assets/Code/Hint.h"
#include "Assets/Code/LanguageChoice.h"
#include "Assets/Code/LeaderBoardItem.h"
#include "Assets/Code/LeaderBoardView.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/LocalizeComponent.h"
#include "Assets/Code/LocalizedStrings.h"
#include "Assets/Code/MenuBestScore.h"
#include "Assets/Code/MovesBadge.h"
#include "Assets/Code/SoundManager.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "Assets/Code/Tiles/GroundShadow.h"
#include "Assets/Code/Tutorial.h"
#include "Assets/Code/TutorialPopUp.h"
#include "Assets/Code/TweenRestartDelay.h"
#include "Assets/Code/UIManager.h"
#include "Assets/Code/WorldScores.h"
#include "engine/host/Engine.h"
#include "engine/io/Resources.h"
#include "engine/render/Animation.h"
#include "engine/render/Particles.h"
#include "engine/render/Rendering.h"
#include "engine/render/Widget.h"
#include "engine/time/Tweener.h"
#include "engine/ui/Physics.h"
#include "engine/ui/UI.h"
#include "services/JsonLinesAnalytics.h"
#include "services/Services.h"
#include "services/SimulatedAds.h"

// The game's one scene. Layout is in virtual pixels of a 720 x 1280 portrait design under the UI root; the
// board's lower-left corner is the root's origin less half the board's width, so the board is centred.
namespace haymaw {

using namespace Assets::Code;
using engine::Color;
using engine::Object;
using engine::Vec3;

namespace {

constexpr int kBoardWidth = 660;  // five cells of 132
constexpr int kCell = kBoardWidth / GameManager::FieldSize;
constexpr float kBoardScale = 0.94f;
constexpr float kDesignWidth = 720;
constexpr float kPx = 640;  // virtual pixels per world unit on a 9:16 screen
// World positions of the menu and leaderboard screens. The leaderboard lies left of the menu, away from the
// settings column on the right, so that no part of the settings is in its view on screens from 3:4 to 9:20
// (nor on the way there), wherever the menu panel stands.
constexpr float kMenuY = 3.2f, kLeaderX = -2.4f;
constexpr float kVeilSize = 4000;      // virtual pixels: more than any view from 3:4 to 9:20 shows
constexpr int kMenuPanelWidth = 1000;  // the menu's sliding panel, before it is doubled
// Title boxes on the popups' plaques: 12 pixels short of the nails on either side (the pause and game-over boards
// are drawn 0.9 of their art, the leaderboard's at its art's width).
constexpr float kPopupTitleWidth = 2 * (158.5f * 0.9f - 12), kBoardTitleWidth = 2 * (158.5f - 12);
// The tutorial's plaque is drawn 580 x 330 over its 300 x 150 art, whose inner rim runs x 24..276, y 24..120:
// from the plaque's middle, 126 * 580 / 300 to either side, 51 * 2.2 above and 45 * 2.2 below. Inside that
// rim, by a margin: the line that asks for a tap at its foot, the instruction above it.
constexpr float kTutorialRimTop = 51 * 330 / 150.0f, kTutorialRimBottom = -45 * 330 / 150.0f;
constexpr float kTutorialTapSize = 24, kTutorialTapY = kTutorialRimBottom + 8 + kTutorialTapSize * 0.75f;
constexpr float kTutorialTextTop = kTutorialRimTop - 12, kTutorialTextBottom = kTutorialTapY + kTutorialTapSize * 0.75f;
constexpr engine::Vec2 kTutorialText{2 * (126 * 580 / 300.0f - 16), kTutorialTextTop - kTutorialTextBottom};
constexpr float kTutorialTextY = (kTutorialTextTop + kTutorialTextBottom) / 2;
constexpr float kTitleScale = 1.25f;  // the settings' title plaque, over its 420 x 150 art
// The tutorial is drawn over the game and under the popups: a pause shades it like the rest of the game.
constexpr int kDrawBoard = 0, kDrawHighlight = 5, kDrawCharacter = 8, kDrawTiles = 10, kDrawHud = 20,
              kDrawTutorial = 26, kDrawPopup = 30;

const Color kInk = Color::Hex(0x4a2c17);
// The tint of the big moments' stars: the star art's pale gold deepened to hold over the sky and the grass.
const Color kStarGold = Color(1.0f, 0.82f, 0.38f);
// Beside the critter (its face spans about -95..55 across and 825..980 up, its mouth at 860): the words of the
// game on its left, high enough to stay clear of a crop's flight from the board's top left corner into the
// mouth; the call of a cascade on its right, under the offer of moves.
constexpr float kBannerWidth = 210, kBannerX = -242, kBannerY = 884, kChainX = 206, kChainY = 800;

engine::SpriteRenderer* Sprite(Object* o, const std::string& image, engine::Vec2 size, int order) {
    auto* r = o->AddComponent<engine::SpriteRenderer>();
    r->image = image;
    r->size = size;
    r->order = order;
    return r;
}

// The critter is drawn from parts that share one 256-unit canvas; each hangs from a pivot object so that it
// can turn about its joint. The rig is placed so that the character's own position is its mouth: eaten crops
// fly there.
void BuildCharacterRig(engine::Engine& engine, Object* character, float displaySize,
                       const std::shared_ptr<engine::Material>& material) {
    engine::Scene& scene = engine.GetScene();
    const float k = displaySize / 256.0f;
    const engine::Vec3 mouth{0, (128 - 146) * k, 0};
    Object* rig = scene.CreateObject("Rig", character);
    rig->SetLocalPosition(-mouth);
    auto parts = engine.GetResources().LoadText("Art/Character/parts");
    if (!parts) return;
    std::map<std::string, std::pair<Object*, Vec3>> pivots;  // name -> pivot object, pivot in rig pixels
    std::istringstream in(*parts);
    std::string name, parent;
    float px = 0, py = 0;
    int depth = 0;
    while (in >> name >> px >> py >> parent) {
        Vec3 pivot{(px - 128) * k, (128 - py) * k, 0};
        Object* parentObject = rig;
        Vec3 parentPivot{};
        if (parent == "head" && pivots.count("head")) std::tie(parentObject, parentPivot) = pivots["head"];
        Object* joint = scene.CreateObject(name, parentObject);
        joint->SetLocalPosition(pivot - parentPivot);
        Object* art = scene.CreateObject(name + "Art", joint);
        art->SetLocalPosition({-pivot.x, -pivot.y, -static_cast<float>(++depth)});
        Sprite(art, "Art/Character/" + name, {displaySize, displaySize}, kDrawCharacter)->material = material;
        pivots[name] = {joint, pivot};
    }
    // At rest: eyes open, mouth closed; the other faces wait, invisible, for the animations to show them.
    for (const char* hidden :
         {"eyes_closed", "eyes_look_left", "eyes_look_right", "mouth_open", "mouth_chew", "crumbs"})
        if (pivots.count(hidden))
            if (auto* art = pivots[hidden].first->GetComponentInChildren<engine::SpriteRenderer>()) art->color.a = 0;
}

engine::ParticleEmitter* Emitter(engine::Scene& scene, Object* parent, const char* name, const char* image) {
    Object* o = scene.CreateObject(name, parent);
    auto* e = o->AddComponent<engine::ParticleEmitter>();
    e->image = image;
    return e;
}

// The collapse burst: leaves thrown out and falling, with a ring of sparks.
Object* MakeCollapseBurst(engine::Scene& scene) {
    auto* leaves = Emitter(scene, nullptr, "CollapseBurst", "Art/FX/burst_leaf");
    leaves->burstCount = 10;
    leaves->speed = 420;
    leaves->lifetime = 0.55f;
    leaves->startSize = 34;
    leaves->endSize = 0.6f;
    leaves->gravity = 700;
    leaves->spin = 400;
    leaves->order = kDrawTiles + 5;
    auto* sparks = Emitter(scene, &leaves->GetObject(), "Sparks", "Art/FX/burst_spark");
    sparks->burstCount = 8;
    sparks->speed = 300;
    sparks->lifetime = 0.35f;
    sparks->startSize = 24;
    sparks->order = kDrawTiles + 6;
    return &leaves->GetObject();
}

enum class ButtonKind { Round, Wide };

// Small helpers that keep the layout below readable.
struct Builder {
    explicit Builder(engine::Scene& s) : scene(s) {}
    engine::Scene& scene;
    Object* root = nullptr;
    std::shared_ptr<engine::Material> atlas;
    std::vector<engine::Clickable*> clickables;

    Object* Node(Object* parent, const std::string& name, Vec3 at) {
        Object* o = scene.CreateObject(name, parent);
        o->SetLocalPosition(at);
        return o;
    }
    engine::TextRenderer* Text(Object* parent, const std::string& name, Vec3 at, float px, int order,
                               bool bold = false) {
        auto* t = Node(parent, name, at)->AddComponent<engine::TextRenderer>();
        t->fontSize = px;
        t->color = kInk;
        t->order = order;
        t->bold = bold;
        return t;
    }
    void Localized(engine::TextRenderer* label, const char* key) {
        label->GetObject().AddComponent<LocalizeComponent>()->Key = key;
    }
    void Icon(Object* button, const char* image, Vec3 at, float size) {
        Sprite(Node(button, "Icon", at), image, {size, size}, ButtonOrder(button) + 2);
    }
    static int ButtonOrder(Object* button) {
        auto* s = button->GetComponent<engine::SpriteRenderer>();
        return s ? s->order : kDrawHud;
    }
    // A button: its art, a collider the size of the art but never less than a finger's width (the pause button's
    // size: 44 CSS pixels on the smallest screen the page plays on), and the press look.
    template <class T>
    T* Make(Object* parent, const std::string& name, Vec3 at, ButtonKind kind, float scale, int order = kDrawHud + 2) {
        Object* o = Node(parent, name, at);
        bool wide = kind == ButtonKind::Wide;
        engine::Vec2 size = wide ? engine::Vec2{400 * scale, 120 * scale} : engine::Vec2{128 * scale, 128 * scale};
        Sprite(o, wide ? "Art/UI/button_wide" : "Art/UI/button_round", size, order);
        constexpr float kFinger = 96;  // virtual pixels
        o->AddComponent<engine::BoxCollider>()->size = {std::max(size.x, kFinger), std::max(size.y, kFinger), 10};
        T* button = o->AddComponent<T>();
        button->SetPressedImage(wide ? "Art/UI/button_wide_pressed" : "Art/UI/button_round_pressed");
        clickables.push_back(button);
        return button;
    }
    // A wide button with a localized caption (none: the code writes it).
    // With an icon, the icon stands at the left end and the caption is centred in the rest.
    template <class T>
    T* WideButton(Object* parent, const std::string& name, Vec3 at, const char* key, float scale = 0.9f,
                  const char* icon = nullptr) {
        int order = ButtonOrder(parent) + 2;
        T* button = Make<T>(parent, name, at, ButtonKind::Wide, scale, order);
        const float shift = icon ? 34 * scale : 0;
        auto* caption =
            Text(&button->GetObject(), "Caption", {shift, 4, -1}, 40 * std::min(1.0f, scale + 0.1f), order + 2, true);
        caption->box = {(icon ? 270 : 340) * scale, 84 * scale};
        // A caption would rather be a little smaller than break in two.
        caption->minFontSize = caption->fontSize * 0.55f;
        if (key) Localized(caption, key);
        if (icon) Icon(&button->GetObject(), icon, {-138 * scale, 4, -1}, 64 * scale);
        return button;
    }
    // What a screen shown over the game puts behind its own art and buttons (at depth `z` in it): a collider
    // over the whole view at any aspect, in front of the board, the HUD and the pause button, so that every
    // press around the screen stops there too; optionally a shade of that size.
    void Veil(Object* parent, float z, float shade = 0, int order = 0) {
        Object* veil = Node(parent, "Veil", {0, 0, z});
        if (shade > 0) Sprite(veil, "", {kVeilSize, kVeilSize}, order)->color = Color(0, 0, 0, shade);
        veil->AddComponent<engine::BoxCollider>()->size = {kVeilSize, kVeilSize, 10};
    }
    // A popup board with a title over a veil.
    Object* Popup(const std::string& name, const char* titleKey) {
        Object* p = Node(root, name, {0, 640, -20});
        Sprite(p, "Art/UI/panel_popup", {540, 630}, kDrawPopup);
        p->AddComponent<engine::BoxCollider>()->size = {540, 630, 10};
        Veil(p, 5, 0.4f, kDrawPopup - 1);
        p->AddComponent<PopIn>();
        // On the plaque of the board's art (its face: 340 x 74 of 600 x 700, centred 59 from the top), between
        // its nails (their inner edges 158.5 from the middle, drawn 0.9 of that) with room to spare.
        auto* title = Text(p, "Title", {0, 315 - 59 * 0.9f - 2, -1}, 50, kDrawPopup + 2, true);
        title->box = {kPopupTitleWidth, 60};
        Localized(title, titleKey);
        return p;
    }
};

// Where each crop's shade lies under it and how wide it is, in the 128-unit canvas of its art (y down), by
// kind and growth level: a taller crop stands lower in its cell, a bigger one casts a wider shade.
struct CropShade {
    float y, rx, ry;
};
constexpr CropShade kCropShades[] = {{99, 11, 3.5f}, {109.5f, 15, 4}, {118.5f, 18, 4.5f}, {96, 24, 4.5f}, {106, 34, 6},
                                     {116, 42, 7},   {98, 14, 3.5f},  {111, 18, 4.5f},    {119, 22, 5}};

void RegisterTemplates(engine::Engine& engine, const std::shared_ptr<engine::Material>& atlas) {
    auto& res = engine.GetResources();
    res.RegisterTemplate("Prefabs/FX/CollapseBurst", MakeCollapseBurst);
    res.RegisterTemplate("Prefabs/RoundGlow", [](engine::Scene& scene) {
        Object* o = scene.CreateObject("RoundGlow");
        Sprite(o, "Art/UI/round_glow", {170, 170}, kDrawTiles - 1);
        return o;
    });
    res.RegisterTemplate("Prefabs/GameTile", [](engine::Scene& scene) {
        Object* o = scene.CreateObject("GameTile");
        o->tag = "Draggable";
        o->AddComponent<Tiles::GameTile>();
        o->AddComponent<engine::BoxCollider>()->size = {kCell, kCell, 20};
        return o;
    });
    auto wiggle = res.LoadAnimationClip("Animations/TileWiggle");
    for (int type = 1; type <= GameManager::TilesType; ++type) {
        for (int size = 1; size <= GameManager::TilesSize; ++size) {
            std::string name = "Tile" + std::to_string(type * 10 + size);
            const CropShade shade = kCropShades[(type - 1) * GameManager::TilesSize + size - 1];
            res.RegisterTemplate("Prefabs/Tiles/" + name, [name, wiggle, atlas, shade](engine::Scene& scene) {
                Object* o = scene.CreateObject(name);
                Sprite(o, "Art/Tiles/" + name, {kCell - 8, kCell - 8}, kDrawTiles)->material = atlas;
                const float unit = (kCell - 8) / 128.0f;  // the crop art's own units
                Object* shadow = scene.CreateObject("Shadow", o);
                shadow->SetLocalPosition({0, (64 - shade.y) * unit, 0});
                Sprite(shadow, "Art/Tiles/Shadow", {2 * shade.rx * unit, 2 * shade.ry * unit}, kDrawTiles - 1)
                    ->material = atlas;
                shadow->AddComponent<Tiles::GroundShadow>();
                o->AddComponent<engine::AnimationPlayer>()->defaultClip = wiggle;
                auto* pop = o->AddComponent<PopIn>();  // a new or grown crop springs up in its cell
                pop->AtStart = true;
                pop->From = 0.55f;
                pop->Seconds = 0.34f;
                pop->Bounce = true;
                return o;
            });
        }
    }
}

}  // namespace

services::SimulatedAdLook VideoAdLook(engine::Scene& scene) {
    const LocalizedStrings* texts = LocalizedStrings::Instance(scene);
    if (!texts) return {"", "{0}", ""};
    const GameManager* game = GameManager::Instance(scene);
    const int moves = game && game->LManager ? game->LManager->MovesForVideo() : 0;
    // The seconds stay a placeholder: the video fills them in as it counts down.
    std::string countdown =
        moves > 0 ? texts->GetFormatString("AdRewardIn", {"{0}", std::to_string(moves)}) : texts->GetString("AdEndsIn");
    return {texts->GetString("Advertisement"), std::move(countdown), texts->GetString("AdThanks")};
}

namespace {

// The scene as it is built, one screen or area at a time, in the order of BuildGameScene (objects start and step
// in the order they are made, so it is part of the game). What a later part needs of an earlier one is kept here.
struct GameSceneBuild {
    explicit GameSceneBuild(engine::Engine& e) : engine(e), scene(e.GetScene()), res(e.GetResources()), b(scene) {}
    engine::Engine& engine;
    engine::Scene& scene;
    engine::Resources& res;
    Builder b;
    // The game's own elements, faded in at the first play.
    std::shared_ptr<engine::Material> atlas = std::make_shared<engine::Material>();
    // The managers take their references as the scene is built, and join it at the end, in this order of steps.
    std::unique_ptr<FXManager> fx = std::make_unique<FXManager>();
    std::unique_ptr<Tutorial> tutorial = std::make_unique<Tutorial>();
    std::unique_ptr<UIManager> ui = std::make_unique<UIManager>();
    std::unique_ptr<GameManager> gm = std::make_unique<GameManager>();
    Object* uiRoot = nullptr;
    Object* boardSpace = nullptr;
    Object* topScreen = nullptr;
    engine::AnimatedButton* pauseButton = nullptr;
    Banner* banner = nullptr;
    Object* pausePopUp = nullptr;
    Object* menuPanel = nullptr;
    float menuX = 0, settingsX = 0;  // where the menu and the settings stand on its panel
    engine::Button* fbMainButton = nullptr;
    engine::Button* hintsButton = nullptr;
    engine::Button* languageButton = nullptr;
    engine::TextRenderer* languageLabel = nullptr;

    void Begin();            // The atlas, the batch and the root of the interface.
    void Cameras();          // The cameras and their places, and the event system.
    void Services();         // The outside services.
    void Backdrop();         // The farm behind the game screen.
    void Board();            // The board and its soil.
    void Critter();          // The critter above the board.
    void TopBar();           // The top bar of the game screen and its pause button.
    void Hud();              // The score, the level, the moves and the offer of moves.
    void Banners();          // The words shown over the game.
    void PausePopup();       // The pause popup.
    void GameOverPopup();    // The game-over popup.
    void MainMenu();         // The main menu.
    void Settings();         // The settings, beside the main menu on its panel.
    void LeaderBoard();      // The leaderboard view.
    void TutorialScreens();  // The tutorial.
    void Sky();              // The sky of the menu and of the farm.
    void Effects();          // The effects and the debug line.
    void Managers();         // The managers.
    void GameRoot();         // The board owner with the screens, and the hint.
    void ColumnSizes();      // The captions of each column of buttons at one size.
    void MenuMeadow();       // The meadow at the foot of the menu, its crops and the best score.
};

void GameSceneBuild::MenuMeadow() {
    // The lower third of the menu: the farm's meadow (one stretch under the menu, one under the settings, edge
    // to edge), its crest below the last button, and on it a patch of ripe crops (around the best score, under
    // the menu).
    for (float x : {menuX, settingsX})
        Sprite(b.Node(menuPanel, "Meadow", {x, -570, 4}), "Art/Decor/menu_meadow", {1300, 480}, kDrawHud - 3);
    struct Crop {
        const char* art;
        float x, y, size;
    };
    constexpr Crop kCrops[] = {{"Art/Tiles/Tile13", -250, -548, 120}, {"Art/Tiles/Tile33", -170, -572, 100},
                               {"Art/Tiles/Tile23", 175, -570, 104},  {"Art/Tiles/Tile13", 255, -546, 112},
                               {"Art/Tiles/Tile22", -205, -610, 72},  {"Art/Tiles/Tile32", 215, -612, 72}};
    for (float x : {menuX, settingsX})
        for (const Crop& c : kCrops)
            Sprite(b.Node(menuPanel, "MeadowCrop", {x + c.x, c.y, 3}), c.art, {c.size, c.size}, kDrawHud - 2);
    Object* plaque = b.Node(menuPanel, "MenuBest", {menuX, -560, 2});
    Sprite(plaque, "Art/UI/panel_hud", {250, 125}, kDrawHud - 1);
    auto* caption = b.Text(plaque, "Caption", {0, 24, -1}, 26, kDrawHud);
    caption->box = {200, 32};
    b.Localized(caption, "BestScore");
    auto* number = b.Text(plaque, "Number", {0, -16, -1}, 44, kDrawHud, true);
    number->box = {200, 50};
    auto* best = b.Node(menuPanel, "MenuBestScore", {0, 0, 0})->AddComponent<MenuBestScore>();  // awake while hidden
    best->LManager = gm->LManager;
    best->Plaque = plaque;
    best->Number = number;
}

void GameSceneBuild::ColumnSizes() {
    // A column whose captions come in three or four sizes looks unfinished in the longer languages: each reads
    // at the size its longest caption needs.
    engine::Component* const columns[][6] = {
        {ui->playBotton, ui->settingButton, ui->lBBottonStart},
        {ui->musicButton, ui->soundsButton, hintsButton, ui->helpButton, languageButton, ui->exitButtonLeft},
        {ui->resumeBotton, ui->resetGamePauseBotton, ui->lBBottonPause, ui->exitButtonUp},
        {ui->resetGameOverBotton, ui->exitButtonUpGameOver},
        {ui->worldLBButton, ui->friendsLBButton, ui->inviteFriendsButton, ui->shareScoreButton},
    };
    int group = 0;
    for (const auto& column : columns) {
        ++group;
        for (engine::Component* button : column) {
            Object* caption = button ? button->GetObject().FindChild("Caption") : nullptr;
            if (auto* text = caption ? caption->GetComponent<engine::TextRenderer>() : nullptr) text->fitGroup = group;
        }
    }
}

void GameSceneBuild::Begin() {
    RegisterTemplates(engine, atlas);
    scene.BeginBatch();
    ui->AtlasElements = atlas;
    gm->UI = ui.get();
    gm->tutorial = tutorial.get();

    uiRoot = scene.CreateObject("UI Root");
    uiRoot->AddComponent<engine::UIRoot>();
    b.root = uiRoot;
    b.atlas = atlas;
}

void GameSceneBuild::Cameras() {
    // Where the cameras stand: the menu above the game, the leaderboard beside the menu. They are laid out
    // with the rest of the interface, so they move with it when a narrow screen shrinks it. The game screen
    // is the board's bottom plus one unit (the screen is two units high), which the screens compute.
    Object* startMarker = scene.CreateObject("StartCamerasPosition", uiRoot);
    startMarker->SetLocalPosition({0, kMenuY * kPx, -10 * kPx});
    ui->StartCamerasPosition = startMarker;
    Object* leaderMarker = scene.CreateObject("LeaderBoardPosition", uiRoot);
    leaderMarker->SetLocalPosition({kLeaderX * kPx, kMenuY * kPx, -10 * kPx});
    ui->LeaderBoardPosition = leaderMarker;
    Object* cameraObject = scene.CreateObject("Main Camera");
    cameraObject->tag = "MainCamera";
    cameraObject->SetPosition({0, kMenuY, -10});
    cameraObject->AddComponent<engine::Camera>()->background = Color::Hex(0x6cc2ee);  // the sky of the backdrop
    ui->Cameras = {cameraObject};
    scene.CreateObject("EventSystem")->AddComponent<engine::UIEventSystem>();
}

void GameSceneBuild::Services() {
    // The outside services: simulated video ads drawn over the game, analytics written to the data folder.
    auto* services = scene.CreateObject("Services")->AddComponent<services::ServiceProvider>();
    auto adScreen =
        std::make_shared<services::SimulatedAdScreen>(engine, [&scene = scene] { return VideoAdLook(scene); });
    services->vungle = std::make_shared<services::SimulatedVungle>(adScreen);
    services->unityAds = std::make_shared<services::SimulatedUnityAds>(adScreen);
    services->analytics = std::make_shared<services::JsonLinesAnalytics>(engine.DataFolderPath() + "/analytics.jsonl");
}

void GameSceneBuild::Backdrop() {
    // The farm behind the game screen: its plain meadow band (720 of its 1600 units) lies behind the board. It
    // is drawn wider than the design so that 3:4 screens are covered too.
    Object* backdrop = scene.CreateObject("Background", uiRoot);
    constexpr float kBackdropScale = 1000.0f / 720.0f;
    backdrop->SetLocalPosition({0, -30 + 340 * kBackdropScale, 50});
    Sprite(backdrop, "Art/Decor/background", {720 * kBackdropScale, 1600 * kBackdropScale}, -10);
}

void GameSceneBuild::Board() {
    // The board, drawn a little smaller than the design's width so that its frame keeps clear of the screen's
    // sides; what is laid out on it (the tutorial's arrow) shares its space.
    boardSpace = b.Node(uiRoot, "BoardSpace", {0, 0, 0});
    boardSpace->SetLocalScale({kBoardScale, kBoardScale, 1});
    Object* field = scene.CreateObject("Field", boardSpace);
    field->SetLocalPosition({-kBoardWidth / 2.0f, 0, 0});
    auto* container = field->AddComponent<engine::Widget>();
    container->width = kBoardWidth;
    container->height = kBoardWidth;
    container->pivot = {0, 0};
    gm->Container = container;
    field->AddComponent<engine::ClipToWidget>();
    // The soil art has cells of 132.48 units inside a border of 28.8: scaled so that its cells are ours.
    Object* soil = scene.CreateObject("GameField", boardSpace);  // beside the board: its border lies outside the cells
    soil->SetLocalPosition({0, kBoardWidth / 2.0f, 2});
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): a positive constant, rounded where std::lround cannot run
    constexpr int kSoil = static_cast<int>(720.0f * kCell / 132.48f + 0.5f);
    auto* gameField = soil->AddComponent<engine::Widget>();
    gameField->width = gameField->height = kSoil;
    ui->gameField = gameField;
    Sprite(soil, "Art/UI/board_back", {}, kDrawBoard)->material = atlas;
    Object* highlight = scene.CreateObject("LineHighlight", field);
    Sprite(highlight, "Art/FX/line_highlight", {kCell, kBoardWidth}, kDrawHighlight);
    fx->lineHighlight = highlight;
}

void GameSceneBuild::Critter() {
    // The critter above the board, where eaten crops fly.
    Object* character = scene.CreateObject("Character", uiRoot);
    character->SetLocalPosition({-20, kBoardWidth + 200.0f, -5});
    BuildCharacterRig(engine, character, 260, atlas);
    // The figure hangs from a node of its own, so that a cheer can lift it whatever the animations do to its parts.
    Object* cheer = scene.CreateObject("Cheer", character);
    character->FindChild("Rig")->SetParent(cheer, false);
    auto* animator = character->AddComponent<engine::Animator>();
    animator->AddState(res.LoadAnimationClip("Animations/Eating"));
    for (int n = 1; auto clip = res.LoadAnimationClip("Animations/Idle" + std::to_string(n)); ++n)
        animator->AddState(clip);
    gm->CharAnimation = character->AddComponent<CharacterAnimation>();
}

void GameSceneBuild::TopBar() {
    // The top bar: the pause button and the HUD, which slide in with the game and keep to the top of the view.
    topScreen = b.Node(uiRoot, "TopScreenPosition", {0, 0, 0});
    ui->TopScreenPosition = topScreen;
    pauseButton = b.Make<engine::AnimatedButton>(topScreen, "PauseButton", {298, -66, -6}, ButtonKind::Round, 0.75f);
    ui->pauseBotton = pauseButton;
    b.Icon(&pauseButton->GetObject(), "Art/UI/icon_pause", {0, 3, -1}, 60);
}

void GameSceneBuild::Hud() {
    // HUD: the score plaque with the level and its bar, the moves badge, the offer of moves for a video.
    Object* scorePanel = b.Node(topScreen, "ScorePanel", {-190, -110, 0});
    Sprite(scorePanel, "Art/UI/panel_hud", {300, 150}, kDrawHud - 1);
    ui->scorePanel = scorePanel;
    auto* scoreLabel = b.Text(scorePanel, "ScoreLabel", {0, 18, -1}, 58, kDrawHud, true);
    scoreLabel->box = {250, 64};
    ui->scoreLabel = scoreLabel;
    auto* levelLabel = b.Text(scorePanel, "LevelLabel", {0, -38, -1}, 30, kDrawHud);
    levelLabel->box = {250, 36};
    ui->levelLabel = levelLabel;
    // The level's bar under the score plaque, clear of the moves badge and its caption.
    Object* barBack = b.Node(scorePanel, "ScoreBarBack", {0, -98, 0});
    Sprite(barBack, "Art/UI/bar_back", {290, 32}, kDrawHud);
    Object* bar = b.Node(barBack, "ScoreBar", {0, 0, -1});
    ui->scoreFilledBar = Sprite(bar, "Art/UI/bar_fill", {290, 32}, kDrawHud + 1);
    Object* movePanel = b.Node(topScreen, "MovePanel", {120, -110, 0});
    ui->MovePanel = movePanel;
    auto* movesPlate = Sprite(movePanel, "Art/UI/panel_moves", {160, 160}, kDrawHud - 1);
    auto* movesLabel = b.Text(movePanel, "MovesLabel", {0, -6, -1}, 60, kDrawHud, true);
    movesLabel->box = {96, 70};
    ui->movesLabel = movesLabel;
    ui->movesBadge = movePanel->AddComponent<MovesBadge>();
    ui->movesBadge->Label = movesLabel;
    ui->movesBadge->Plate = movesPlate;
    auto* movesCaption = b.Text(movePanel, "MovesCaption", {0, -96, -1}, 24, kDrawHud, true);
    movesCaption->box = {170, 30};
    b.Localized(movesCaption, "Moves");
    auto* getMoves = b.Make<engine::AnimatedButton>(uiRoot, "GetMoves", {228, 912, -6}, ButtonKind::Wide, 0.58f);
    ui->getMoves = getMoves;
    ui->gameControls = {pauseButton, getMoves};
    b.Icon(&getMoves->GetObject(), "Art/UI/icon_video", {-82, 4, -1}, 56);
    // Right of the icon, never under it.
    auto* addedMovesLabel = b.Text(&getMoves->GetObject(), "AddedMoves", {30, 2, -1}, 30, kDrawHud + 3, true);
    addedMovesLabel->box = {150, 50};
    ui->AddedMoves = addedMovesLabel;
    // The video icon beats gently while the offer stands: it is an offer, not a label.
    auto* beat = getMoves->GetObject().FindChild("Icon")->AddComponent<engine::ScaleTweener>();
    beat->to = {1.18f, 1.18f, 1};
    beat->duration = 0.45f;
    beat->style = engine::TweenStyle::PingPong;
    beat->ease = engine::Ease::EaseInOutSine;
}

void GameSceneBuild::Banners() {
    // Words over the game: a plaque that pops in beside the critter, on its left, clear of its face, of the crops'
    // flight into its mouth and of the offer of moves on its right.
    Object* bannerObject = b.Node(uiRoot, "Banner", {kBannerX, kBannerY, -30});
    banner = bannerObject->AddComponent<Banner>();
    banner->Face = b.Node(bannerObject, "Face", {0, 0, 0});
    Sprite(banner->Face, "Art/UI/panel_hud", {kBannerWidth, 116}, kDrawPopup + 4);
    banner->Label = b.Text(banner->Face, "Text", {0, 2, -1}, 34, kDrawPopup + 5, true);
    banner->Label->box = {kBannerWidth - 28, 84};
    banner->Label->minFontSize = 20;  // a short word shrinks on its line rather than break
    banner->Face->SetActive(false);
    // The "Chain xN" call of a cascade, on the critter's other side, under the offer of moves.
    Object* chain = b.Node(uiRoot, "ChainCallout", {kChainX, kChainY, -30});
    for (int layer = 0; layer < 2; ++layer) {
        auto* t = b.Text(chain, layer ? "Text" : "Rim", {layer ? 0.0f : 3.0f, layer ? 0.0f : -4.0f, -1.0f - layer}, 46,
                         kDrawPopup + 4 + layer, true);
        t->box = {220, 64};
        t->color = kInk;
        if (layer) fx->chainLabel = t;
    }
    fx->chainCallout = chain;
    chain->SetActive(false);
}

void GameSceneBuild::PausePopup() {
    // The pause popup.
    pausePopUp = b.Popup("PausePopUp", "Paused");
    ui->PausePopUp = pausePopUp;
    ui->resumeBotton = b.WideButton<engine::AnimatedButton>(pausePopUp, "ResumeButton", {0, 120, -2}, "Resume", 0.9f,
                                                            "Art/UI/icon_play");
    ui->resetGamePauseBotton = b.WideButton<engine::AnimatedButton>(pausePopUp, "RestartButton", {0, 10, -2}, "Restart",
                                                                    0.9f, "Art/UI/icon_restart");
    ui->lBBottonPause = b.WideButton<engine::AnimatedButton>(pausePopUp, "LeaderboardButton", {0, -100, -2},
                                                             "Leaderboard", 0.9f, "Art/UI/icon_leaderboard");
    ui->exitButtonUp =
        b.WideButton<engine::Button>(pausePopUp, "MenuButton", {0, -210, -2}, "Exit", 0.9f, "Art/UI/icon_exit");
}

void GameSceneBuild::GameOverPopup() {
    // The game-over popup.
    Object* gameOverPopUp = b.Popup("GameOverPopUp", "GameOver");
    ui->gameOverPopUp = gameOverPopUp;
    auto* scoreCaption = b.Text(gameOverPopUp, "ScoreCaption", {-120, 150, -2}, 30, kDrawPopup + 2);
    scoreCaption->box = {220, 36};
    b.Localized(scoreCaption, "Score");
    ui->finishScoreLabel = b.Text(gameOverPopUp, "FinishScore", {-120, 95, -2}, 56, kDrawPopup + 2, true);
    auto* bestCaption = b.Text(gameOverPopUp, "BestCaption", {120, 150, -2}, 30, kDrawPopup + 2);
    bestCaption->box = {220, 36};
    b.Localized(bestCaption, "BestScore");
    ui->finishBestScoreLabel = b.Text(gameOverPopUp, "FinishBest", {120, 95, -2}, 56, kDrawPopup + 2, true);
    // The round's result between the numbers and the buttons: the level it reached, or, for a new best score, a
    // golden ribbon that beats, with stars thrown out from it.
    auto* reached = b.Text(gameOverPopUp, "LevelReached", {0, 24, -2}, 36, kDrawPopup + 2, true);
    reached->box = {420, 48};
    ui->levelReachedLabel = reached;
    Object* newBest = b.Node(gameOverPopUp, "NewBest", {0, 24, -3});
    Sprite(newBest, "Art/UI/panel_hud", {430, 78}, kDrawPopup + 3)->color = Color::Hex(0xffd23f);
    auto* newBestText = b.Text(newBest, "Text", {0, 2, -1}, 40, kDrawPopup + 5, true);
    newBestText->color = Color::Hex(0x9a3412);
    newBestText->box = {380, 54};
    b.Localized(newBestText, "NewBest");
    auto* beat = newBest->AddComponent<engine::ScaleTweener>();
    beat->to = {1.08f, 1.08f, 1};
    beat->duration = 0.5f;
    beat->style = engine::TweenStyle::PingPong;
    beat->ease = engine::Ease::EaseInOutSine;
    // The stars fly out sideways from the ribbon's two ends, never back over the buttons and numbers between them.
    for (float side : {-1.0f, 1.0f}) {
        auto* stars = Emitter(scene, newBest, side < 0 ? "Stars" : "StarsRight", "Art/FX/sparkle_star");
        stars->GetObject().SetLocalPosition({side * 215, -12, 1});
        stars->playOnAwake = true;
        stars->loop = true;
        stars->interval = 0.9f;
        stars->burstCount = 8;
        stars->direction = side < 0 ? 165 : 15;  // out and a little up
        stars->spread = 40;
        stars->speed = 320;
        stars->speedJitter = 0.4f;
        stars->gravity = 300;
        stars->lifetime = 0.9f;
        stars->color = kStarGold;
        stars->startSize = 50;
        stars->endSize = 0.5f;
        stars->spin = 200;
        stars->startRadius = 16;
        stars->order = kDrawPopup + 4;
    }
    newBest->SetActive(false);
    ui->newBestLabel = newBest;
    ui->resetGameOverBotton = b.WideButton<engine::AnimatedButton>(gameOverPopUp, "PlayAgainButton", {0, -80, -2},
                                                                   "PlayAgain", 0.9f, "Art/UI/icon_restart");
    ui->exitButtonUpGameOver = b.WideButton<engine::AnimatedButton>(gameOverPopUp, "MenuButton", {0, -200, -2}, "Exit",
                                                                    0.9f, "Art/UI/icon_exit");
    banner->Popups = {pausePopUp, gameOverPopUp};
}

void GameSceneBuild::MainMenu() {
    // The main menu and, to its right on the same sliding panel, the settings.
    menuPanel = b.Node(uiRoot, "MainMenuButtonsPanel", {-kDesignWidth / 2, kMenuY * kPx, 0});
    auto* menuWidget = menuPanel->AddComponent<engine::Widget>();
    // The settings lie one slide (twice the widget's width less the design's) right of the menu: far enough that
    // neither shows at the other's edge on a 3:4 screen.
    menuWidget->width = kMenuPanelWidth;
    menuWidget->height = 1280;
    menuWidget->pivot = {0, 0.5f};
    ui->MainMenuButtonsPanel = menuWidget;
    menuX = kDesignWidth / 2;
    settingsX = menuX + 2 * kMenuPanelWidth - kDesignWidth;
    // The logo: a signboard with the name lettered on it (tools/art/logo_letters.py draws the letters).
    Object* logo = b.Node(menuPanel, "Logo", {menuX, 440, 0});
    Sprite(logo, "Art/UI/logo", {600, 260}, kDrawHud);
    Sprite(b.Node(logo, "Name", {0, 0, -1}), "Art/UI/logo_letters", {600, 260}, kDrawHud + 1);
    Object* menuCritter = b.Node(menuPanel, "MenuCritter", {menuX, 170, -2});
    BuildCharacterRig(engine, menuCritter, 300, nullptr);
    ui->playBotton =
        b.WideButton<engine::Button>(menuPanel, "PlayButton", {menuX, -80, -2}, "Play", 0.9f, "Art/UI/icon_play");
    ui->settingButton = b.WideButton<engine::Button>(menuPanel, "SettingsButton", {menuX, -200, -2}, "Settings", 0.9f,
                                                     "Art/UI/icon_settings");
    ui->lBBottonStart = b.WideButton<engine::Button>(menuPanel, "LeaderboardButton", {menuX, -320, -2}, "Leaderboard",
                                                     0.9f, "Art/UI/icon_leaderboard");
    fbMainButton = b.WideButton<engine::Button>(menuPanel, "LoginButton", {menuX, -440, -2}, "LogIn");
    ui->fbLoginMainButton = fbMainButton;
    ui->fbLoginLabel = fbMainButton->GetObject().FindChild("Caption")->GetComponent<engine::TextRenderer>();
    Object* toggle = b.Node(&fbMainButton->GetObject(), "LoginToggle", {150, 0, -2});
    ui->fbLoginToggle = Sprite(toggle, "Art/UI/toggle_off", {48, 48}, kDrawHud + 4);
    ui->BundleVersion = b.Text(menuPanel, "BundleVersion", {menuX + 310, -622, 0}, 20, kDrawHud);
}

void GameSceneBuild::Settings() {
    // Titled as the popups and the leaderboard are: on a cream plaque between two nails.
    Object* plaque = b.Node(menuPanel, "SettingsPlaque", {settingsX, 440, 0});
    Sprite(plaque, "Art/UI/title_plaque", {420 * kTitleScale, 150 * kTitleScale}, kDrawHud);
    auto* settingsTitle =
        b.Text(menuPanel, "SettingsTitle", {settingsX, 440 - (89 - 75) * kTitleScale, -1}, 62, kDrawHud + 1, true);
    settingsTitle->box = {2 * (158.5f - 12) * kTitleScale, 66 * kTitleScale};
    b.Localized(settingsTitle, "Settings");
    auto* musicButton = b.WideButton<engine::Button>(menuPanel, "MusicButton", {settingsX, 200, -2}, "MusicOn", 0.9f,
                                                     "Art/UI/icon_music");
    auto* soundsButton = b.WideButton<engine::Button>(menuPanel, "SoundsButton", {settingsX, 80, -2}, "SoundsOn", 0.9f,
                                                      "Art/UI/icon_sound");
    // The hints switch, under the sound switches.
    hintsButton = b.WideButton<engine::Button>(menuPanel, "HintsButton", {settingsX, -40, -2}, "HintsOn", 0.9f,
                                               "Art/UI/icon_hint");
    auto* helpButton =
        b.WideButton<engine::Button>(menuPanel, "HelpButton", {settingsX, -160, -2}, "Help", 0.9f, "Art/UI/icon_help");
    auto* fbSettingsButton =
        b.WideButton<engine::Button>(menuPanel, "LoginSettingsButton", {settingsX, -200, -2}, "LogIn");
    ui->exitButtonLeft =
        b.WideButton<engine::Button>(menuPanel, "BackButton", {settingsX, -400, -2}, "Back", 0.9f, "Art/UI/icon_back");
    ui->musicButton = musicButton;
    ui->soundsButton = soundsButton;
    ui->helpButton = helpButton;
    ui->fbLoginSettingsButton = fbSettingsButton;
    // No login service stands behind these two: they stay hidden rather than do nothing.
    fbMainButton->GetObject().SetActive(false);
    fbSettingsButton->GetObject().SetActive(false);
    // The language, in the login button's place: a block of its own.
    languageButton = b.WideButton<engine::Button>(menuPanel, "LanguageButton", {settingsX, -280, -2}, nullptr, 0.9f,
                                                  "Art/UI/icon_language");
    languageLabel = languageButton->GetObject().FindChild("Caption")->GetComponent<engine::TextRenderer>();
    for (engine::Button* anchored : {musicButton, soundsButton, hintsButton, helpButton, fbSettingsButton}) {
        auto* w = anchored->GetObject().AddComponent<engine::Widget>();
        w->width = 400;
        w->height = 120;
    }
    ui->menuControls = {ui->playBotton, ui->settingButton, ui->lBBottonStart, fbMainButton};
    ui->settingsControls = {musicButton,      soundsButton,   hintsButton,       helpButton,
                            fbSettingsButton, languageButton, ui->exitButtonLeft};
    ui->musicLabel = musicButton->GetObject().FindChild("Caption")->GetComponent<engine::TextRenderer>();
    ui->soundsLabel = soundsButton->GetObject().FindChild("Caption")->GetComponent<engine::TextRenderer>();
}

void GameSceneBuild::LeaderBoard() {
    // The leaderboard view: the world's list (LeaderBoardView) under its two tabs, the player's generated name.
    scene.CreateObject("WorldScores")->AddComponent<WorldScores>();
    Object* board = b.Node(uiRoot, "LeaderBoard", {kLeaderX * kPx, kMenuY * kPx, 0});
    Sprite(board, "Art/UI/panel_popup", {600, 820}, kDrawPopup);
    b.Veil(board, 5);
    // On the plaque of the art, which is drawn 820 / 700 high here.
    auto* boardTitle = b.Text(board, "Title", {0, 410 - 59 * 820 / 700.0f - 2, -1}, 50, kDrawPopup + 1, true);
    boardTitle->box = {kBoardTitleWidth, 66};
    b.Localized(boardTitle, "Leaderboard");
    ui->worldLBButton = b.WideButton<engine::Button>(board, "WorldButton", {-130, 250, -2}, "World", 0.6f);
    ui->friendsLBButton = b.WideButton<engine::Button>(board, "FriendsButton", {130, 250, -2}, "Friends", 0.6f);
    auto* view = board->AddComponent<LeaderBoardView>();
    view->worldButton = ui->worldLBButton;
    view->friendsButton = ui->friendsLBButton;
    view->inkColor = kInk;
    view->ownColor = Color::Hex(0xb8460e);
    // What the list area says when it shows no rows: loading, no server, no scores yet, no friends service.
    auto* status = b.Text(board, "Status", {0, 60, -1}, 32, kDrawPopup + 1);
    status->wrapWidth = 460;
    status->box = {460, 170};
    view->status = status;
    view->retryButton = b.WideButton<engine::Button>(board, "RetryButton", {0, -80, -2}, "Retry", 0.6f);
    // The row template (kept hidden) and the rows of the list, laid out alike.
    auto makeRow = [&](const std::string& name, float y) {
        Object* row = b.Node(board, name, {0, y, -1});
        auto* item = row->AddComponent<LeaderBoardItem>();
        item->Index = b.Text(row, "Index", {-225, 0, -1}, 28, kDrawPopup + 1, true);
        item->Index->box = {80, 32};
        item->Name = b.Text(row, "Name", {-10, 0, -1}, 28, kDrawPopup + 1);
        item->Name->box = {330, 32};
        item->Score = b.Text(row, "Score", {212, 0, -1}, 28, kDrawPopup + 1, true);
        item->Score->box = {110, 32};
        Object* avatar = b.Node(row, "Avatar", {-150, 0, -1});
        item->Avatar = avatar->AddComponent<engine::TextureWidget>();
        item->Avatar->size = {56, 56};
        item->Avatar->order = kDrawPopup + 1;
        return item;
    };
    ui->leaderBoardItem = &makeRow("LeaderBoardItem", -80)->GetObject();
    constexpr int kRows = LeaderBoardView::kTopRows + 1 + 2 * LeaderBoardView::kAroundRows + 1;
    for (int i = 0; i < kRows; ++i) view->rows.push_back(makeRow("Row" + std::to_string(i), 190.0f - 33.0f * i));
    // The player's name on the list, which the player may change for another generated one.
    auto* you = b.Text(board, "PlayerName", {-97, -213, -1}, 27, kDrawPopup + 1);
    you->box = {286, 64};
    you->wrapWidth = 286;
    view->playerLabel = you;
    view->newNameButton = b.WideButton<engine::Button>(board, "NewNameButton", {180, -213, -2}, "NewName", 0.5f);
    // Without a sign-in service there is no one to invite and nowhere to share: these stay hidden.
    ui->inviteFriendsButton =
        b.WideButton<engine::Button>(board, "InviteButton", {-130, -200, -2}, "InviteFriends", 0.6f);
    ui->shareScoreButton = b.WideButton<engine::Button>(board, "ShareButton", {130, -200, -2}, "ShareScore", 0.6f);
    ui->inviteFriendsButton->GetObject().SetActive(false);
    ui->shareScoreButton->GetObject().SetActive(false);
    ui->exitButtonDown =
        b.WideButton<engine::Button>(board, "BackButton", {0, -322, -2}, "Back", 0.9f, "Art/UI/icon_back");
    ui->leaderBoardControls = {ui->worldLBButton,  ui->friendsLBButton, ui->inviteFriendsButton, ui->shareScoreButton,
                               ui->exitButtonDown, view->retryButton,   view->newNameButton};
}

void GameSceneBuild::TutorialScreens() {
    // The tutorial: two instructions that drop in above the board, an arrow, and the glow put on taught crops.
    // An instruction takes the presses on it, and lies behind a popup's veil.
    auto tutorialPopup = [&](const char* name, const char* key) {
        Object* p = b.Node(uiRoot, name, {0, kBoardWidth / 2.0f, -14});
        Sprite(p, "Art/UI/panel_hud", {580, 330}, kDrawTutorial);
        p->AddComponent<engine::BoxCollider>()->size = {580, 330, 10};
        // Inside the plaque's inner rim (252 x 96 of its 300 x 150, drawn 580 x 330) with a margin, above the
        // line that asks for a tap.
        auto* t = b.Text(p, "Text", {0, kTutorialTextY, -1}, 31, kDrawTutorial + 1);
        t->wrapWidth = kTutorialText.x;
        t->box = kTutorialText;
        b.Localized(t, key);
        auto* tap = b.Text(p, "Tap", {0, kTutorialTapY, -1}, kTutorialTapSize, kDrawTutorial + 1, true);
        tap->box = {kTutorialText.x, kTutorialTapSize * 1.5f};  // a CJK face's line is taller
        b.Localized(tap, "TapToContinue");
        p->AddComponent<TutorialPopUp>();
        return p;
    };
    ui->TutorialFirstPopUp = tutorialPopup("TutorialFirstPopUp", "TutorialFirst");
    ui->TutorialSecondPopUp = tutorialPopup("TutorialSecondPopUp", "TutorialSecond");
    Object* arrow = b.Node(boardSpace, "ArrowPopUp", {-200, 468, -32});
    ui->ArrowPopUp = arrow;
    Sprite(arrow, "Art/UI/tutorial_arrow", {110, 110}, kDrawTutorial + 2);
    auto* arrowSweep = arrow->AddComponent<engine::PositionTweener>();
    arrowSweep->from = {-200, 468, -32};
    arrowSweep->to = {100, 468, -32};
    arrowSweep->duration = 1.2f;
    arrowSweep->style = engine::TweenStyle::PingPong;
    arrowSweep->ease = engine::Ease::EaseInOutSine;
    // The taught line's glow, on the board under its crops, like the highlight of a drag.
    Object* taught = b.Node(&gm->Container->GetObject(), "TaughtLine", {0, 0, 1});
    tutorial->TaughtLine = Sprite(taught, "Art/FX/line_highlight", {kCell, kBoardWidth}, kDrawHighlight);
    taught->SetActive(false);
    Object* glow = scene.Instantiate(*res.LoadTemplate("Prefabs/RoundGlow"), uiRoot);
    glow->SetActive(false);
    tutorial->RoundGlow = glow->GetComponent<engine::SpriteRenderer>();
}

void GameSceneBuild::Sky() {
    // Clouds and birds drifting across the sky of the menu and of the farm.
    auto drifter = [&](const char* image, engine::Vec2 size, Vec3 area, engine::Vec2 areaSize, engine::Vec2 delay,
                       engine::Vec2 duration) {
        Object* a = b.Node(uiRoot, "DriftArea", area);
        auto* aw = a->AddComponent<engine::Widget>();
        aw->width = static_cast<int>(areaSize.x);
        aw->height = static_cast<int>(areaSize.y);
        aw->pivot = {0, 0};
        Object* d = b.Node(uiRoot, image, {area.x - 400, area.y, area.z});
        Sprite(d, std::string("Art/Decor/") + image, size, -5);
        auto* tw = d->AddComponent<engine::PositionTweener>();
        tw->duration = 0.1f;
        auto* drift = d->AddComponent<TweenRestartDelay>();
        drift->Anchor = aw;
        drift->Delay = delay;
        drift->Duration = duration;
    };
    // And a sky that is already dressed at the first frame, before the first drifter comes by.
    struct Still {
        const char* image;
        engine::Vec2 size;
        Vec3 at;
    };
    for (const Still& still :
         {Still{"cloud2", {260, 130}, {-300, 600, 48}}, Still{"cloud1", {200, 100}, {320, 250, 48}},
          Still{"cloud3", {220, 110}, {-340, -380, 48}}, Still{"bird2", {56, 35}, {-250, 330, 46}}}) {
        Object* o =
            b.Node(uiRoot, std::string("Still") + still.image, {still.at.x, kMenuY * kPx + still.at.y, still.at.z});
        Sprite(o, std::string("Art/Decor/") + still.image, still.size, -6);
    }
    drifter("cloud1", {240, 120}, {-620, kMenuY * kPx + 250, 40}, {1240, 360}, {0, 4}, {24, 34});
    drifter("cloud2", {240, 120}, {-620, kMenuY * kPx - 420, 40}, {1240, 300}, {3, 9}, {28, 40});
    drifter("cloud3", {240, 120}, {-620, 1150, 45}, {1240, 110}, {6, 14}, {30, 44});
    drifter("bird1", {64, 40}, {-560, kMenuY * kPx + 80, 30}, {1120, 400}, {4, 12}, {9, 14});
    drifter("bird2", {64, 40}, {-560, 1180, 35}, {1120, 80}, {10, 20}, {10, 15});
}

void GameSceneBuild::Effects() {
    // Effects.
    auto* star = Emitter(scene, uiRoot, "ParticleStar", "Art/FX/sparkle_star");
    fx->ParticleStar = star;
    star->burstCount = 1;
    star->speed = 0;
    star->lifetime = 0.9f;
    star->lifetimeJitter = 0;
    star->startSize = 26;
    star->endSize = 2.6f;
    star->spin = 120;
    star->order = kDrawTiles + 4;
    auto* glints = Emitter(scene, &star->GetObject(), "Glints", "Art/FX/burst_spark");
    glints->burstCount = 5;
    glints->speed = 90;
    glints->lifetime = 0.7f;
    glints->startSize = 14;
    glints->startRadius = 30;
    glints->order = kDrawTiles + 4;
    fx->collapseFX = scene.Instantiate(*res.LoadTemplate("Prefabs/FX/CollapseBurst"), uiRoot)
                         ->GetComponent<engine::ParticleEmitter>();
    auto* addedMoves = Emitter(scene, uiRoot, "AddedMovesBurst", "Art/FX/plus_one");
    fx->addedMovesFX = addedMoves;
    addedMoves->GetObject().SetLocalPosition({120, 1170, -8});
    addedMoves->playOnAwake = true;
    addedMoves->burstCount = 9;
    addedMoves->spread = 110;
    addedMoves->speed = 320;
    addedMoves->gravity = 380;
    addedMoves->lifetime = 0.8f;
    addedMoves->startSize = 44;
    addedMoves->endSize = 0.5f;
    addedMoves->order = kDrawHud - 2;  // from behind the badge: the number stays readable
    // A level finished: stars and sparks thrown out around its banner.
    auto* levelUp = Emitter(scene, uiRoot, "LevelUpBurst", "Art/FX/sparkle_star");
    // Deep gold, big and slow to shrink: over the pale sky and the grass they must not wash out.
    levelUp->color = kStarGold;
    levelUp->burstCount = 18;
    levelUp->speed = 360;
    levelUp->gravity = 260;
    levelUp->lifetime = 1.0f;
    levelUp->startSize = 58;
    levelUp->endSize = 0.6f;
    levelUp->spin = 240;
    levelUp->order = kDrawPopup + 3;  // behind the banner's plaque: the words stay readable
    auto* levelUpSparks = Emitter(scene, &levelUp->GetObject(), "Sparks", "Art/FX/burst_spark");
    levelUpSparks->burstCount = 12;
    levelUpSparks->speed = 420;
    levelUpSparks->lifetime = 0.5f;
    levelUpSparks->startSize = 26;
    levelUpSparks->order = kDrawPopup + 3;
    ui->levelUpBurst = levelUp;

    Object* debugObject = b.Node(uiRoot, "Debug", {-340, kMenuY * kPx + 600, -1});
    auto* debug = debugObject->AddComponent<engine::TextRenderer>();
    debug->fontSize = 18;
    debug->align = engine::TextAlign::Left;
    debug->order = kDrawPopup + 9;
    ui->debug = debug;
}

void GameSceneBuild::Managers() {
    // Managers.
    Object* managers = scene.CreateObject("Managers");
    gm->LManager = managers->AddComponent<LevelsManager>();
    managers->AddComponent(std::move(fx));
    auto* sound = managers->AddComponent<SoundManager>();
    gm->SManager = sound;
    for (const ClipSlot& slot : kClipTable) sound->*slot.field = res.LoadSoundClip(std::string("Sounds/") + slot.file);
    for (engine::Clickable* c : b.clickables) {
        if (auto* button = dynamic_cast<engine::Button*>(c)) button->onClick.Add([sound] { sound->PlayClickButton(); });
        if (auto* button = dynamic_cast<engine::AnimatedButton*>(c))
            button->onPress.Add([sound] { sound->PlayClickButton(); });
    }
    managers->AddComponent(std::move(tutorial));
    ui->facebookManager = managers->AddComponent<FacebookManager>();
    auto* language = managers->AddComponent<LanguageChoice>();
    language->languageButton = languageButton;
    language->languageLabel = languageLabel;
    ui->banner = banner;
}

void GameSceneBuild::GameRoot() {
    // The root: the screens start before the board owner, whose start writes the first score.
    Object* root = scene.CreateObject("GameManager");
    root->AddComponent(std::move(ui));
    GameManager* game = root->AddComponent(std::move(gm));

    // The hint.
    auto* hint = scene.CreateObject("Hint")->AddComponent<Hint>();
    hint->GManager = game;
    hint->hintsButton = hintsButton;
    hint->hintsLabel = hintsButton->GetObject().FindChild("Caption")->GetComponent<engine::TextRenderer>();

    scene.EndBatch();
}

}  // namespace

// The parts in the order they are built: each part takes what the ones before it made.
struct GameSceneSteps::Build : GameSceneBuild {
    using GameSceneBuild::GameSceneBuild;
    size_t next = 0;
};

namespace {
constexpr void (GameSceneBuild::*kParts[])() = {
    &GameSceneBuild::Begin,       &GameSceneBuild::Cameras,       &GameSceneBuild::Services,
    &GameSceneBuild::Backdrop,    &GameSceneBuild::Board,         &GameSceneBuild::Critter,
    &GameSceneBuild::TopBar,      &GameSceneBuild::Hud,           &GameSceneBuild::Banners,
    &GameSceneBuild::PausePopup,  &GameSceneBuild::GameOverPopup, &GameSceneBuild::MainMenu,
    &GameSceneBuild::Settings,    &GameSceneBuild::LeaderBoard,   &GameSceneBuild::TutorialScreens,
    &GameSceneBuild::Sky,         &GameSceneBuild::Effects,       &GameSceneBuild::Managers,
    &GameSceneBuild::ColumnSizes, &GameSceneBuild::MenuMeadow,    &GameSceneBuild::GameRoot,
};
}  // namespace

GameSceneSteps::GameSceneSteps(engine::Engine& engine) : build_(std::make_unique<Build>(engine)) {}
GameSceneSteps::~GameSceneSteps() = default;

bool GameSceneSteps::Next() {
    if (build_->next >= std::size(kParts)) return false;
    (*build_.*kParts[build_->next++])();
    return build_->next < std::size(kParts);
}

void BuildGameScene(engine::Engine& engine) {
    GameSceneSteps steps(engine);
    while (steps.Next()) {
    }
}

}  // namespace haymaw
