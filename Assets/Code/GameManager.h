#pragma once
// The root of the game scene: the 5 x 5 board of tiles, the tile kit, the board geometry, the drag direction
// and selected line that the turn states share, and the active turn state.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "Assets/Code/Rules/Board.h"
#include "Assets/Code/Rules/Directions.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/render/Widget.h"

namespace Assets::Code {

class AdvPlugManager;
class CharacterAnimation;
class FlurryManager;
class LevelsManager;
class SoundManager;
class Tutorial;
class TurnObserver;
class UIManager;

namespace States {
class BaseState;
}
namespace Tiles {
class GameTile;
}

class GameManager : public engine::Component {
public:
    GameManager();
    ~GameManager() override;

    static GameManager* Instance(const engine::Scene& scene);

    // Scene references.
    LevelsManager* LManager = nullptr;
    engine::Widget* Container = nullptr;
    UIManager* UI = nullptr;
    Tutorial* tutorial = nullptr;
    SoundManager* SManager = nullptr;
    CharacterAnimation* CharAnimation = nullptr;

    // Made in the creation step; plain objects owned here.
    FlurryManager* FlManager = nullptr;
    AdvPlugManager* AdvlManager = nullptr;

    States::BaseState* CurState = nullptr;

    static constexpr int FieldSize = Rules::FieldSize;
    static constexpr int TilesType = Rules::TilesType;
    static constexpr int TilesSize = Rules::TilesSize;
    static constexpr int totalSimilar = Rules::totalSimilar;

    Tiles::GameTile* tiles[FieldSize][FieldSize] = {};
    float minBorder[2] = {0, 0};
    std::map<int, const engine::Template*> KitTiles;
    float rightBorder = 0;
    float upBorder = 0;
    float fieldLength = 0;
    int selectedTileColum = 0;
    int selectedTileRow = 0;
    Directions direction = Directions::horizontal;

    // Watches the turns for scripted runs and traces; not part of the game's own flow.
    TurnObserver* observer = nullptr;

    template <class T>
    void SetState();
    std::string GetState() const;

    engine::Vec3 GetPosition(float x, float y) const;
    const engine::Template* GetImage(int value) const;
    int SelectedIndex() const { return GetSelectedIndex(direction); }
    int GetSelectedIndex(Directions dir) const;
    float MinBorder() const;
    float MaxBorder() const;
    // The line indexer: place `dynamicCoordinate` (0..FieldSize-1) of the selected line.
    Tiles::GameTile* operator[](int dynamicCoordinate) const;
    void Set(int dynamicCoordinate, Tiles::GameTile* tile);

    void MakeFieldWithoutMatches();
    // The board as values (0 for a missing tile), and a predefined board laid out on the tiles.
    Rules::Board Values() const;
    void SetValues(const Rules::Board& board);
    // What is wrong with the grid, or the empty text: every cell holds its own tile, which knows its cell and has a
    // tile value; `atRest` (the board waits for a drag) also wants each tile at its place.
    std::string FieldFault(bool atRest) const;
    // In debug and sanitizer builds a broken grid stops the game at once, where it broke.
    void CheckField() const;
    // A round's board has been dealt (start-up or restart), before its first review pass.
    void BoardReady();

protected:
    void Awake() override;
    void Start() override;

private:
    void InitializeField();
    Tiles::GameTile* GetNewTile(int i, int j, const engine::Template& tmpl);

    std::unique_ptr<FlurryManager> flurryOwned_;
    std::unique_ptr<AdvPlugManager> advOwned_;
};

}  // namespace Assets::Code

#include "Assets/Code/States/BaseState.h"
#include "Assets/Code/Tiles/GameTile.h"

template <class T>
void Assets::Code::GameManager::SetState() {
    if (CurState) GetScene().Destroy(CurState);
    T* added = GetObject().AddComponent<T>();
    if constexpr (std::is_base_of_v<States::BaseState, T>)
        CurState = added;
    else
        CurState = nullptr;
}
