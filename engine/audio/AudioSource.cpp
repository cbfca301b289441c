/*
 * Plays a component's clip on one voice of the runtime's audio device. The volume is kept apart
 * from the mute flag, so unmuting brings back the level set last.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>

#include "engine/audio/Audio.h"
#include "engine/core/Runtime.h"

namespace engine {

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::Play() {
    AudioDevice& device = GetRuntime().Audio();
    // The old voice is stopped first, since its id is about to be overwritten.
    device.Stop(voice_);
    voice_ = clip ? device.Play(*clip, mute_ ? 0.0f : volume_, loop) : -1;
}

void AudioSource::Stop() {
    GetRuntime().Audio().Stop(voice_);
    voice_ = -1;
}

bool AudioSource::IsPlaying() const { return GetRuntime().Audio().IsPlaying(voice_); }

void AudioSource::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    ApplyVolume();
}

void AudioSource::SetMute(bool mute) {
    mute_ = mute;
    ApplyVolume();
}

void AudioSource::ApplyVolume() { GetRuntime().Audio().SetVolume(voice_, mute_ ? 0.0f : volume_); }

}  // namespace engine
