#pragma once
// A turn state: exactly one is attached to the GameManager's object at a time.
#include "engine/core/Component.h"

namespace Assets::Code {
class GameManager;
class FXManager;
class FlurryManager;
class LevelsManager;
}  // namespace Assets::Code

namespace Assets::Code::States {

class BaseState : public engine::Component {
public:
    GameManager* GManager = nullptr;
    FXManager* FxManager = nullptr;
    FlurryManager* flurryManager = nullptr;
    LevelsManager* LManager = nullptr;

protected:
    void Start() override;
    void Update() override {}
};

}  // namespace Assets::Code::States
