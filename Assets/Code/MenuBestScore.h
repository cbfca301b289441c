#pragma once
// The best score on a plaque in the menu's meadow: what a returning player plays to beat. It shows once there is
// one to beat.
#include "engine/core/Component.h"
#include "engine/render/Rendering.h"

namespace Assets::Code {

class LevelsManager;

class MenuBestScore : public engine::Component {
public:
    LevelsManager* LManager = nullptr;
    engine::Object* Plaque = nullptr;
    engine::TextRenderer* Number = nullptr;

protected:
    void Update() override;

private:
    int shown_ = -1;
};

}  // namespace Assets::Code
