#pragma once
// The sound output under the engine: plays clips on voices and has one master volume and pause.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/SoundClip.h"
#include "engine/time/Clock.h"

namespace engine {

using VoiceId = int;

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Starts the clip from its beginning; returns a voice, or -1 when nothing could be played.
    virtual VoiceId Play(const SoundClip& clip, float volume, bool loop) = 0;
    virtual void Stop(VoiceId voice) = 0;
    virtual void SetVolume(VoiceId voice, float volume) = 0;
    virtual bool IsPlaying(VoiceId voice) const = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual bool Paused() const = 0;
    virtual void SetMasterVolume(float volume) = 0;
    virtual float MasterVolume() const = 0;
};

// Length of a WAV file's sound, or none when the file is not a PCM WAV file.
std::optional<Micros> WavDuration(const std::string& file);
// Length of an Ogg Vorbis file's sound (its last page's sample count at its rate), or none when it is not one.
std::optional<Micros> OggVorbisDuration(const std::string& file);
// Either of the two, by what the file holds.
std::optional<Micros> SoundDuration(const std::string& file);

// No sound at all, but keeps track of what would be heard: the headless back end and tests use it. A one-shot
// voice plays for its clip's length of frame time (one second when the length is unknown).
class RecordingAudio : public AudioDevice {
public:
    struct Played {
        std::string clip;
        float volume;
        bool loop;
        VoiceId voice;
    };
    // Frame time passes (not while paused).
    void Advance(Micros elapsed);
    float VolumeOf(VoiceId voice) const;
    // Voices of the clip that are playing, and those of them that can be heard (playing, not silent, not paused).
    int PlayingVoices(const std::string& clip) const;
    int AudibleVoices(const std::string& clip) const;
    VoiceId Play(const SoundClip& clip, float volume, bool loop) override;
    void Stop(VoiceId voice) override;
    void SetVolume(VoiceId voice, float volume) override;
    bool IsPlaying(VoiceId voice) const override;
    void SetPaused(bool paused) override { paused_ = paused; }
    bool Paused() const override { return paused_; }
    void SetMasterVolume(float volume) override { master_ = volume; }
    float MasterVolume() const override { return master_; }

    const std::vector<Played>& History() const { return history_; }
    void ClearHistory() { history_.clear(); }

private:
    struct Voice {
        std::string clip;
        bool playing;
        bool loop;
        float volume;
        Micros left;
    };
    std::vector<Played> history_;
    std::vector<Voice> voices_;
    std::vector<VoiceId> running_;           // the voices that time runs out for: playing, not looping
    std::map<std::string, Micros> lengths_;  // of each file played, read once
    bool paused_ = false;
    float master_ = 1;
};

}  // namespace engine
