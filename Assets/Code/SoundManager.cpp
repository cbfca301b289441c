#include "Assets/Code/SoundManager.h"

#include "engine/Engine.h"
#include "engine/Scene.h"

namespace Assets::Code {

namespace {
constexpr const char* kClipNames[] = {"background", "nextLevel", "eat",   "combine", "move",  "addMoves", "Idle2",
                                      "Idle3",      "Idle4",     "Idle5", "Idle6",   "Idle7", "Idle8",    "button"};
}

std::optional<Clips> ClipsFromName(const std::string& name) {
    for (int i = 0; i <= static_cast<int>(Clips::button); ++i)
        if (name == kClipNames[i]) return static_cast<Clips>(i);
    return std::nullopt;
}

SoundManager::Clip SoundManager::ClipOf(Clips member) const {
    switch (member) {
        case Clips::background: return background;
        case Clips::nextLevel: return nextLevel;
        case Clips::eat: return eat;
        case Clips::combine: return combine;
        case Clips::move: return move;
        case Clips::addMoves: return addMoves;
        case Clips::Idle2: return shakeNose;
        case Clips::Idle3: return sniff;
        case Clips::Idle4: return kwik3;
        case Clips::Idle5: return kwik1;
        case Clips::Idle6: return kwik2;
        case Clips::Idle7: return kwik7;
        case Clips::Idle8: return kwik8;
        case Clips::button: return button;
    }
    return nullptr;
}

void SoundManager::Start() {
    engine::Object* holder = GetScene().CreateObject("AudioSources");
    audioSources.clear();
    for (int i = 0; i <= static_cast<int>(Clips::button); ++i) {
        Clips member = static_cast<Clips>(i);
        audioSources[member] = GetAudioSource(ClipOf(member), *holder);
    }
    SetupBackgroundClip();
    SetupAddMovesClip();
}

engine::AudioSource* SoundManager::GetAudioSource(const Clip& clip, engine::Object& targetObject) {
    auto* source = targetObject.AddComponent<engine::AudioSource>();
    source->clip = clip;
    source->playOnAwake = false;
    return source;
}

void SoundManager::SetupBackgroundClip() {
    engine::AudioSource* music = audioSources[Clips::background];
    music->loop = true;
    music->SetVolume(0.5f);
    music->Play();
}

void SoundManager::SetupAddMovesClip() { audioSources[Clips::addMoves]->SetVolume(0.5f); }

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
