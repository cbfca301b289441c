/*
 * Keeps a cell's value, art and position in step. A new value goes through SetSprite, which splits
 * it into size and type and rebuilds the art. A move carries the object away while pos stays as it
 * is; its callback puts the object back and only then shows the next value. Awake must have found
 * GManager before values or coordinates are set.
 */
#include "Assets/Code/Tiles/GameTile.h"

#include "Assets/Code/GameManager.h"
#include "Assets/Code/Tiles/GroundShadow.h"
#include "engine/host/Engine.h"
#include "engine/time/Tween.h"

namespace Assets::Code::Tiles {

void GameTile::Awake() { GManager = GameManager::Instance(GetScene()); }

// The coordinate across the drag, which is the same for the whole dragged line. An undecided
// direction gives a negative axis and throws instead of indexing outside pos.
int GameTile::GetStaticCoordinate() const {
    int axis = static_cast<int>(DirectionExtensions::Transpose(GManager->direction));
    if (axis < 0) throw std::out_of_range("GetStaticCoordinate needs a decided direction");
    return pos[axis];
}

void GameTile::SetDynamicCoordinate(int value) {
    int axis = static_cast<int>(GManager->direction);
    if (axis < 0) throw std::out_of_range("SetDynamicCoordinate needs a decided direction");
    pos[axis] = value;
}

void GameTile::SetNewParams() { SetSprite(Rules::NewTile(GetEngine().GetRandom())); }

void GameTile::SetSprite(int input) {
    size = Rules::SizeOf(input);
    type = Rules::TypeOf(input);
    Value(input);
}

void GameTile::IncreaseTile() { SetSprite(Rules::Grown(Valuate(type, size))); }

void GameTile::Value(int value) {
    valuation = value;
    if (Tile) GetScene().Destroy(Tile);
    // Both pointers are cleared before the lookup, so the early returns below leave none to
    // destroyed art.
    Tile = nullptr;
    TileAnimation = nullptr;
    const engine::Template* art = GManager->GetImage(value);
    if (!art) return;  // an empty kit entry: logged at start-up, the cell shows no crop
    Tile = GetScene().Instantiate(*art, &GetObject());
    if (!Tile) return;
    Tile->SetLocalPosition({0, 0, 0});
    TileAnimation = Tile->GetComponentInChildren<engine::AnimationPlayer>(true);
}

void GameTile::MoveTo(engine::Vec3 target, float speed, std::function<int()> comeBack) {
    CashedPosition = GetObject().Position();
    // The tile may be gone when the tween ends; the callback then does nothing and never calls
    // comeBack.
    engine::Weak<GameTile> self(this);
    GetScene().Tweens().MoveTo(GetObject(), target,
                               {speed, engine::Ease::EaseInOutSine, 0, [self, comeBack = std::move(comeBack)] {
                                    if (GameTile* t = self.Get()) t->MoveToCallBack(comeBack());
                                }});
}

void GameTile::MoveTo(engine::Vec3 target, float speed) {
    // Capturing this is enough here, because the callback runs only after the weak handle has
    // found the tile alive.
    MoveTo(target, speed, [this] { return Rules::NewTile(GetEngine().GetRandom()); });
}

void GameTile::LeaveShadow(float seconds) {
    engine::Object* board = GetObject().Parent();
    if (!Tile || !board) return;
    if (auto* shadow = Tile->GetComponentInChildren<GroundShadow>(true)) shadow->StayAndFade(*board, seconds);
}

void GameTile::StopAndReturn() {
    // Routines are stopped as well as the tween: a growth routine still waiting could otherwise
    // start a new move afterwards.
    StopAllRoutines();
    GetScene().Tweens().Stop(GetObject());
    indexComb = -1;
    IsIncreaseTile = false;
    IsCornerMatch = false;
    // Placed from the grid coordinates, as CashedPosition means nothing for a tile that never
    // moved.
    GetObject().SetLocalPosition(GManager->GetPosition(static_cast<float>(X()), static_cast<float>(Y())));
}

void GameTile::MoveToCallBack(int value) {
    GetObject().SetPosition(CashedPosition);
    SetSprite(value);
}

}  // namespace Assets::Code::Tiles
