#include "Assets/Code/CharacterAnimation.h"

#include "Assets/Code/GameManager.h"
#include "Assets/Code/SoundManager.h"
#include "engine/host/Engine.h"
#include "engine/io/Resources.h"
#include "engine/time/Routine.h"

namespace Assets::Code {

void CharacterAnimation::Start() {
    GManager = GameManager::Instance(GetScene());
    charAnimator = GetComponent<engine::Animator>();
    idleAnimations.clear();
    FindAllIdleAnimations();
    StartRoutine(CallIdleAnimations());
}

void CharacterAnimation::FindAllIdleAnimations() {
    // Idle1, Idle2, ... up to the first number that is missing.
    for (int n = 1;; ++n) {
        auto clip = GetEngine().GetResources().LoadAnimationClip("Animations/Idle" + std::to_string(n));
        if (!clip) return;
        idleAnimations.push_back(clip->name);
    }
}

engine::Routine CharacterAnimation::CallIdleAnimations() {
    while (true) {
        co_await engine::WaitForSeconds(GetEngine().GetRandom().Range(5, 10));
        PlayCharAnimation(Sequence::IDLE);
    }
}

void CharacterAnimation::PlayCharAnimation(Sequence sequence) {
    if (sequence == Sequence::IDLE) {
        if (idleAnimations.empty()) return;
        int index = GetEngine().GetRandom().Range(0, static_cast<int>(idleAnimations.size()));
        const std::string& name = idleAnimations[static_cast<size_t>(index)];
        PlayIdleSound(name);
        charAnimator->SetTrigger(name);
    } else if (sequence == Sequence::EATING) {
        charAnimator->CrossFade(Eating, 0, 0, 0);
        GManager->SManager->PlaySound(Clips::eat);
    }
}

void CharacterAnimation::PlayIdleSound(const std::string& soundName) {
    if (auto clip = ClipsFromName(soundName)) GManager->SManager->PlaySound(*clip);
}

}  // namespace Assets::Code
