#include "Assets/Scene/GameScene.h"

#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "Assets/Code/CharacterAnimation.h"
#include "Assets/Code/FXManager.h"
#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/LocalizeComponent.h"
#include "Assets/Code/SoundManager.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "Assets/Code/Tutorial.h"
#include "Assets/Code/UIManager.h"
#include "engine/Animation.h"
#include "engine/Particles.h"
#include "engine/Engine.h"
#include "engine/Physics.h"
#include "engine/Rendering.h"
#include "engine/Widget.h"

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
constexpr int kDrawBoard = 0, kDrawHighlight = 5, kDrawTiles = 10, kDrawCharacter = 8, kDrawHud = 20, kDrawPopup = 30;

const Color kInk = Color::Hex(0x4a2c17);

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
void BuildCharacterRig(engine::Engine& engine, Object* character, float displaySize) {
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
        Sprite(art, "Art/Character/" + name, {displaySize, displaySize}, kDrawCharacter);
        pivots[name] = {joint, pivot};
    }
    // At rest: eyes open, mouth closed; the other faces wait, invisible, for the animations to show them.
    for (const char* hidden : {"eyes_closed", "eyes_look_left", "eyes_look_right", "mouth_open", "mouth_chew", "crumbs"})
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

engine::TextRenderer* Label(engine::Scene& scene, Object* parent, const char* name, Vec3 at, float px, Color color,
                            int order, bool bold = false) {
    Object* o = scene.CreateObject(name, parent);
    o->SetLocalPosition(at);
    auto* t = o->AddComponent<engine::TextRenderer>();
    t->fontSize = px;
    t->color = color;
    t->order = order;
    t->bold = bold;
    return t;
}

void Localized(engine::TextRenderer* label, const char* key) {
    label->GetObject().AddComponent<LocalizeComponent>()->Key = key;
}

void RegisterTemplates(engine::Engine& engine) {
    auto& res = engine.GetResources();
    res.RegisterTemplate("Prefabs/FX/CollapseBurst", MakeCollapseBurst);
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
            res.RegisterTemplate("Prefabs/Tiles/" + name, [name, wiggle](engine::Scene& scene) {
                Object* o = scene.CreateObject(name);
                auto* art = o->AddComponent<engine::SpriteRenderer>();
                art->image = "Art/Tiles/" + name;
                art->size = {kCell - 8, kCell - 8};
                art->order = kDrawTiles;
                o->AddComponent<engine::AnimationPlayer>()->defaultClip = wiggle;
                return o;
            });
        }
    }
}

}  // namespace

void BuildGameScene(engine::Engine& engine) {
    RegisterTemplates(engine);
    engine::Scene& scene = engine.GetScene();
    auto& res = engine.GetResources();
    scene.BeginBatch();

    Object* cameraObject = scene.CreateObject("Main Camera");
    cameraObject->tag = "MainCamera";
    cameraObject->SetPosition({0, 0.97f, -10});
    cameraObject->AddComponent<engine::Camera>()->background = Color::Hex(0x8fc25a);

    Object* uiRoot = scene.CreateObject("UI Root");
    uiRoot->AddComponent<engine::UIRoot>();
    // The backdrop's plain meadow band (720 of its 1600 units) lies behind the board; it is drawn wider than
    // the design so that 3:4 screens are covered too.
    Object* backdrop = scene.CreateObject("Background", uiRoot);
    constexpr float kBackdropScale = 1000.0f / 720.0f;
    backdrop->SetLocalPosition({0, -30 + 340 * kBackdropScale, 50});
    Sprite(backdrop, "Art/Decor/background", {720 * kBackdropScale, 1600 * kBackdropScale}, -10);

    // The board.
    Object* field = scene.CreateObject("Field", uiRoot);
    field->SetLocalPosition({-kBoardWidth / 2.0f, 0, 0});
    auto* container = field->AddComponent<engine::Widget>();
    container->width = kBoardWidth;
    container->height = kBoardWidth;
    container->pivot = {0, 0};
    // The soil art has cells of 132.48 units inside a border of 28.8: scaled so its cells are ours.
    Object* soil = scene.CreateObject("Soil", field);
    soil->SetLocalPosition({kBoardWidth / 2.0f, kBoardWidth / 2.0f, 2});
    constexpr float kSoil = 720.0f * kCell / 132.48f;
    Sprite(soil, "Art/UI/board_back", {kSoil, kSoil}, kDrawBoard);
    Object* highlight = scene.CreateObject("LineHighlight", field);
    Sprite(highlight, "Art/FX/line_highlight", {kCell, kBoardWidth}, kDrawHighlight);

    // The critter above the board, where eaten crops fly.
    Object* character = scene.CreateObject("Character", uiRoot);
    character->SetLocalPosition({0, kBoardWidth + 200.0f, -5});
    BuildCharacterRig(engine, character, 260);
    auto* animator = character->AddComponent<engine::Animator>();
    animator->AddState(res.LoadAnimationClip("Animations/Eating"));
    for (int n = 1; auto clip = res.LoadAnimationClip("Animations/Idle" + std::to_string(n)); ++n) animator->AddState(clip);
    auto* charAnimation = character->AddComponent<CharacterAnimation>();

    // HUD.
    Object* hud = scene.CreateObject("HUD", uiRoot);
    Object* plaque = scene.CreateObject("ScorePanel", hud);
    plaque->SetLocalPosition({-150, 1170, 1});
    Sprite(plaque, "Art/UI/panel_hud", {300, 150}, kDrawHud - 1);
    auto* scoreLabel = Label(scene, hud, "Score", {-150, 1190, 0}, 60, kInk, kDrawHud, true);
    auto* levelLabel = Label(scene, hud, "Level", {-150, 1132, 0}, 32, kInk, kDrawHud);
    Object* badge = scene.CreateObject("MovePanel", hud);
    badge->SetLocalPosition({200, 1170, 1});
    Sprite(badge, "Art/UI/panel_moves", {170, 170}, kDrawHud - 1);
    auto* movesLabel = Label(scene, hud, "Moves", {200, 1166, 0}, 64, kInk, kDrawHud, true);
    Object* barBack = scene.CreateObject("ScoreBarBack", hud);
    barBack->SetLocalPosition({0, 1040, 0});
    Sprite(barBack, "Art/UI/bar_back", {420, 40}, kDrawHud);
    Object* bar = scene.CreateObject("ScoreBar", hud);
    bar->SetLocalPosition({0, 1040, -1});
    auto* barFill = Sprite(bar, "Art/UI/bar_fill", {420, 40}, kDrawHud + 1);
    Object* getMoves = scene.CreateObject("GetMoves", hud);
    getMoves->SetLocalPosition({0, 990, 0});

    // Game over.
    Object* popup = scene.CreateObject("GameOverPopUp", uiRoot);
    popup->SetLocalPosition({0, 400, -20});
    Sprite(popup, "Art/UI/panel_popup", {540, 630}, kDrawPopup);
    Localized(Label(scene, popup, "Title", {0, 150, 0}, 60, kInk, kDrawPopup + 1, true), "GameOver");
    auto* finishScore = Label(scene, popup, "FinishScore", {0, 50, 0}, 64, kInk, kDrawPopup + 1, true);
    auto* finishBest = Label(scene, popup, "FinishBest", {0, -40, 0}, 40, kInk, kDrawPopup + 1);
    Localized(Label(scene, popup, "Hint", {0, -150, 0}, 34, kInk, kDrawPopup + 1), "TapToContinue");

    // Effects.
    auto* star = Emitter(scene, uiRoot, "ParticleStar", "Art/FX/sparkle_star");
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
    Object* collapse = scene.Instantiate(*res.LoadTemplate("Prefabs/FX/CollapseBurst"), field);
    auto* addedMoves = Emitter(scene, hud, "AddedMovesBurst", "Art/FX/plus_one");
    addedMoves->GetObject().SetLocalPosition({200, 1170, -3});
    addedMoves->playOnAwake = true;
    addedMoves->burstCount = 9;
    addedMoves->direction = 90;
    addedMoves->spread = 110;
    addedMoves->speed = 320;
    addedMoves->gravity = 380;
    addedMoves->lifetime = 0.8f;
    addedMoves->startSize = 44;
    addedMoves->endSize = 0.5f;
    addedMoves->order = kDrawHud + 5;

    // Managers.
    Object* managers = scene.CreateObject("Managers");
    auto* levels = managers->AddComponent<LevelsManager>();
    auto* fx = managers->AddComponent<FXManager>();
    fx->lineHighlight = highlight;
    fx->ParticleStar = star;
    fx->collapseFX = collapse->GetComponent<engine::ParticleEmitter>();
    fx->addedMovesFX = addedMoves;
    auto* sound = managers->AddComponent<SoundManager>();
    auto clip = [&](const char* name) { return res.LoadSoundClip(std::string("Sounds/") + name); };
    sound->background = clip("background");
    sound->nextLevel = clip("nextLevel");
    sound->eat = clip("eat");
    sound->combine = clip("combine");
    sound->move = clip("move");
    sound->addMoves = clip("addMoves");
    sound->shakeNose = clip("shakeNose");
    sound->sniff = clip("sniff");
    sound->kwik3 = clip("kwik3");
    sound->kwik1 = clip("kwik1");
    sound->kwik2 = clip("kwik2");
    sound->kwik7 = clip("kwik7");
    sound->kwik8 = clip("kwik8");
    sound->button = clip("button");
    auto* tutorial = managers->AddComponent<Tutorial>();

    // The root: the screens must start before the board owner, whose start writes the first score.
    Object* root = scene.CreateObject("GameManager");
    auto* ui = root->AddComponent<UIManager>();
    ui->scoreLabel = scoreLabel;
    ui->levelLabel = levelLabel;
    ui->movesLabel = movesLabel;
    ui->finishScoreLabel = finishScore;
    ui->finishBestScoreLabel = finishBest;
    ui->scoreFilledBar = barFill;
    ui->getMoves = getMoves;
    ui->gameOverPopUp = popup;
    ui->MovePanel = badge;
    auto* gm = root->AddComponent<GameManager>();
    gm->LManager = levels;
    gm->Container = container;
    gm->UI = ui;
    gm->tutorial = tutorial;
    gm->SManager = sound;
    gm->CharAnimation = charAnimation;

    scene.EndBatch();
}

}  // namespace haymaw
