#pragma once
// The farm critter that eats the ripe crops. For now it only munches (sound and a quick squash); the idle
// animations come with the animator.
#include "engine/Component.h"

namespace Assets::Code {

class GameManager;

enum class Sequence { EATING = 0, IDLE = 1 };

class CharacterAnimation : public engine::Component {
public:
    static constexpr const char* Eating = "Eating";
    GameManager* GManager = nullptr;

    void PlayCharAnimation(Sequence sequence);

protected:
    void Start() override;
};

}  // namespace Assets::Code
