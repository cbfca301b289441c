/*
 * Turns pointer input into a shift of one row or column, one DragTiles call per frame. The first
 * held frame picks a tile, the next ones settle the axis and then slide the whole line with
 * wrap-around, and the release re-indexes the line and hands over to ReviewShuffleState. While the
 * pointer is held only the positions of the tiles change; counter carries the number of wraps to
 * the release, where the grid is rewritten from it.
 */
#include "Assets/Code/States/ShuffleState.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Assets/Code/FXManager.h"
#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/Rules/Drag.h"
#include "Assets/Code/SoundManager.h"
#include "Assets/Code/States/ReviewShuffleState.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "Assets/Code/TurnObserver.h"
#include "engine/host/Engine.h"
#include "engine/ui/Physics.h"

namespace Assets::Code::States {

void ShuffleState::Start() {
    BaseState::Start();
    GManager->direction = Directions::unknown;
}

void ShuffleState::DragTiles() {
    engine::Engine& engine = GetEngine();
    const engine::Input& input = engine.GetInput();
    engine::Camera* camera = engine.MainCamera();
    if (!camera) return;
    engine::Ray ray = camera->ScreenPointToRay(input.PointerPosition());

    if (input.PointerHeld() && !selectedTile) {
        auto hit = engine::Physics::Raycast(GetScene(), ray);
        if (!hit || hit->object->tag != draggableTag) return;
        selectedTile = hit->object->GetComponent<Tiles::GameTile>();
        if (!selectedTile) return;
        engine::Vec3 tilePos = selectedTile->GetObject().Position();
        cachedPosition = tilePos;
        // The offset from the touched point to the tile's position, together with the hit
        // distance, lets later frames follow the pointer without the tile jumping to it.
        offSet = tilePos - hit->point;
        dist = hit->distance;
        GManager->selectedTileColum = selectedTile->Y();
        GManager->selectedTileRow = selectedTile->X();
        return;
    }

    if (input.PointerHeld()) {
        engine::Vec3 target = ray.At(dist) + offSet;
        // Each axis moves at most MinDistance a frame, and cachedPosition remembers how far it
        // got. A jump of 0.5 is caught up as 0.2, 0.2 and 0.1.
        moveDiferense.x = std::clamp(target.x - cachedPosition.x, -MinDistance, MinDistance);
        moveDiferense.y = std::clamp(target.y - cachedPosition.y, -MinDistance, MinDistance);
        moveDiferense.z = 0;
        cachedPosition += moveDiferense;

        if (GManager->direction == Directions::unknown) {
            shiftDirection = target;
            engine::Vec3 tilePos = selectedTile->GetObject().Position();
            if (std::fabs(tilePos.x - shiftDirection.x) > MinMouseSpace) {
                GManager->direction = Directions::horizontal;
                GManager->SManager->PlaySound(Clips::move);
            }
            // Tested second, so vertical wins when both axes pass the threshold in the same frame.
            if (std::fabs(tilePos.y - shiftDirection.y) > MinMouseSpace) {
                GManager->direction = Directions::vertical;
                GManager->SManager->PlaySound(Clips::move);
            }
            return;
        }

        bool horizontal = GManager->direction == Directions::horizontal;
        engine::Vec3 axis = horizontal ? engine::Vec3{1, 0, 0} : engine::Vec3{0, 1, 0};
        // Removes the motion across the line: on a horizontal drag a step of (0.1, 0.05) becomes
        // (0.1, 0).
        moveDiferense = engine::Vec3::Scale(moveDiferense, axis);
        FxManager->PlayLineHighlight(selectedTile->GetObject().Position());
        for (int d = 0; d < GameManager::FieldSize; ++d) {
            Tiles::GameTile* t = (*GManager)[d];
            if (t->TileAnimation) t->TileAnimation->Play();
            engine::Object& o = t->GetObject();
            o.SetPosition(o.Position() + moveDiferense);
            auto along = [&] { return horizontal ? o.LocalPosition().x : o.LocalPosition().y; };
            // A tile that leaves at the low border comes back one field length higher and adds one
            // to counter; leaving at the high border does the reverse. Two tiles out at the low
            // end give 2, and dragging both back out at the high end gives 0 again.
            if (along() < GManager->MinBorder()) {
                o.SetLocalPosition(o.LocalPosition() + axis * GManager->fieldLength);
                ++counter;
            }
            if (along() > GManager->MaxBorder()) {
                o.SetLocalPosition(o.LocalPosition() - axis * GManager->fieldLength);
                --counter;
            }
        }
        return;
    }

    // Released.
    selectedTile = nullptr;
    // Also reached on every frame without a press. A tap that never settled an axis ends here,
    // costs no move and keeps this state.
    if (GManager->direction == Directions::unknown) return;
    FxManager->StopLineHighlight();
    // Normalized before use, since the charge, the rotation and the observer all work from this
    // one value.
    counter = Rules::NormalizeCounter(counter);
    const bool charged = Rules::ChargesMove(counter);
    if (charged) LManager->Moves(LManager->moves - 1);

    std::vector<std::vector<int>> before;
    // Taken before the loop below writes the line back, or the observer would get the new board.
    if (GManager->observer) before = BoardValues(*GManager);
    std::array<Tiles::GameTile*, GameManager::FieldSize> line;
    // The line is copied out first, because Set overwrites cells that would still have to be read.
    for (int d = 0; d < GameManager::FieldSize; ++d) line[static_cast<size_t>(d)] = (*GManager)[d];
    line = Rules::RotateLine(line, counter);
    for (int d = 0; d < GameManager::FieldSize; ++d) {
        Tiles::GameTile* item = line[static_cast<size_t>(d)];
        GManager->Set(d, item);
        // Changes only the coordinate along the drag. It must precede the positioning, which reads
        // X and Y to snap the tile from wherever it was let go into its new cell.
        item->SetDynamicCoordinate(d);
        item->GetObject().SetLocalPosition(
            GManager->GetPosition(static_cast<float>(item->X()), static_cast<float>(item->Y())));
    }
    GManager->CheckField();
    if (GManager->observer)
        GManager->observer->OnDragReleased(*GManager, GManager->direction, GManager->SelectedIndex(), counter, charged,
                                           before);
    GManager->SetState<ReviewShuffleState>();
}

}  // namespace Assets::Code::States
