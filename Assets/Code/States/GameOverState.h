#pragma once
// The round is over: record it, keep the best score, and show the game-over popup half a second later.
#include "Assets/Code/States/BaseState.h"
#include "engine/time/Routine.h"

namespace Assets::Code::States {

class GameOverState : public BaseState {
public:
    engine::Routine WaitReloadLevel();

protected:
    void Start() override;
};

}  // namespace Assets::Code::States
