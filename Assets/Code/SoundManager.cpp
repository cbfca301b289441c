/*
 * Gives each row of kClipTable its own audio source and keeps the sources in audioSources, the map
 * that the play, fade and mute calls go through. Music is a cross-fade between two of them:
 * PlayMusic chooses the new track and remembers the old one, then Update shifts both volumes frame
 * by frame until the old one stops. Start has to run before the rest, since it fills the map and
 * starts or schedules the opening track.
 */
#include "Assets/Code/SoundManager.h"

#include <algorithm>

#include "engine/core/Scene.h"
#include "engine/host/Engine.h"
#include "engine/time/Routine.h"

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
    // The game opens on its menu. Its theme is decoded whole when it first plays (the desktop's tens of
    // milliseconds): after the first frame, which it would hold up.
    if (!menuMusic) music_ = Clips::background;
    if (music_ == Clips::background) {
        audioSources[music_]->Play();
        return;
    }
    pending_ = true;
    StartRoutine(PlayAfterFirstFrame());
}

engine::Routine SoundManager::PlayAfterFirstFrame() {
    co_await engine::WaitForNextFrame();
    // PlayMusic may have started another track during the wait and cleared the flag; playing here
    // again would start that track over.
    if (!pending_) co_return;
    pending_ = false;
    audioSources[music_]->Play();
}

float SoundManager::TableVolume(Clips clip) {
    for (const ClipSlot& slot : kClipTable)
        if (slot.member == clip) return slot.volume;
    return 1;
}

void SoundManager::PlayMusic(Clips music) {
    if (music == Clips::menuMusic && !menuMusic) music = Clips::background;
    // An empty map means Start has not run yet: indexing it below would insert a null source and
    // call through it.
    if (music == music_ || audioSources.empty()) return;
    if (pending_) {  // nothing is heard yet: no fade
        pending_ = false;
        music_ = music;
        audioSources[music_]->Play();
        return;
    }
    if (fadingOut_ == music) {
        // Example: at fade_ 0.3 the leaving track is at 0.7 of its volume. Called back, it becomes
        // music_ with fade_ 0.7, so neither volume jumps.
        fade_ = 1 - fade_;  // turned back half way: from where the two are now
    } else {
        // Only two tracks can fade at once, so a third request cuts the one that was already
        // leaving.
        if (fadingOut_) audioSources[*fadingOut_]->Stop();
        fade_ = 0;
        audioSources[music]->SetVolume(0);
        audioSources[music]->Play();
    }
    fadingOut_ = music_;
    music_ = music;
}

void SoundManager::Update() {
    if (!fadingOut_) return;
    // Capped at 1, or a long last frame would make the leaving track's factor, 1 - fade_,
    // negative.
    fade_ = std::min(1.0f, fade_ + GetEngine().Clock().DeltaTime() / kCrossfade);
    audioSources[music_]->SetVolume(TableVolume(music_) * fade_);
    audioSources[*fadingOut_]->SetVolume(TableVolume(*fadingOut_) * (1 - fade_));
    if (fade_ >= 1) {
        audioSources[*fadingOut_]->Stop();
        // The stopped source gets its table volume back, so that a later plain Play is not silent.
        audioSources[*fadingOut_]->SetVolume(TableVolume(*fadingOut_));
        fadingOut_.reset();
    }
}

engine::AudioSource* SoundManager::GetAudioSource(const Clip& clip, engine::Object& targetObject) {
    auto* source = targetObject.AddComponent<engine::AudioSource>();
    source->clip = clip;
    source->playOnAwake = false;
    return source;
}

void SoundManager::PlaySound(Clips clip) {
    auto it = audioSources.find(clip);
    // Looked up with find, because indexing would add a null source for a clip that has none.
    if (it != audioSources.end()) it->second->Play();
}

void SoundManager::SwitchMusicState(bool mute) {
    // Both tracks are muted, as a cross-fade can have the two sounding together.
    for (Clips music : {Clips::background, Clips::menuMusic}) audioSources[music]->SetMute(mute);
}

void SoundManager::SwitchSoundsState(bool mute) {
    for (auto& [member, source] : audioSources)
        if (member != Clips::background && member != Clips::menuMusic) source->SetMute(mute);
}

}  // namespace Assets::Code
