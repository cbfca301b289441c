#include "Assets/Code/SoundManager.h"

#include "engine/Engine.h"

namespace Assets::Code {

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
    for (int i = 0; i <= static_cast<int>(Clips::button); ++i) {
        Clips member = static_cast<Clips>(i);
        audioSources[member] = Source{ClipOf(member)};
    }
    Source& music = audioSources[Clips::background];
    music.loop = true;
    music.volume = 0.5f;
    PlaySound(Clips::background);
    audioSources[Clips::addMoves].volume = 0.5f;
}

void SoundManager::PlaySound(Clips clip) {
    auto it = audioSources.find(clip);
    if (it == audioSources.end() || !it->second.clip) return;  // no clip: silent and harmless
    Source& s = it->second;
    auto& device = GetEngine().Audio();
    device.Stop(s.voice);
    s.voice = device.Play(*s.clip, s.mute ? 0.0f : s.volume, s.loop);
}

void SoundManager::Apply(Source& s) { GetEngine().Audio().SetVolume(s.voice, s.mute ? 0.0f : s.volume); }

void SoundManager::SwitchMusicState(bool mute) {
    Source& s = audioSources[Clips::background];
    s.mute = mute;
    Apply(s);
}

void SoundManager::SwitchSoundsState(bool mute) {
    for (auto& [member, s] : audioSources) {
        if (member == Clips::background) continue;
        s.mute = mute;
        Apply(s);
    }
}

}  // namespace Assets::Code
