#pragma once
// The farm critter that eats the ripe crops: a random idle animation with its sound every few seconds, and the
// eating sequence when a fully grown crop flies into its mouth, and a cheer (a hop) when a cascade goes on.
#include <cstdint>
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
    // A hop of joy, higher for a longer cascade (`strength` 1, 2, ...). It moves the whole figure under the
    // "Cheer" node, so it never fights the animations, which move the parts under it.
    void Cheer(int strength);
    bool Cheering() const { return cheerUntil_ > 0; }

protected:
    void Start() override;

private:
    void PlayIdleSound(const std::string& soundName);
    void FindAllIdleAnimations();
    engine::Routine CallIdleAnimations();
    engine::Routine Hop(float height);
    engine::Object* cheerNode_ = nullptr;
    int64_t cheerUntil_ = 0;  // game time in microseconds; 0: at rest
    engine::RoutineId cheer_{};
};

}  // namespace Assets::Code
