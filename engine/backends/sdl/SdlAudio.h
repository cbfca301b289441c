#pragma once
// The sound: SDL_mixer's device when there is one, else a device that only records what it is asked to play (the
// game then plays without sound). Nothing is heard while the game is away, whatever it paused.
#include <cstdint>
#include <memory>

#include "engine/audio/Audio.h"

namespace engine {

class MixerAudio;

// Several sounds at once add up past full scale (an eat, a third pass's collapse and the level's fanfare over the
// music: 5.2 dB over), and the mixer would cut their tops off flat. So everything is mixed kMixHeadroom down, and the
// mix made up after: each 16-bit sample times 1 / kMixHeadroom, the rare loud peaks above a knee at 70 % of full
// scale rounded off under it rather than cut.
constexpr float kMixHeadroom = 0.5f;
int16_t MadeUp(int16_t mixed);

class SdlAudio {
public:
    // Opens the sound device (SDL's video is started already).
    SdlAudio();
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    AudioDevice& Device() { return *device_; }
    void SetAway(bool away);
    // Opens the music asked for in the last frame, where its opening waits (in a page).
    void OpenWaitingMusic();

private:
    std::unique_ptr<AudioDevice> device_;
    MixerAudio* mixer_ = nullptr;  // `device_` when there is a sound device
};

}  // namespace engine
