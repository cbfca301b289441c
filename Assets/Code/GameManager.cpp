/*
 * Owns the grid of tiles and brings the game up. Awake creates the ad and analytics managers and
 * loads the configuration; Start launches them, loads the tile templates, fills the grid and hands
 * over to the review state. During a drag, the direction and the selected indices reduce the grid
 * to a single line, which operator[] and Set read and write. Values and SetValues translate
 * between the tiles and the plain board the rules work on, and FieldFault checks that grid and
 * tiles agree.
 */
#include "Assets/Code/GameManager.h"

#include <cmath>
#include <cstdlib>
#include <set>

#include "Assets/Code/AdvPlugManager.h"
#include "Assets/Code/FlurryManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/Rules/Deal.h"
#include "Assets/Code/States/ReviewShuffleState.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "Assets/Code/TurnObserver.h"
#include "engine/core/Log.h"
#include "engine/host/Engine.h"
#include "engine/io/Resources.h"

namespace Assets::Code {

// Constructor and destructor are defined here because destroying the owned managers needs their
// complete types, which this file includes.
GameManager::GameManager() = default;
GameManager::~GameManager() = default;

GameManager* GameManager::Instance(const engine::Scene& scene) { return scene.FindCached<GameManager>(); }

void GameManager::Awake() {
    flurryOwned_ = std::make_unique<FlurryManager>(*this);
    advOwned_ = std::make_unique<AdvPlugManager>(*this);
    FlManager = flurryOwned_.get();
    AdvlManager = advOwned_.get();
    // InitializeField creates tiles just for empty cells, so the grid has to start out as null.
    for (auto& column : tiles)
        for (auto& t : column) t = nullptr;
    KitTiles.clear();
    GetEngine().Clock().SetTargetFrameRate(60);
    // Texts first: the configuration's own messages may need them.
    LManager->InitXMLConfigFile(ConfigFiles::Localize);
    LManager->InitXMLConfigFile(ConfigFiles::GameConfig);
}

// The order matters: both managers read configuration loaded in Awake, and the template table is
// filled before the tiles are created so that GetImage can answer for them.
void GameManager::Start() {
    CurState = GetComponent<States::BaseState>();
    AdvlManager->StartManager();
    FlManager->StartSession();
    LManager->StartGame();
    for (int type = 1; type <= TilesType; ++type) {
        for (int size = 1; size <= TilesSize; ++size) {
            // The tens digit is the type and the ones digit the size: type 3 at size 2 is 32.
            int value = type * 10 + size;
            const engine::Template* tmpl =
                GetEngine().GetResources().LoadTemplate("Prefabs/Tiles/Tile" + std::to_string(value));
            if (!tmpl) engine::Log::Error("Sprite not found: Prefabs/Tiles/Tile" + std::to_string(value), ToString());
            // A template that failed to load is still entered, as null, so GetImage returns null
            // for it and throws only for values outside the table.
            KitTiles[value] = tmpl;
        }
    }
    InitializeField();
}

void GameManager::InitializeField() {
    const engine::Template* tmpl = GetEngine().GetResources().LoadTemplate("Prefabs/GameTile");
    if (!tmpl) throw std::runtime_error("the tile template Prefabs/GameTile is missing");
    for (int i = 0; i < FieldSize; ++i) {
        for (int j = 0; j < FieldSize; ++j) {
            if (tiles[i][j]) continue;
            tiles[i][j] = GetNewTile(i, j, *tmpl);
            tiles[i][j]->SetNewParams();
        }
    }
    engine::Log::Info("Debugging tiles size:" + std::to_string(FieldSize * FieldSize) + " by length");
    // The deal comes before BoardReady, so the observer is told about a board that has already
    // been through it.
    MakeFieldWithoutMatches();
    engine::Log::Info("We made field with matched. And now, i think, have to instnatiate!");

    // Half the distance between neighbouring centres, which moves a border from the centre of an
    // outer cell to its edge: with centres at 50 and 150 it is 50, and the lower border is 0.
    float half = (tiles[1][1]->GetObject().LocalPosition().x - tiles[0][0]->GetObject().LocalPosition().x) * 0.5f;
    // The borders of both axes are computed from x, which relies on a square board and on a
    // container whose x and y are equal.
    minBorder[0] = minBorder[1] = GetPosition(0, 0).x - half;
    rightBorder = upBorder = GetPosition(FieldSize - 1, FieldSize - 1).x + half;
    fieldLength = rightBorder - minBorder[0];
    BoardReady();
    SetState<States::ReviewShuffleState>();
}

Tiles::GameTile* GameManager::GetNewTile(int i, int j, const engine::Template& tmpl) {
    engine::Object* o = GetScene().Instantiate(tmpl);
    auto* tile = o ? o->GetComponent<Tiles::GameTile>() : nullptr;
    if (!tile) throw std::runtime_error("the tile template has no GameTile");
    o->SetParent(&Container->GetObject(), true);
    // The template is laid out in the container's pixels: keep the world position, not the world scale.
    o->SetLocalScale({1, 1, 1});
    o->SetLocalPosition(GetPosition(static_cast<float>(i), static_cast<float>(j)));
    // The tile keeps its own copy of its indices; it must match its cell in the grid, or
    // FieldFault reports it.
    tile->X(i);
    tile->Y(j);
    return tile;
}

void GameManager::BoardReady() {
    if (observer) observer->OnBoardReady(*this);
}

std::string GameManager::GetState() const { return CurState ? CurState->ToString() : std::string(); }

engine::Vec3 GameManager::GetPosition(float x, float y) const {
    engine::Vec3 c = Container->GetObject().Position();
    // Whole pixels per cell: a width of 503 gives cells of 100.
    int cellPixels = Container->width / FieldSize;
    float cell = static_cast<float>(cellPixels);
    // Gives the centre of a cell: with cells of 100, index 2 lies 250 from the container's
    // position. The indices are floats, so places between cells can be asked for too.
    return {c.x + cell * x + cell * 0.5f, c.y + cell * y + cell * 0.5f, c.z - 1};
}

const engine::Template* GameManager::GetImage(int value) const {
    auto it = KitTiles.find(value);
    if (it == KitTiles.end()) throw std::out_of_range("no kit entry for tile value " + std::to_string(value));
    return it->second;
}

// Gives the index that stays fixed along the dragged line: the first grid index for a vertical
// drag, the second for a horizontal one. An undecided direction is logged and gives -1, which must
// not be used as an index.
int GameManager::GetSelectedIndex(Directions dir) const {
    switch (dir) {
        case Directions::vertical: return selectedTileRow;
        case Directions::horizontal: return selectedTileColum;
        default: engine::Log::Error("informative message"); return -1;
    }
}

float GameManager::MinBorder() const {
    // The direction's numeric value is the array index, so the enum values of the two decided
    // directions must stay 0 and 1.
    int axis = static_cast<int>(direction);
    if (axis < 0 || axis > 1) throw std::out_of_range("MinBorder needs a decided direction");
    return minBorder[axis];
}

float GameManager::MaxBorder() const {
    switch (direction) {
        case Directions::vertical: return upBorder;
        case Directions::horizontal: return rightBorder;
        default: throw std::out_of_range("MaxBorder needs a decided direction");
    }
}

// Reads tile d of the dragged line, counted from the lower end. An undecided direction is logged
// and gives null, while an index off the line throws.
Tiles::GameTile* GameManager::operator[](int d) const {
    if (direction != Directions::vertical && direction != Directions::horizontal) {
        engine::Log::Error("informative message");
        return nullptr;
    }
    if (d < 0 || d >= FieldSize) throw std::out_of_range("line index " + std::to_string(d));
    return direction == Directions::vertical ? tiles[selectedTileRow][d] : tiles[d][selectedTileColum];
}

// Replaces just the pointer in the grid. The tile's own X and Y stay as they were, so the caller
// has to update them for the grid to be consistent again.
void GameManager::Set(int d, Tiles::GameTile* tile) {
    if (direction != Directions::vertical && direction != Directions::horizontal) {
        engine::Log::Error("informative message");
        return;
    }
    if (d < 0 || d >= FieldSize) throw std::out_of_range("line index " + std::to_string(d));
    (direction == Directions::vertical ? tiles[selectedTileRow][d] : tiles[d][selectedTileColum]) = tile;
}

void GameManager::MakeFieldWithoutMatches() {
    // The rules get a copy of the values and a callback that rerolls one real tile and returns its
    // new value, which lets their copy follow the tiles.
    Rules::DealWithoutMatches(Values(), [&](Rules::Cell c) {
        tiles[c.x][c.y]->SetNewParams();
        return tiles[c.x][c.y]->Value();
    });
}

Rules::Board GameManager::Values() const {
    Rules::Board board;
    for (int x = 0; x < FieldSize; ++x)
        for (int y = 0; y < FieldSize; ++y) board[{x, y}] = tiles[x][y] ? tiles[x][y]->Value() : 0;
    return board;
}

// Every cell must already hold a tile, since the sprites are set through the pointers without a
// check.
void GameManager::SetValues(const Rules::Board& board) {
    // Top row first, as the board is written.
    for (int y = FieldSize - 1; y >= 0; --y)
        for (int x = 0; x < FieldSize; ++x) tiles[x][y]->SetSprite(board[{x, y}]);
}

// Returns a description of the first fault found, or an empty string if there is none. Pass atRest
// only when no tile is moving, because it also requires each one to be within 0.01 of its place.
std::string GameManager::FieldFault(bool atRest) const {
    std::set<const Tiles::GameTile*> seen;
    for (int x = 0; x < FieldSize; ++x) {
        for (int y = 0; y < FieldSize; ++y) {
            const std::string cell = "[" + std::to_string(x) + "," + std::to_string(y) + "]";
            const Tiles::GameTile* t = tiles[x][y];
            if (!t) return "no tile at " + cell;
            // The insert fails if this pointer was met in an earlier cell, which is what a
            // half-finished swap leaves behind.
            if (!seen.insert(t).second) return "the tile at " + cell + " is in two cells";
            if (t->X() != x || t->Y() != y)
                return "the tile at " + cell + " thinks it is at [" + std::to_string(t->X()) + "," +
                       std::to_string(t->Y()) + "]";
            if (!Rules::IsTileValue(t->Value()))
                return "the tile at " + cell + " has the value " + std::to_string(t->Value());
            if (atRest) {
                engine::Vec3 want = GetPosition(static_cast<float>(x), static_cast<float>(y));
                engine::Vec3 at = t->GetObject().LocalPosition();
                if (std::fabs(at.x - want.x) > 1e-2f || std::fabs(at.y - want.y) > 1e-2f)
                    return "the board waits for a drag but the tile at " + cell + " is off its place";
            }
        }
    }
    return {};
}

// Does its work in debug and address-sanitizer builds and is empty otherwise. Positions are left
// out, so it may be called while tiles are moving; a fault is logged and then aborts the program.
void GameManager::CheckField() const {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    std::string fault = FieldFault(false);
    if (fault.empty()) return;
    engine::Log::Error("The board is broken: " + fault);
    std::abort();
#endif
}

}  // namespace Assets::Code
