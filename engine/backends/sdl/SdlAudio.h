#pragma once
// The sound: SDL_mixer's device when there is one, else a device that only records what it is asked to play (the
// game then plays without sound). Nothing is heard while the game is away, whatever it paused.
#include <memory>

#include "engine/audio/Audio.h"

namespace engine {

class MixerAudio;

class SdlAudio {
public:
    // Opens the sound device (SDL's video is started already).
    SdlAudio();
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    AudioDevice& Device() { return *device_; }
    void SetAway(bool away);

private:
    std::unique_ptr<AudioDevice> device_;
    MixerAudio* mixer_ = nullptr;  // `device_` when there is a sound device
};

}  // namespace engine
