/*
 * Looks up the managers a turn state works with; derived states call this Start before they use
 * the pointers.
 */
#include "Assets/Code/States/BaseState.h"

#include "Assets/Code/FXManager.h"
#include "Assets/Code/GameManager.h"

namespace Assets::Code::States {

void BaseState::Start() {
    GManager = GameManager::Instance(GetScene());
    FxManager = FXManager::Instance(GetScene());
    flurryManager = GManager->FlManager;
    LManager = GManager->LManager;
}

}  // namespace Assets::Code::States
