#include "engine/audio/AudioSource.h"

#include <algorithm>

#include "engine/host/Engine.h"

namespace engine {

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::Play() {
    AudioDevice& device = GetEngine().Audio();
    device.Stop(voice_);
    voice_ = clip ? device.Play(*clip, mute_ ? 0.0f : volume_, loop) : -1;
}

void AudioSource::Stop() {
    GetEngine().Audio().Stop(voice_);
    voice_ = -1;
}

bool AudioSource::IsPlaying() const { return GetEngine().Audio().IsPlaying(voice_); }

void AudioSource::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    ApplyVolume();
}

void AudioSource::SetMute(bool mute) {
    mute_ = mute;
    ApplyVolume();
}

void AudioSource::ApplyVolume() { GetEngine().Audio().SetVolume(voice_, mute_ ? 0.0f : volume_); }

}  // namespace engine
