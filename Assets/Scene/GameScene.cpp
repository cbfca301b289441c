#include "Assets/Scene/GameScene.h"

#include <string>

#include "Assets/Code/CharacterAnimation.h"
#include "Assets/Code/FXManager.h"
#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/SoundManager.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "Assets/Code/Tutorial.h"
#include "Assets/Code/UIManager.h"
#include "engine/Animation.h"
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
const Color kCream = Color::Hex(0xfff6d8);

engine::SpriteRenderer* Rect(Object* o, engine::Vec2 size, Color color, int order) {
    auto* r = o->AddComponent<engine::SpriteRenderer>();
    r->size = size;
    r->color = color;
    r->order = order;
    return r;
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

void RegisterTemplates(engine::Engine& engine) {
    auto& res = engine.GetResources();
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

    // The board.
    Object* field = scene.CreateObject("Field", uiRoot);
    field->SetLocalPosition({-kBoardWidth / 2.0f, 0, 0});
    auto* container = field->AddComponent<engine::Widget>();
    container->width = kBoardWidth;
    container->height = kBoardWidth;
    container->pivot = {0, 0};
    Object* soil = scene.CreateObject("Soil", field);
    soil->SetLocalPosition({kBoardWidth / 2.0f, kBoardWidth / 2.0f, 2});
    Rect(soil, {kBoardWidth + 24.0f, kBoardWidth + 24.0f}, Color::Hex(0x6b4526), kDrawBoard);
    for (int x = 0; x < GameManager::FieldSize; ++x) {
        for (int y = 0; y < GameManager::FieldSize; ++y) {
            Object* cell = scene.CreateObject("Cell", field);
            cell->SetLocalPosition({kCell * (x + 0.5f), kCell * (y + 0.5f), 1});
            Rect(cell, {kCell - 6.0f, kCell - 6.0f}, Color::Hex((x + y) % 2 ? 0x94673d : 0x8a5d35), kDrawBoard);
        }
    }
    Object* highlight = scene.CreateObject("LineHighlight", field);
    Rect(highlight, {kCell - 4.0f, kBoardWidth - 4.0f}, Color(1, 0.97f, 0.85f, 0.35f), kDrawHighlight);

    // The critter above the board, where eaten crops fly.
    Object* character = scene.CreateObject("Character", uiRoot);
    character->SetLocalPosition({0, kBoardWidth + 230.0f, -5});
    Rect(character, {220, 220}, Color::Hex(0xc9a27a), kDrawCharacter);
    character->AddComponent<engine::AnimationPlayer>()->defaultClip = res.LoadAnimationClip("Animations/Munch");
    auto* charAnimation = character->AddComponent<CharacterAnimation>();

    // HUD.
    Object* hud = scene.CreateObject("HUD", uiRoot);
    auto* scoreLabel = Label(scene, hud, "Score", {-190, 1190, 0}, 64, kInk, kDrawHud, true);
    auto* movesLabel = Label(scene, hud, "Moves", {190, 1190, 0}, 64, kInk, kDrawHud, true);
    auto* levelLabel = Label(scene, hud, "Level", {0, 1105, 0}, 40, kInk, kDrawHud);
    Object* barBack = scene.CreateObject("ScoreBarBack", hud);
    barBack->SetLocalPosition({0, 1050, 0});
    Rect(barBack, {420, 28}, Color::Hex(0x6b4526), kDrawHud);
    Object* bar = scene.CreateObject("ScoreBar", hud);
    bar->SetLocalPosition({0, 1050, -1});
    auto* barFill = Rect(bar, {412, 20}, Color::Hex(0xe8c04a), kDrawHud + 1);
    Object* getMoves = scene.CreateObject("GetMoves", hud);
    getMoves->SetLocalPosition({0, 990, 0});

    // Game over.
    Object* popup = scene.CreateObject("GameOverPopUp", uiRoot);
    popup->SetLocalPosition({0, 360, -20});
    Rect(popup, {560, 420}, Color(kCream.r, kCream.g, kCream.b, 0.96f), kDrawPopup);
    Label(scene, popup, "Title", {0, 130, 0}, 64, kInk, kDrawPopup + 1, true)->text = "Game over";
    auto* finishScore = Label(scene, popup, "FinishScore", {0, 40, 0}, 56, kInk, kDrawPopup + 1, true);
    auto* finishBest = Label(scene, popup, "FinishBest", {0, -40, 0}, 40, kInk, kDrawPopup + 1);
    Label(scene, popup, "Hint", {0, -140, 0}, 34, kInk, kDrawPopup + 1)->text = "Tap to play again";

    // Managers.
    Object* managers = scene.CreateObject("Managers");
    auto* levels = managers->AddComponent<LevelsManager>();
    auto* fx = managers->AddComponent<FXManager>();
    fx->lineHighlight = highlight;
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
