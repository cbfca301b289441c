#pragma once
// One cell of the board: its value (kind and growth level), its art, its grid coordinates, and the timed
// move that carries it somewhere and, on arrival, puts it back in its cell with the crop the turn gives it.
#include <functional>

#include "Assets/Code/Rules/Board.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Animation.h"

namespace Assets::Code {
class GameManager;
}

namespace Assets::Code::Tiles {

class GameTile : public engine::Component {
public:
    int pos[2] = {0, 0};
    int indexComb = -1;
    bool IsIncreaseTile = false;
    bool IsCornerMatch = false;
    int valuation = 0;
    int size = 0;
    int type = 0;
    GameManager* GManager = nullptr;
    engine::Object* Tile = nullptr;
    engine::AnimationPlayer* TileAnimation = nullptr;
    engine::Vec3 CashedPosition;

    int X() const { return pos[0]; }
    void X(int x) { pos[0] = x; }
    int Y() const { return pos[1]; }
    void Y(int y) { pos[1] = y; }
    int Value() const { return valuation; }

    int GetStaticCoordinate() const;
    void SetDynamicCoordinate(int value);
    void SetNewParams();
    void SetSprite(int input);
    void IncreaseTile();
    static int Valuate(int type, int size) { return Rules::Valuate(type, size); }
    // Slides to `target` over `speed` seconds; on arrival it is back in its cell showing `comeBack()`. A second
    // move replaces the first, whose crop is then never asked for.
    void MoveTo(engine::Vec3 target, float speed, std::function<int()> comeBack);
    // The same, back with a fresh random crop.
    void MoveTo(engine::Vec3 target, float speed);
    // The crop is lifted off the soil: its shade stays in the cell and fades over `seconds`.
    void LeaveShadow(float seconds);
    // Ends whatever a round started on this tile (its growth routines, its move and the fresh value waiting at
    // the end of it) and puts it back in its cell, so that nothing of that round reaches the next one.
    void StopAndReturn();

protected:
    void Awake() override;

private:
    void Value(int value);
    void MoveToCallBack(int value);
};

}  // namespace Assets::Code::Tiles
