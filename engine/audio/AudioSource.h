#pragma once
// A sound on an object: a clip with its own loop, volume and mute. Playing a source that is already playing
// starts its clip again from the beginning, so a clip never overlaps itself. A muted source goes on playing
// silently, so unmuting lets the rest be heard.
#include <memory>

#include "engine/audio/Audio.h"
#include "engine/core/Component.h"

namespace engine {

class AudioSource : public Component {
public:
    std::shared_ptr<const SoundClip> clip;
    bool loop = false;
    bool playOnAwake = false;

    void Play();
    void Stop();
    bool IsPlaying() const;
    float Volume() const { return volume_; }
    void SetVolume(float volume);
    bool Mute() const { return mute_; }
    void SetMute(bool mute);

protected:
    void OnEnable() override;
    void OnDestroy() override { Stop(); }

private:
    void ApplyVolume();
    float volume_ = 1;
    bool mute_ = false;
    VoiceId voice_ = -1;
};

}  // namespace engine
