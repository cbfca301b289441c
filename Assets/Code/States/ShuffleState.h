#pragma once
// The turn state in which the player drags a row or a column.
#include "Assets/Code/States/BaseState.h"
#include "engine/core/Math.h"

namespace Assets::Code::Tiles {
class GameTile;
}

namespace Assets::Code::States {

class ShuffleState : public BaseState {
public:
    Tiles::GameTile* selectedTile = nullptr;
    engine::Vec3 cachedPosition;
    engine::Vec3 offSet;
    float dist = 0;
    engine::Vec3 moveDiferense;
    int counter = 0;
    engine::Vec3 shiftDirection;

    static constexpr float MinMouseSpace = 0.02f;
    static constexpr float MinDistance = 0.2f;
    static constexpr const char* draggableTag = "Draggable";

    void DragTiles();

protected:
    void Start() override;
    void Update() override { DragTiles(); }
};

}  // namespace Assets::Code::States
