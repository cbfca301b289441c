#pragma once
// The farm critter that eats the ripe crops: a random idle animation with its sound every few seconds, and the
// eating sequence when a fully grown crop flies into its mouth.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Animation.h"

namespace Assets::Code {

class GameManager;

enum class Sequence { EATING = 0, IDLE = 1 };

class CharacterAnimation : public engine::Component {
public:
    static constexpr const char* Eating = "Eating";
    engine::Animator* charAnimator = nullptr;
    std::vector<std::string> idleAnimations;
    GameManager* GManager = nullptr;

    void PlayCharAnimation(Sequence sequence);

protected:
    void Start() override;

private:
    void PlayIdleSound(const std::string& soundName);
    void FindAllIdleAnimations();
    engine::Routine CallIdleAnimations();
};

}  // namespace Assets::Code
