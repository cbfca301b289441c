#include "Assets/Code/CharacterAnimation.h"

#include "Assets/Code/GameManager.h"
#include "Assets/Code/SoundManager.h"
#include "engine/Animation.h"

namespace Assets::Code {

void CharacterAnimation::Start() { GManager = GameManager::Instance(); }

void CharacterAnimation::PlayCharAnimation(Sequence sequence) {
    if (sequence != Sequence::EATING) return;
    if (auto* player = GetObject().GetComponentInChildren<engine::AnimationPlayer>()) {
        if (player->defaultClip) player->Play(player->defaultClip, true);
    }
    GManager->SManager->PlaySound(Clips::eat);
}

}  // namespace Assets::Code
