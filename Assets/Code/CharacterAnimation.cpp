/*
 * Runs the critter's three kinds of motion: timed idle clips, eating on request and a hop. Start
 * collects the idle clip names once and launches an endless routine that sends IDLE through
 * PlayCharAnimation, the same entry point used for eating. Cheer works apart from the animator,
 * with a routine that moves the cheer node directly.
 */
#include "Assets/Code/CharacterAnimation.h"

#include <algorithm>
#include <cmath>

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
    cheerNode_ = GetObject().FindChild("Cheer");
}

void CharacterAnimation::Cheer(int strength) {
    if (!cheerNode_) return;
    // A hop still under way is stopped first, or two routines would write the same node in one
    // frame. Strength 1 gives a height of 28, and 4 or more gives 58.
    StopRoutine(cheer_);
    cheer_ = StartRoutine(Hop(18.0f + 10.0f * static_cast<float>(std::min(strength, 4))));
}

engine::Routine CharacterAnimation::Hop(float height) {
    auto& clock = GetEngine().Clock();
    const engine::Micros start = clock.Now(), length = engine::SecondsToMicros(0.42);
    cheerUntil_ = start + length;
    while (clock.Now() - start < length) {
        const float t = static_cast<float>(clock.Now() - start) / static_cast<float>(length);
        // Up and down once, squashed a little on the take-off and the landing.
        const float lift = std::sin(t * 3.14159265f);
        // The squash is 0.06 wider and flatter at both ends and 0.06 narrower and taller at the
        // top, where t is 0.5.
        const float squash = 0.06f * std::cos(t * 2 * 3.14159265f);
        cheerNode_->SetLocalPosition({0, height * lift, 0});
        cheerNode_->SetLocalScale({1 + squash, 1 - squash, 1});
        co_await engine::WaitForNextFrame();
    }
    // The loop ends on the first frame past the length, so the last pose it wrote is not exactly
    // the rest pose; it is set here.
    cheerNode_->SetLocalPosition({0, 0, 0});
    cheerNode_->SetLocalScale({1, 1, 1});
    cheerUntil_ = 0;
}

void CharacterAnimation::FindAllIdleAnimations() {
    // Idle1, Idle2, ... up to the first number that is missing.
    for (int n = 1;; ++n) {
        auto clip = GetEngine().GetResources().LoadAnimationClip("Animations/Idle" + std::to_string(n));
        if (!clip) return;
        // The clip's own name is kept, since it serves later as both the animator trigger and the
        // key to the sound.
        idleAnimations.push_back(clip->name);
    }
}

engine::Routine CharacterAnimation::CallIdleAnimations() {
    while (true) {
        // The upper bound is not drawn, so the wait is 5 to 9 whole seconds.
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
    // An idle animation whose name matches no clip plays silently.
    if (auto clip = ClipsFromName(soundName)) GManager->SManager->PlaySound(*clip);
}

}  // namespace Assets::Code
