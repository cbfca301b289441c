#include "Assets/Scene/GameScene.h"

#include <string>

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Physics.h"
#include "engine/Rendering.h"

// A first look at the farm while the board rules are being written: a 5 x 5 patch of crops that can be picked
// up and dropped (they spring back home), a title, a hint line and the music. It exercises the window,
// drawing, text, touch, sound and screenshots end to end.
namespace haymaw {

namespace {

using engine::Vec3;

constexpr float kCell = 0.2f;  // world units; the screen is 2 units high

Vec3 CellCentre(int x, int y) { return {(x - 2) * kCell, (y - 2) * kCell - 0.1f, 0}; }

class PickUpCrops : public engine::Component {
public:
    engine::TextRenderer* hint = nullptr;

protected:
    void Start() override {
        auto& res = GetEngine().GetResources();
        if (auto music = res.LoadSoundClip("Sounds/background")) GetEngine().Audio().Play(*music, 0.5f, true);
        pickSound_ = res.LoadSoundClip("Sounds/move");
        dropSound_ = res.LoadSoundClip("Sounds/combine");
    }

    void Update() override {
        auto& engine = GetEngine();
        auto& input = engine.GetInput();
        if (input.KeyPressed(engine::Key::Escape) || input.KeyPressed(engine::Key::Back)) engine.Quit();
        engine::Camera* cam = engine.MainCamera();
        if (!cam) return;
        engine::Ray ray = cam->ScreenPointToRay(input.PointerPosition());
        if (input.PointerHeld() && !held_) {
            auto hit = engine::Physics::Raycast(GetScene(), ray);
            if (hit && hit->object->tag == "Draggable") {
                held_ = hit->object;
                home_ = held_->Position();
                offset_ = held_->Position() - hit->point;
                GetScene().Tweens().Stop(*held_);
                held_->SetLocalScale({1.15f, 1.15f, 1});
                if (pickSound_) engine.Audio().Play(*pickSound_, 1, false);
                ++picks_;
            }
        }
        if (held_ && input.PointerHeld()) {
            Vec3 p = ray.origin + offset_;
            held_->SetPosition({p.x, p.y, home_.z - 0.5f});
        }
        if (held_ && !input.PointerHeld()) {
            engine::Object* crop = held_;
            crop->SetLocalScale({1, 1, 1});
            GetScene().Tweens().MoveTo(*crop, home_, {0.45, engine::Ease::Spring, 0, {}});
            if (dropSound_) engine.Audio().Play(*dropSound_, 0.6f, false);
            held_ = nullptr;
        }
        if (hint) hint->text = picks_ == 0 ? "Pick up a crop" : "Crops picked: " + std::to_string(picks_);
    }

private:
    engine::Object* held_ = nullptr;
    Vec3 home_;
    Vec3 offset_;
    int picks_ = 0;
    std::shared_ptr<const engine::SoundClip> pickSound_;
    std::shared_ptr<const engine::SoundClip> dropSound_;
};

}  // namespace

void BuildGameScene(engine::Engine& engine) {
    engine::Scene& scene = engine.GetScene();
    scene.BeginBatch();

    engine::Object* cameraObject = scene.CreateObject("Main Camera");
    cameraObject->tag = "MainCamera";
    cameraObject->SetPosition({0, 0, -10});
    auto* camera = cameraObject->AddComponent<engine::Camera>();
    camera->background = engine::Color::Hex(0x8fc25a);

    engine::Object* field = scene.CreateObject("Field");
    auto* soil = field->AddComponent<engine::SpriteRenderer>();
    soil->size = {kCell * 5 + 0.06f, kCell * 5 + 0.06f};
    soil->color = engine::Color::Hex(0x7a5230);
    field->SetPosition({0, -0.1f, 1});

    for (int x = 0; x < 5; ++x) {
        for (int y = 0; y < 5; ++y) {
            engine::Object* cell = scene.CreateObject("Cell", field);
            auto* patch = cell->AddComponent<engine::SpriteRenderer>();
            patch->size = {kCell - 0.02f, kCell - 0.02f};
            patch->color = engine::Color::Hex((x + y) % 2 ? 0x94673d : 0x8a5d35);
            cell->SetPosition(CellCentre(x, y) + Vec3(0, 0, 0.5f));

            engine::Object* crop = scene.CreateObject("Crop");
            crop->tag = "Draggable";
            crop->SetPosition(CellCentre(x, y));
            auto* art = crop->AddComponent<engine::SpriteRenderer>();
            int kind = engine.GetRandom().Range(1, 4);
            int size = engine.GetRandom().Range(1, 4);
            art->image = "Art/Tiles/Tile" + std::to_string(kind * 10 + size);
            art->size = {kCell, kCell};
            art->order = 1;
            crop->AddComponent<engine::BoxCollider>()->size = {kCell, kCell, 0.2f};
        }
    }

    engine::Object* title = scene.CreateObject("Title");
    title->SetPosition({0, 0.78f, 0});
    auto* titleText = title->AddComponent<engine::TextRenderer>();
    titleText->text = "Haymaw";
    titleText->fontSize = 0.16f;
    titleText->bold = true;
    titleText->color = engine::Color::Hex(0x4a2c17);

    engine::Object* hint = scene.CreateObject("Hint");
    hint->SetPosition({0, -0.95f + 0.12f, 0});
    auto* hintText = hint->AddComponent<engine::TextRenderer>();
    hintText->fontSize = 0.07f;
    hintText->color = engine::Color::Hex(0xfff6d8);

    engine::Object* director = scene.CreateObject("Director");
    director->AddComponent<PickUpCrops>()->hint = hintText;

    scene.EndBatch();
}

}  // namespace haymaw
