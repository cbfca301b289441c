#include "engine/Audio.h"

namespace engine {

VoiceId RecordingAudio::Play(const SoundClip& clip, float volume, bool loop) {
    // Looping voices play until stopped; one-shots are over by the time anyone asks (no clock here).
    voices_.push_back({loop, volume});
    VoiceId id = static_cast<VoiceId>(voices_.size() - 1);
    history_.push_back({clip.name, volume, loop, id});
    return id;
}

void RecordingAudio::Stop(VoiceId voice) {
    if (voice >= 0 && voice < static_cast<VoiceId>(voices_.size())) voices_[voice].playing = false;
}

void RecordingAudio::SetVolume(VoiceId voice, float volume) {
    if (voice >= 0 && voice < static_cast<VoiceId>(voices_.size())) voices_[voice].volume = volume;
}

bool RecordingAudio::IsPlaying(VoiceId voice) const {
    return voice >= 0 && voice < static_cast<VoiceId>(voices_.size()) && voices_[voice].playing;
}

}  // namespace engine
