#include "engine/backends/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Log.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

namespace engine {

namespace {

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// NOLINTNEXTLINE(cert-dcl50-cpp): the form of ALSA's handler, which is C's
void IgnoreAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

// Without a sound device ALSA writes lines of its own to stderr (nine on a machine without a sound card) while SDL
// looks for one; the game says it plays without sound in one line instead. The ALSA library SDL would load is the
// one told, when there is one.
void QuietAlsa() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    static void* alsa = dlopen("libasound.so.2", RTLD_NOW);  // kept: the handler lives in it
    if (!alsa) return;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): how a symbol from dlsym is used
    auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(&IgnoreAlsa);
#endif
}

}  // namespace

int16_t MadeUp(int16_t mixed) {
    constexpr float kKnee = 0.7f * 32767, kCeiling = 0.98f * 32767;
    const float v = static_cast<float>(mixed) / kMixHeadroom, a = std::fabs(v);
    if (a <= kKnee) return static_cast<int16_t>(v);
    const float limited = kKnee + (kCeiling - kKnee) * std::tanh((a - kKnee) / (kCeiling - kKnee));
    return static_cast<int16_t>(std::copysign(limited, v));
}

// Sound through SDL_mixer. A voice is a mixer channel plus the generation of its use, so a stale voice never
// stops the sound that took its channel over.
class MixerAudio : public AudioDevice {
public:
    MixerAudio() {
        int rate = 0, channels = 0;
        Uint16 format = 0;
        if (Mix_QuerySpec(&rate, &format, &channels) == 0 || format != AUDIO_S16SYS) return;  // mixed as it was
        headroom_ = kMixHeadroom;
        Mix_MasterVolume(static_cast<int>(headroom_ * MIX_MAX_VOLUME));
        Mix_SetPostMix(&MakeUp, nullptr);
    }
    // The mix, 16-bit as the device was opened, made up for its headroom.
    static void MakeUp(void*, Uint8* stream, int bytes) {
        auto* samples = reinterpret_cast<Sint16*>(stream);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
        for (int i = 0; i < bytes / 2; ++i) samples[i] = MadeUp(samples[i]);
    }
    ~MixerAudio() override {
        Mix_SetPostMix(nullptr, nullptr);
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        if (music_) Mix_FreeMusic(music_);
        for (auto& [file, chunk] : chunks_) Mix_FreeChunk(chunk);
    }

    VoiceId Play(const SoundClip& clip, float volume, bool loop) override {
        if (loop && Streamed(clip.file)) return PlayMusic(clip.file, volume);
        Mix_Chunk* chunk = Load(clip.file);
        if (!chunk) return -1;
        int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
        if (channel < 0) return -1;
        if (channel >= static_cast<int>(generation_.size())) generation_.resize(channel + 1, 0);
        ++generation_[channel];
        Mix_Volume(channel, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
        return (generation_[channel] << 8) | channel;
    }

    void Stop(VoiceId voice) override {
        if (IsMusic(voice)) {
            Mix_HaltMusic();
            if (musicWaiting_) {  // never opened: the next wish for it opens it
                musicWaiting_ = false;
                musicFile_.clear();
            }
        }
        if (Owns(voice)) Mix_HaltChannel(voice & 0xFF);
    }

    void SetVolume(VoiceId voice, float volume) override {
        if (IsMusic(voice)) {
            musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
            Mix_VolumeMusic(static_cast<int>(musicVolume_ * master_ * headroom_ * MIX_MAX_VOLUME));
        }
        if (Owns(voice)) Mix_Volume(voice & 0xFF, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
    }

    bool IsPlaying(VoiceId voice) const override {
        if (IsMusic(voice)) return musicWaiting_ || Mix_PlayingMusic() != 0;
        return Owns(voice) && Mix_Playing(voice & 0xFF);
    }

    void SetPaused(bool paused) override {
        paused_ = paused;
        Apply();
    }
    bool Paused() const override { return paused_; }
    // While the game is away (a minimised window or one without focus, a page in a background tab) nothing is heard,
    // whatever the game paused or not; coming back restores the game's own choice.
    void SetAway(bool away) {
        away_ = away;
        Apply();
    }

    void SetMasterVolume(float volume) override {
        master_ = std::clamp(volume, 0.0f, 1.0f);
        Mix_MasterVolume(static_cast<int>(master_ * headroom_ * MIX_MAX_VOLUME));
        Mix_VolumeMusic(
            static_cast<int>(musicVolume_ * master_ * headroom_ * MIX_MAX_VOLUME));  // not under the master volume
    }
    float MasterVolume() const override { return master_; }

private:
    void Apply() {
        if (paused_ || away_) {
            Mix_Pause(-1);
            Mix_PauseMusic();
        } else {
            Mix_Resume(-1);
            Mix_ResumeMusic();
        }
    }

    // Compressed music is streamed: decoding a whole soundtrack would take a long moment and tens of megabytes. A
    // short loop (the menu's theme) is decoded once and loops on a channel of its own instead, so that it can sound
    // together with the streamed music while one fades into the other. The page streams every loop: it has one, and
    // a decode there would hold its only thread up.
    static constexpr Micros kLongestDecodedLoop = 60'000'000;
    bool Streamed(const std::string& file) {
        if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".ogg") != 0) return false;
#ifdef __EMSCRIPTEN__
        return true;
#else
        auto it = streamed_.find(file);
        if (it == streamed_.end()) {
            const std::optional<Micros> length = OggVorbisDuration(file);
            it = streamed_.emplace(file, !length || *length > kLongestDecodedLoop).first;
        }
        return it->second;
#endif
    }
    std::map<std::string, bool> streamed_;
    static constexpr int kMusicChannel = 0xFF;  // beyond the mixing channels: the one music stream
    bool IsMusic(VoiceId voice) const {
        return voice >= 0 && (voice & 0xFF) == kMusicChannel && (voice >> 8) == musicGeneration_;
    }

    VoiceId PlayMusic(const std::string& file, float volume) {
        if (file != musicFile_) {
            Mix_HaltMusic();
            if (music_) Mix_FreeMusic(music_);
            music_ = nullptr;
            musicFile_ = file;
            musicWaiting_ = true;
        }
        musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
#ifdef __EMSCRIPTEN__
        // A page opens a new stream at the next frame (OpenWaitingMusic): opening it costs a slow phone a good part
        // of a frame, and the game's first frame, which asks for the music, has the most to do of all.
        if (musicWaiting_) return (++musicGeneration_ << 8) | kMusicChannel;
#endif
        if (!StartMusic()) return -1;
        return (++musicGeneration_ << 8) | kMusicChannel;
    }

public:
    void OpenWaitingMusic() {
        if (musicWaiting_) StartMusic();
    }

private:
    // The music asked for, opened if it waits, played from its start.
    bool StartMusic() {
        if (musicWaiting_) {
            musicWaiting_ = false;
            music_ = Mix_LoadMUS(musicFile_.c_str());
            if (!music_) Log::Error("Cannot load the sound " + musicFile_ + ": " + Mix_GetError());
        }
        if (!music_ || Mix_PlayMusic(music_, -1) != 0) return false;
        if (paused_ || away_) Mix_PauseMusic();
        Mix_VolumeMusic(static_cast<int>(musicVolume_ * master_ * headroom_ * MIX_MAX_VOLUME));
        return true;
    }

    bool Owns(VoiceId voice) const {
        if (voice < 0) return false;
        int channel = voice & 0xFF;
        return channel < static_cast<int>(generation_.size()) && generation_[channel] == (voice >> 8);
    }

    Mix_Chunk* Load(const std::string& file) {
        auto it = chunks_.find(file);
        if (it != chunks_.end()) return it->second;
        Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
        if (!chunk) Log::Error("Cannot load the sound " + file + ": " + Mix_GetError());
        chunks_[file] = chunk;
        return chunk;
    }

    std::map<std::string, Mix_Chunk*> chunks_;
    std::vector<int> generation_;
    Mix_Music* music_ = nullptr;
    std::string musicFile_;
    bool musicWaiting_ = false;  // musicFile_ is asked for and not opened yet
    int musicGeneration_ = 0;
    float musicVolume_ = 1;
    bool paused_ = false;
    bool away_ = false;
    float master_ = 1;
    float headroom_ = 1;  // kMixHeadroom once the mix is made up after
};

SdlAudio::SdlAudio() {
    if (!Log::Verbose()) QuietAlsa();
#ifdef __EMSCRIPTEN__
    // A page mixes its sound on the main thread, between frames (SDL's ScriptProcessorNode): a buffer of 93 ms
    // outlasts a long frame of 40-70 ms, where 23 ms ran dry, at the price of effects starting a little later.
    const int chunk = 4096;
#else
    const int chunk = 1024;
#endif
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, chunk) == 0) {
        Mix_AllocateChannels(32);
        auto mixer = std::make_unique<MixerAudio>();
        mixer_ = mixer.get();
        device_ = std::move(mixer);
    } else {
        Log::Info(std::string("The sound device cannot be opened: ") + SDL_GetError());
        Log::Notice("No sound device: the game plays without sound");
        device_ = std::make_unique<RecordingAudio>();
    }
}

SdlAudio::~SdlAudio() = default;

void SdlAudio::OpenWaitingMusic() {
    if (mixer_) mixer_->OpenWaitingMusic();
}

void SdlAudio::SetAway(bool away) {
    if (mixer_) mixer_->SetAway(away);
}

}  // namespace engine
