#include "Assets/Code/SoundManager.h"

#include "engine/core/Scene.h"
#include "engine/host/Engine.h"

namespace Assets::Code {

std::optional<Clips> ClipsFromName(const std::string& name) {
    for (const ClipSlot& slot : kClipTable)
        if (name == slot.name) return slot.member;
    return std::nullopt;
}

void SoundManager::Start() {
    engine::Object* holder = GetScene().CreateObject("AudioSources");
    audioSources.clear();
    for (const ClipSlot& slot : kClipTable) {
        engine::AudioSource* source = GetAudioSource(this->*slot.field, *holder);
        source->loop = slot.loop;
        source->SetVolume(slot.volume);
        audioSources[slot.member] = source;
    }
    audioSources[Clips::background]->Play();
}

engine::AudioSource* SoundManager::GetAudioSource(const Clip& clip, engine::Object& targetObject) {
    auto* source = targetObject.AddComponent<engine::AudioSource>();
    source->clip = clip;
    source->playOnAwake = false;
    return source;
}

void SoundManager::PlaySound(Clips clip) {
    auto it = audioSources.find(clip);
    if (it != audioSources.end()) it->second->Play();
}

void SoundManager::SwitchMusicState(bool mute) { audioSources[Clips::background]->SetMute(mute); }

void SoundManager::SwitchSoundsState(bool mute) {
    for (auto& [member, source] : audioSources)
        if (member != Clips::background) source->SetMute(mute);
}

}  // namespace Assets::Code
