#include "engine/backends/sdl/SdlPlatform.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/backends/sdl/SdlRaster.h"
#include "engine/backends/sdl/SdlTurn.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/RasterCache.h"
#include "engine/time/FramePacer.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

namespace engine {

bool SdlPlatform::DisplayAvailable() {
#ifdef __EMSCRIPTEN__
    return true;  // the page's canvas
#endif
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver) return true;  // the user chose; let SDL say whether it works
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

namespace {

// True when the UTF-8 text holds a character from the CJK blocks (U+2E80 and up, below the private use area)
// or Hangul.
bool NeedsCjkFont(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xE2 && c <= 0xED && i + 1 < text.size()) {
            unsigned cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6);
            if (cp >= 0x2E80) return true;
        }
        if (c == 0xEF && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) >= 0x3C)
            return true;  // full-width forms
    }
    return false;
}

// SDL's high-resolution counter, and a sleep of a given number of its ticks (to the nanosecond, where SDL_Delay
// sleeps whole milliseconds).
PacerClock PerformanceCounter() {
    const uint64_t freq = SDL_GetPerformanceFrequency();
    return {[] { return static_cast<uint64_t>(SDL_GetPerformanceCounter()); },
            [freq](uint64_t ticks) {
                std::this_thread::sleep_for(
                    std::chrono::nanoseconds(ticks / freq * 1000000000 + ticks % freq * 1000000000 / freq));
            },
            freq};
}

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

Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Sound through SDL_mixer. A voice is a mixer channel plus the generation of its use, so a stale voice never
// stops the sound that took its channel over.
class MixerAudio : public AudioDevice {
public:
    ~MixerAudio() override {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        if (music_) Mix_FreeMusic(music_);
        for (auto& [file, chunk] : chunks_) Mix_FreeChunk(chunk);
    }

    VoiceId Play(const SoundClip& clip, float volume, bool loop) override {
        if (loop && IsCompressed(clip.file)) return PlayMusic(clip.file, volume);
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
        if (IsMusic(voice)) Mix_HaltMusic();
        if (Owns(voice)) Mix_HaltChannel(voice & 0xFF);
    }

    void SetVolume(VoiceId voice, float volume) override {
        if (IsMusic(voice)) {
            musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
            Mix_VolumeMusic(static_cast<int>(musicVolume_ * master_ * MIX_MAX_VOLUME));
        }
        if (Owns(voice)) Mix_Volume(voice & 0xFF, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
    }

    bool IsPlaying(VoiceId voice) const override {
        if (IsMusic(voice)) return Mix_PlayingMusic() != 0;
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
        Mix_MasterVolume(static_cast<int>(master_ * MIX_MAX_VOLUME));
        Mix_VolumeMusic(static_cast<int>(musicVolume_ * master_ * MIX_MAX_VOLUME));  // not under the master volume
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

    // Compressed music is streamed: decoding a whole loop at start took tens of milliseconds and megabytes.
    static bool IsCompressed(const std::string& file) {
        return file.size() > 4 && file.compare(file.size() - 4, 4, ".ogg") == 0;
    }
    static constexpr int kMusicChannel = 0xFF;  // beyond the mixing channels: the one music stream
    bool IsMusic(VoiceId voice) const {
        return voice >= 0 && (voice & 0xFF) == kMusicChannel && (voice >> 8) == musicGeneration_;
    }

    VoiceId PlayMusic(const std::string& file, float volume) {
        if (file != musicFile_) {
            Mix_HaltMusic();
            if (music_) Mix_FreeMusic(music_);
            music_ = Mix_LoadMUS(file.c_str());
            musicFile_ = file;
            if (!music_) Log::Error("Cannot load the sound " + file + ": " + Mix_GetError());
        }
        if (!music_ || Mix_PlayMusic(music_, -1) != 0) return -1;
        if (paused_ || away_) Mix_PauseMusic();
        ++musicGeneration_;
        musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
        Mix_VolumeMusic(static_cast<int>(musicVolume_ * master_ * MIX_MAX_VOLUME));
        return (musicGeneration_ << 8) | kMusicChannel;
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
    int musicGeneration_ = 0;
    float musicVolume_ = 1;
    bool paused_ = false;
    bool away_ = false;
    float master_ = 1;
};

}  // namespace

struct SdlPlatform::Impl {
    SdlOptions options;
    bool offscreen = false;
    bool vsync = false;
    bool ttfReady = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<AudioDevice> audio;
    MixerAudio* mixer = nullptr;  // `audio` when there is a sound device
    bool away = false;            // hidden, minimised or without focus: set by the event watch the moment it happens
    bool minimised = false;
    bool unfocused = false;
    bool wentAway = false;  // for the next frame's input
    SDL_Rect viewport{0, 0, 0, 0};
    SDL_FingerID finger = 0;
    bool fingerDown = false;
    uint64_t frame = 0;
    bool screenshotSaved = false;
    bool screenshotFailed = false;  // the one of the options: not tried again
    std::string screenshotError;    // the first screenshot that could not be written
    std::unique_ptr<FramePacer> pacer;
    std::vector<Micros> syncedFrames;  // lengths of recent frames paced by vertical sync
    // Frames paced by a display that does not show `rate` frames a second are paced by the pacer instead.
    void JudgeVsync(Micros length, int rate) {
        if (frame <= kSettlingFrames) return;  // the first frames make the art they show
        syncedFrames.push_back(length);
        if (syncedFrames.size() < kJudgedFrames) return;
        if (!KeepsRate(syncedFrames, rate) && SDL_RenderSetVSync(renderer, 0) == 0) {
            vsync = false;
            Log::Info("The display's vertical sync does not come " + std::to_string(rate) +
                      " times a second: the frames are paced without it");
        }
        syncedFrames.clear();
    }
    static constexpr uint64_t kSettlingFrames = 5;
    static constexpr size_t kJudgedFrames = 30;
    uint64_t fixedFrames = 0;
    std::string requestedShot;

    // An image's texture holds only its used rectangle of the raster.
    struct Raster {
        SDL_Texture* texture = nullptr;  // null for an image with nothing in it
        SDL_Rect used{0, 0, 0, 0};
        int width = 0, height = 0;  // the whole raster's size
        bool opaque = false;
        SDL_Rect solid{0, 0, 0, 0};  // rows of the raster that are fully opaque
    };
    RasterCache<Raster> images{[this](Raster& r) {
        if (r.texture) {
            Forget(r.texture);
            SDL_DestroyTexture(r.texture);
        }
        r.texture = nullptr;
    }};
    RasterWorker rasterWorker;
    std::map<std::string, std::pair<int, int>, std::less<>> requested;  // the size last sent to the worker
    struct Wanted {
        int width = 0, height = 0;
        uint64_t since = 0;  // the frame this size was first wanted in, without a raster of it
    };
    std::map<std::string, Wanted, std::less<>> wanted;
    int maxRaster = 8192;  // the largest texture side the renderer takes (and a sane bound where it has none)
    template <class T>
    struct Kept {
        T value;
        uint64_t used;
    };
    std::map<std::tuple<std::string, int, bool, int, int>, Kept<SDL_Texture*>, std::less<>>
        texts;                                                             // text, px, bold, wrap, align
    std::map<std::tuple<int, bool, int>, Kept<TTF_Font*>> fonts;           // px, bold, face
    std::map<std::tuple<std::string, int, bool, int, int>, TextFit> fits;  // text, px, bold, box w, box h
    std::string textLanguage;
    std::map<std::string, bool, std::less<>> failedImages;

    // For benchmarks: one line of figures per frame, and every drawing call for a bare SDL program to replay.
    FILE* frameLog = nullptr;
    FILE* drawLog = nullptr;
    std::map<SDL_Texture*, std::string> textureSources;  // what each texture was made from (with `drawLog`)
    std::map<SDL_Texture*, int> textureIds;
    int lastTextureId = 0;
    // The largest opaque rectangles of what is drawn later in the frame: what of an item is never seen.
    static constexpr int kHoles = 16;
    struct Holes {
        std::array<SDL_FRect, kHoles> rects{};
        int count = 0;
    };
    std::vector<Holes> hidden;  // per item of the frame (kept for its storage)
    double pixels = 0;          // this frame's pixels submitted
    Uint64 cpuAtFrameStart = 0;
    bool firstShown = false;
    int stepsOfFrame = 0;

    void Made(SDL_Texture* tex, const std::string& source) {
        if (drawLog && tex) textureSources[tex] = source;
    }
    void Forget(SDL_Texture* tex) {
        textureSources.erase(tex);
        textureIds.erase(tex);
    }
    int TextureId(SDL_Texture* tex) {
        auto it = textureIds.find(tex);
        if (it != textureIds.end()) return it->second;
        int id = ++lastTextureId;  // never used again, even once the texture is gone
        textureIds[tex] = id;
        std::fprintf(drawLog, "T %d %s\n", id, textureSources.count(tex) ? textureSources[tex].c_str() : "none");
        return id;
    }
    SDL_Rect clipNow{0, 0, 0, 0};  // what the last Clip set (empty: the whole output)
    // The pixels of a rectangle that the clip lets through.
    double Area(const SDL_FRect& r) const {
        float x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
        if (clipNow.w > 0) {
            x0 = std::max(x0, static_cast<float>(clipNow.x));
            y0 = std::max(y0, static_cast<float>(clipNow.y));
            x1 = std::min(x1, static_cast<float>(clipNow.x + clipNow.w));
            y1 = std::min(y1, static_cast<float>(clipNow.y + clipNow.h));
        }
        return x1 > x0 && y1 > y0 ? static_cast<double>(x1 - x0) * (y1 - y0) : 0.0;
    }

    // On the software renderer a turned copy of art is drawn by hand (see SdlTurn.h) through a scratch texture.
    // The art's textures are made streaming there, which on that renderer only lets them be read back.
    bool softwareRenderer = false;
    SDL_Texture* turnScratch = nullptr;
    int scratchW = 0, scratchH = 0;
    uint64_t scratchUsed = 0;
    bool CopyTurned(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, double degrees,
                    const SDL_FPoint* pivot) {
        Uint32 format = 0;
        int access = 0, tw = 0, th = 0;
        if (SDL_QueryTexture(tex, &format, &access, &tw, &th) != 0 || access != SDL_TEXTUREACCESS_STREAMING ||
            format != SDL_PIXELFORMAT_ARGB8888)
            return false;
        const SDL_Rect rect = src ? *src : SDL_Rect{0, 0, tw, th};
        const SDL_FPoint p = pivot ? *pivot : SDL_FPoint{dst.w * 0.5f, dst.h * 0.5f};
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(renderer, &ow, &oh);
        const SDL_Rect box = TurnedBox(dst, degrees, p, clipNow.w > 0 ? clipNow : SDL_Rect{0, 0, ow, oh});
        if (box.w <= 0 || box.h <= 0) return true;  // none of it shows
        if (box.w > scratchW || box.h > scratchH) {
            if (turnScratch) SDL_DestroyTexture(turnScratch);
            scratchW = std::max(box.w, scratchW);
            scratchH = std::max(box.h, scratchH);
            turnScratch =
                SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, scratchW, scratchH);
            if (!turnScratch) {
                scratchW = scratchH = 0;
                return false;
            }
            // Always blended, even for opaque art (copied unblended when straight): turned, it has clear corners.
            SDL_SetTextureBlendMode(turnScratch, SDL_BLENDMODE_BLEND);
        }
        scratchUsed = frame;
        void* from = nullptr;
        void* to = nullptr;
        int fromPitch = 0, toPitch = 0;
        const SDL_Rect part{0, 0, box.w, box.h};
        if (SDL_LockTexture(tex, nullptr, &from, &fromPitch) != 0) return false;
        // (Locking the scratch first draws what was queued with it.)
        if (SDL_LockTexture(turnScratch, &part, &to, &toPitch) != 0) {
            SDL_UnlockTexture(tex);
            return false;
        }
        DrawTurned(static_cast<const uint32_t*>(from), fromPitch / 4, rect, dst, degrees, p, box,
                   static_cast<uint32_t*>(to), toPitch / 4);
        SDL_UnlockTexture(turnScratch);
        SDL_UnlockTexture(tex);
        Uint8 r = 255, g = 255, b = 255, a = 255;
        SDL_GetTextureColorMod(tex, &r, &g, &b);
        SDL_GetTextureAlphaMod(tex, &a);
        SDL_SetTextureColorMod(turnScratch, r, g, b);
        SDL_SetTextureAlphaMod(turnScratch, a);
        SDL_RenderCopy(renderer, turnScratch, &part, &box);
        return true;
    }

    void Copy(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, double degrees, const SDL_FPoint* pivot) {
        // Turned, it stays within the circle about its pivot through its farthest corner.
        SDL_FPoint p0 = pivot ? *pivot : SDL_FPoint{dst.w * 0.5f, dst.h * 0.5f};
        float reach = degrees == 0 ? 0 : std::hypot(std::max(p0.x, dst.w - p0.x), std::max(p0.y, dst.h - p0.y));
        SDL_FRect box =
            degrees == 0 ? dst : SDL_FRect{dst.x + p0.x - reach, dst.y + p0.y - reach, 2 * reach, 2 * reach};
        double area = Area(box);
        if (area <= 0) return;  // nothing of it would show (text laid out off screen, for one)
        if (degrees == 0 || !softwareRenderer || !CopyTurned(tex, src, dst, degrees, pivot))
            SDL_RenderCopyExF(renderer, tex, src, &dst, degrees, pivot, SDL_FLIP_NONE);
        pixels += degrees == 0 ? area : std::min(area, static_cast<double>(dst.w) * dst.h);
        if (!drawLog) return;
        Uint8 r = 255, g = 255, b = 255, a = 255;
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
        SDL_GetTextureColorMod(tex, &r, &g, &b);
        SDL_GetTextureAlphaMod(tex, &a);
        SDL_GetTextureBlendMode(tex, &blend);
        int tw = 0, th = 0;
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
        SDL_Rect s = src ? *src : SDL_Rect{0, 0, tw, th};
        SDL_FPoint p = pivot ? *pivot : SDL_FPoint{dst.w * 0.5f, dst.h * 0.5f};
        std::fprintf(drawLog, "C %d %d %d %d %d %.2f %.2f %.2f %.2f %.3f %.2f %.2f %u %u %u %u %d\n", TextureId(tex),
                     s.x, s.y, s.w, s.h, dst.x, dst.y, dst.w, dst.h, degrees, p.x, p.y, r, g, b, a,
                     static_cast<int>(blend));
    }
    void Fill(const SDL_FRect& rect, SDL_Color c) {
        SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(renderer, &rect);
        pixels += Area(rect);
        if (drawLog)
            std::fprintf(drawLog, "F %.2f %.2f %.2f %.2f %u %u %u %u\n", rect.x, rect.y, rect.w, rect.h, c.r, c.g, c.b,
                         c.a);
    }
    void Quad(const SDL_Vertex (&v)[4]) {
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(renderer, nullptr, v, 4, idx, 6);
        pixels += std::fabs((v[1].position.x - v[0].position.x) * (v[3].position.y - v[0].position.y) -
                            (v[1].position.y - v[0].position.y) * (v[3].position.x - v[0].position.x));  // unclipped
        if (!drawLog) return;
        std::fprintf(drawLog, "Q");
        for (const SDL_Vertex& x : v) std::fprintf(drawLog, " %.2f %.2f", x.position.x, x.position.y);
        std::fprintf(drawLog, " %u %u %u %u\n", v[0].color.r, v[0].color.g, v[0].color.b, v[0].color.a);
    }
    void LogFrame() {
#ifndef __EMSCRIPTEN__
        if (frameLog) {
            timespec cpu{}, now{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            clock_gettime(CLOCK_REALTIME, &now);
            Uint64 cpuMicros = static_cast<Uint64>(cpu.tv_sec) * 1000000 + static_cast<Uint64>(cpu.tv_nsec / 1000);
            if (!firstShown)
                std::fprintf(frameLog, "first %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fprintf(frameLog, "%llu %llu %.0f %d\n", static_cast<unsigned long long>(frame),
                         static_cast<unsigned long long>(cpuMicros - cpuAtFrameStart), pixels, stepsOfFrame);
            cpuAtFrameStart = cpuMicros;
        }
#endif
        firstShown = true;
        pixels = 0;
        if (drawLog) std::fprintf(drawLog, "P\n");
    }

    void Clip(const SDL_Rect* rect) {
        SDL_RenderSetClipRect(renderer, rect);
        clipNow = rect ? *rect : SDL_Rect{0, 0, 0, 0};
        if (!drawLog) return;
        if (rect)
            std::fprintf(drawLog, "K %d %d %d %d\n", rect->x, rect->y, rect->w, rect->h);
        else
            std::fprintf(drawLog, "K -\n");
    }
    std::map<const void*, std::pair<std::weak_ptr<const std::vector<uint8_t>>, SDL_Texture*>> memoryImages;

    ~Impl() {
        SDL_DelEventWatch(WatchEvents, this);
        audio.reset();
        images.Clear();
        if (frameLog) std::fclose(frameLog);
        if (drawLog) std::fclose(drawLog);
        drawLog = nullptr;
        for (auto& [k, t] : memoryImages) SDL_DestroyTexture(t.second);
        for (auto& [k, t] : texts) SDL_DestroyTexture(t.value);
        for (auto& [k, f] : fonts) TTF_CloseFont(f.value);
        if (turnScratch) SDL_DestroyTexture(turnScratch);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        Mix_CloseAudio();
        if (ttfReady) TTF_Quit();
        IMG_Quit();
        SDL_Quit();
    }

    // Called the moment an event is queued (in a page, from the browser's own event), so that sound stops even
    // when no frame follows: a browser draws no frames for a tab in the background.
    static int WatchEvents(void* user, SDL_Event* e) {
        auto* m = static_cast<Impl*>(user);
        if (e->type != SDL_WINDOWEVENT) return 0;
        switch (e->window.event) {
            case SDL_WINDOWEVENT_HIDDEN:
            case SDL_WINDOWEVENT_MINIMIZED: m->minimised = true; break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED: m->minimised = false; break;
            // A player who turns to another window is away as much as one who minimised this one.
            case SDL_WINDOWEVENT_FOCUS_LOST: m->unfocused = true; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: m->unfocused = false; break;
            default: return 0;
        }
        m->SetAway(m->minimised || m->unfocused);
        return 0;
    }

    void SetAway(bool value) {
        if (value == away) return;
        away = value;
        if (away) wentAway = true;
        if (mixer) mixer->SetAway(away);
    }

    void UpdateViewport() {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        if (w <= 0 || h <= 0) {
            viewport = {0, 0, 1, 1};
            return;
        }
        float aspect = static_cast<float>(w) / static_cast<float>(h);
        int vw = w, vh = h;
        if (aspect > options.maxAspect) vw = static_cast<int>(std::lround(h * options.maxAspect));
        if (aspect < options.minAspect) vh = static_cast<int>(std::lround(w / options.minAspect));
        viewport = {(w - vw) / 2, (h - vh) / 2, vw, vh};
    }

    // Window coordinates (top-left origin, window units) to the game's screen (lower-left origin, pixels).
    Vec2 ToScreen(float wx, float wy) const {
        int ww = 1, wh = 1, ow = 1, oh = 1;
        SDL_GetWindowSize(window, &ww, &wh);
        SDL_GetRendererOutputSize(renderer, &ow, &oh);
        float sx = wx * static_cast<float>(ow) / static_cast<float>(std::max(ww, 1));
        float sy = wy * static_cast<float>(oh) / static_cast<float>(std::max(wh, 1));
        return {sx - static_cast<float>(viewport.x),
                static_cast<float>(viewport.h) - (sy - static_cast<float>(viewport.y))};
    }

    enum Face { Latin, Cjk, Japanese };
    Face FaceFor(const std::string& text) const {
        if (!NeedsCjkFont(text)) return Latin;
        return textLanguage == "ja" && !options.jaFontFile.empty() ? Japanese : Cjk;
    }

    TTF_Font* Font(int px, bool bold, Face face) {
        auto key = std::make_tuple(px, bold, static_cast<int>(face));
        auto it = fonts.find(key);
        if (it != fonts.end()) {
            it->second.used = frame;
            return it->second.value;
        }
        TTF_Font* f = nullptr;
        if (face == Japanese) {
            const std::string& file =
                bold && !options.jaBoldFontFile.empty() ? options.jaBoldFontFile : options.jaFontFile;
            f = TTF_OpenFontIndex(file.c_str(), px, options.jaFontIndex);
            if (f && bold && options.jaBoldFontFile.empty()) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
            if (!f) face = Cjk;  // the Chinese forms are better than no text
        }
        if (!f) {
            const std::string& file = face == Cjk ? options.cjkFontFile
                                      : bold      ? options.boldFontFile
                                                  : options.fontFile;
            f = TTF_OpenFont(file.c_str(), px);
            if (f && face == Cjk && bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
        }
        if (!f) Log::Error(std::string("Cannot open the font: ") + TTF_GetError());
        fonts[key] = {f, frame};
        return f;
    }

    // The raster size an image is drawn from: SVG at its drawn size in whole pixels, so that art at rest is
    // copied pixel for pixel (a size that changes every frame is served from the nearest raster meanwhile);
    // anything else at its own size (0 x 0).
    std::pair<int, int> RasterSize(std::string_view file, float w, float h) const {
        const std::string_view name = ArtOf(file).file;
        if (name.size() <= 4 || name.substr(name.size() - 4) != ".svg") return {0, 0};
        auto whole = [&](float v) { return std::clamp(static_cast<int>(std::ceil(v - 0.01f)), 1, maxRaster); };
        return {whole(w), whole(h)};
    }

    // What a sprite is drawn from: its image at its size in window pixels, turned on screen by `degrees`. SVG art
    // turned by a quarter turn (a line highlight laid along a row) is art of its own, made turned, and drawn
    // unturned at its raster size: turning a large picture every frame is most of a frame's work.
    struct Look {
        std::string_view art;
        float w = 0, h = 0;
        float degrees = 0;
    };
    std::map<std::pair<std::string_view, int>, std::string> turnedArt;  // kept: draw items only point at names
    Look LookOf(const DrawItem& item, float ppu) {
        Look look{item.image, std::fabs(item.size.x * ppu), std::fabs(item.size.y * ppu), -item.rotation};
        const float turns = look.degrees / 90.0f;
        const long quarter = std::lround(turns);
        if (quarter % 4 == 0 || std::fabs(turns - static_cast<float>(quarter)) > 1e-4f || item.fill < 1 ||
            item.imageBytes || RasterSize(item.image, 1, 1).first == 0)
            return look;
        const int q = static_cast<int>(((quarter % 4) + 4) % 4);
        auto it = turnedArt.find({item.image, q});
        if (it == turnedArt.end())
            it = turnedArt.emplace(std::make_pair(item.image, q), TurnedArt(item.image, q)).first;
        const std::string& turned = it->second;
        // Until the turned art is made (by the worker), what there is of the art unturned is drawn turned.
        if (!images.Nearest(turned, 0, 0, 0) && !failedImages.count(item.image) &&
            images.Nearest(item.image, 0, 0, 0)) {
            if (!requested.count(turned)) {
                auto [rw, rh] = RasterSize(turned, q % 2 ? look.h : look.w, q % 2 ? look.w : look.h);
                requested[turned] = {rw, rh};
                rasterWorker.Request(turned, rw, rh);
            }
            return look;
        }
        if (failedImages.count(turned)) return look;
        look.art = turned;
        if (q % 2 != 0) std::swap(look.w, look.h);
        look.degrees = 0;
        return look;
    }

    void Keep(RasterPixels& pixels) {
        auto asked = requested.find(pixels.file);
        if (asked != requested.end() && asked->second == std::make_pair(pixels.width, pixels.height))
            requested.erase(asked);
        if (!pixels.surface) {
            Log::Error("Cannot load the image " + pixels.file + ": " + pixels.error);
            failedImages[pixels.file] = true;
            return;
        }
        Raster r;
        r.used = pixels.used;
        r.width = pixels.surface->w;
        r.height = pixels.surface->h;
        r.opaque = pixels.opaque;
        r.solid = pixels.solid;
        if (r.used.w > 0 && r.used.h > 0) {
            r.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                          softwareRenderer ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC,
                                          r.used.w, r.used.h);
            const Uint8* first = static_cast<const Uint8*>(pixels.surface->pixels) +
                                 static_cast<ptrdiff_t>(r.used.y) * pixels.surface->pitch +
                                 static_cast<ptrdiff_t>(r.used.x) * 4;
            if (r.texture) SDL_UpdateTexture(r.texture, nullptr, first, pixels.surface->pitch);
            if (drawLog)
                Made(r.texture, "image " + std::to_string(pixels.width) + " " + std::to_string(pixels.height) + " " +
                                    std::to_string(r.used.x) + " " + std::to_string(r.used.y) + " " +
                                    std::to_string(r.used.w) + " " + std::to_string(r.used.h) + " " + pixels.file);
            if (!r.texture) Log::Error("Cannot load the image " + pixels.file + ": " + SDL_GetError());
        }
        images.Add(pixels.file, pixels.width, pixels.height, r, frame);
    }

    // What the worker finished since the last frame goes up to the renderer.
    void UploadFinished() {
        for (RasterPixels& p : rasterWorker.TakeFinished()) Keep(p);
    }

    // Rasterises at once, in parallel, every image this frame shows and has no raster of at all: the first
    // frame, or a screen that shows art never drawn before. Art out of view (a panel waiting off screen to
    // slide in) goes to the worker, ahead of need; art that only changes size is left to the worker too.
    void RasteriseMissing(const DrawList& list, float ppu, const Rect& view) {
        std::vector<RasterPixels> wanted;
        for (const DrawItem& item : list) {
            if (item.kind != DrawItem::Kind::Sprite || item.image.empty()) continue;
            const Look look = LookOf(item, ppu);
            if (failedImages.count(look.art)) continue;
            auto [rw, rh] = RasterSize(look.art, look.w, look.h);
            // (Marked as drawn: art waiting out of view keeps its raster.)
            if (images.Nearest(look.art, rw, rh, frame) || requested.count(look.art)) continue;
            if (!MayShow(item, item.clipped ? item.clip : view) || !MayShow(item, view)) {
                requested[std::string(look.art)] = {rw, rh};
                rasterWorker.Request(std::string(look.art), rw, rh);
                continue;
            }
            bool twice =
                std::any_of(wanted.begin(), wanted.end(), [&](const RasterPixels& w) { return w.file == look.art; });
            if (twice) continue;
            RasterPixels w;
            w.file = std::string(look.art);
            w.width = rw;
            w.height = rh;
            wanted.push_back(std::move(w));
        }
        if (wanted.empty()) return;
        for (RasterPixels& p : RasteriseAll(wanted)) Keep(p);
    }

    // The raster to draw the image from at this size: the exact one, or while that is being made the nearest
    // one kept (drawn scaled for a frame or two); null when there is none.
    const Raster* Image(std::string_view file, float w, float h) {
        if (failedImages.count(file)) return nullptr;
        auto [rw, rh] = RasterSize(file, w, h);
        if (auto* exact = images.Find(file, rw, rh, frame)) return &exact->texture;
        auto* nearest = images.Nearest(file, rw, rh, frame);
        if (nearest) {
            // A size that changes every frame (a particle growing, a pop-in) is not made anew each frame: it waits
            // until the size holds for a few frames or has drifted far from the one shown.
            auto seen = wanted.find(file);
            if (seen == wanted.end()) seen = wanted.emplace(std::string(file), Wanted{}).first;
            if (seen->second.width != rw || seen->second.height != rh) seen->second = {rw, rh, frame};
            auto far = [](int have, int want) { return std::abs(have - want) * 8 > want; };
            bool settled = frame >= seen->second.since + 3;
            if (!settled && !far(nearest->width, rw) && !far(nearest->height, rh)) return &nearest->texture;
            auto asked = requested.find(file);
            if (asked == requested.end()) asked = requested.emplace(std::string(file), std::make_pair(0, 0)).first;
            if (asked->second != std::make_pair(rw, rh)) {
                asked->second = {rw, rh};
                rasterWorker.Request(asked->first, rw, rh);
            }
            return &nearest->texture;
        }
        RasterPixels p = Rasterise(std::string(file), rw, rh);
        Keep(p);
        auto* made = images.Find(file, rw, rh, frame);
        return made ? &made->texture : nullptr;
    }

    // Sizes and texts not drawn for a second go (a resized window leaves every old size behind).
    void ReleaseUnused() {
        if (frame % 30 != 0) return;
        const uint64_t maxAge = 60;
        [[maybe_unused]] size_t before = images.Count() + texts.size() + fonts.size();
        // Art in the scene is marked as drawn each frame it is in the draw list and each time it is prepared.
        images.Trim(frame, maxAge, 3, 120);
        if (turnScratch && scratchUsed + maxAge < frame) {
            SDL_DestroyTexture(turnScratch);
            turnScratch = nullptr;
            scratchW = scratchH = 0;
        }
        for (auto it = texts.begin(); it != texts.end();) {
            if (it->second.used + maxAge < frame) {
                if (it->second.value) {
                    Forget(it->second.value);
                    SDL_DestroyTexture(it->second.value);
                }
                it = texts.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = fonts.begin(); it != fonts.end();) {
            if (it->second.used + maxAge < frame) {
                if (it->second.value) TTF_CloseFont(it->second.value);
                it = fonts.erase(it);
            } else {
                ++it;
            }
        }
#ifdef __GLIBC__
        // Freed rasters are megabytes each; without this the allocator keeps them from the system for good.
        if (images.Count() + texts.size() + fonts.size() < before) malloc_trim(0);
#endif
    }

    // A picture held in memory; its texture goes when the picture does.
    SDL_Texture* MemoryImage(const std::shared_ptr<const std::vector<uint8_t>>& bytes) {
        for (auto it = memoryImages.begin(); it != memoryImages.end();) {
            if (it->second.first.expired()) {
                Forget(it->second.second);
                SDL_DestroyTexture(it->second.second);
                it = memoryImages.erase(it);
            } else {
                ++it;
            }
        }
        auto it = memoryImages.find(bytes.get());
        if (it != memoryImages.end()) return it->second.second;
        SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
        SDL_Surface* surface = rw ? IMG_Load_RW(rw, 1) : nullptr;
        SDL_Texture* tex = surface ? SDL_CreateTextureFromSurface(renderer, surface) : nullptr;
        if (surface) SDL_FreeSurface(surface);
        if (!tex) Log::Error(std::string("Cannot show a downloaded picture: ") + IMG_GetError());
        memoryImages[bytes.get()] = {bytes, tex};
        return tex;
    }

    SDL_Texture* Text(const std::string& text, int px, bool bold, int wrap, TextAlign align) {
        auto it = texts.find(std::forward_as_tuple(text, px, bold, wrap, static_cast<int>(align)));
        if (it != texts.end()) {
            it->second.used = frame;
            return it->second.value;
        }
        TTF_Font* font = Font(px, bold, FaceFor(text));
        if (!font) return nullptr;
        const SDL_Color white{255, 255, 255, 255};
        SDL_Surface* surface = nullptr;
        if (wrap > 0) {
            TTF_SetFontWrappedAlign(font, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                          : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                      : TTF_WRAPPED_ALIGN_CENTER);
            surface = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, static_cast<Uint32>(wrap));
        } else {
            surface = TTF_RenderUTF8_Blended(font, text.c_str(), white);
        }
        SDL_Texture* tex = surface ? SDL_CreateTextureFromSurface(renderer, surface) : nullptr;
        if (surface) SDL_FreeSurface(surface);
        if (tex) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        if (drawLog)
            Made(tex, "text " + std::to_string(px) + " " + std::to_string(bold) + " " + std::to_string(wrap) + " " +
                          std::to_string(static_cast<int>(align)) + " " + std::to_string(NeedsCjkFont(text)) + " " +
                          text);
        texts[std::make_tuple(text, px, bold, wrap, static_cast<int>(align))] = {tex, frame};
        return tex;
    }

    // The line height and wrap width (pixels) at which the item's text fits its box, worked out once per text.
    TextFit Fit(const DrawItem& item, int px, float ppu) {
        int bw = static_cast<int>(item.box.x * ppu), bh = static_cast<int>(item.box.y * ppu);
        auto key = std::make_tuple(item.text, px, item.bold, bw, bh);
        auto it = fits.find(key);
        if (it != fits.end()) return it->second;
        if (fits.size() > 2048) fits.clear();
        auto measure = [&](float size, float wrap) -> Vec2 {
            int w = 0, h = 0;
            int s = std::max(1, static_cast<int>(size));
            if (wrap > 0) {
                if (SDL_Texture* t = Text(item.text, s, item.bold, static_cast<int>(wrap), item.align))
                    SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
            } else if (TTF_Font* f = Font(s, item.bold, FaceFor(item.text))) {
                TTF_SizeUTF8(f, item.text.c_str(), &w, &h);
            }
            return {static_cast<float>(w), static_cast<float>(h)};
        };
        TextFit fit = FitText(static_cast<float>(px), item.minSize * ppu,
                              {static_cast<float>(bw), static_cast<float>(bh)}, measure);
        fit.size = std::floor(fit.size);
        fit.wrap = std::floor(fit.wrap);
        fits[key] = fit;
        return fit;
    }

    void DrawQuad(SDL_FPoint c, float w, float h, float screenDegrees, SDL_Color color) {
        if (std::fmod(std::fabs(screenDegrees), 180.0f) < 0.01f ||
            std::fabs(std::fmod(std::fabs(screenDegrees), 180.0f) - 90.0f) < 0.01f) {
            // Axis-aligned: a plain rectangle (the software renderer's geometry path is slow and fragile).
            bool turned = std::fabs(std::fmod(std::fabs(screenDegrees), 180.0f) - 90.0f) < 0.01f;
            float rw = turned ? h : w, rh = turned ? w : h;
            Fill({c.x - rw * 0.5f, c.y - rh * 0.5f, rw, rh}, color);
            return;
        }
        float rad = screenDegrees * kDegToRad;
        float cs = std::cos(rad), sn = std::sin(rad);
        SDL_Vertex v[4];
        const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        for (int i = 0; i < 4; ++i) {
            float x = corners[i][0] * w, y = corners[i][1] * h;
            v[i].position = {c.x + x * cs - y * sn, c.y + x * sn + y * cs};
            v[i].color = color;
            v[i].tex_coord = {0, 0};
        }
        Quad(v);
    }

    // Where a sprite stands on screen: its centre in window pixels and its size in pixels.
    SDL_FPoint ScreenCentre(const DrawItem& item, const Rect& view, float ppu) const {
        return {static_cast<float>(viewport.x) + (item.center.x - view.x) * ppu,
                static_cast<float>(viewport.y) + (view.y + view.h - item.center.y) * ppu};
    }
    static bool AtRasterSize(const Raster& r, float w, float h) {
        return r.width == static_cast<int>(std::ceil(w - 0.01f)) && r.height == static_cast<int>(std::ceil(h - 0.01f));
    }

    // The window pixels that an unturned, unclipped, fully shown sprite drawn at its raster size paints fully
    // opaque (whatever was drawn there before it is never seen); empty for any other item.
    // A clipped item's own rectangle (see ClipToWidget) in window pixels, inside the view; empty when none of it
    // is in the view.
    SDL_Rect ClipRect(const DrawItem& item, const Rect& view, float ppu) const {
        SDL_Rect r{viewport.x + static_cast<int>(std::floor((item.clip.x - view.x) * ppu)),
                   viewport.y + static_cast<int>(std::floor((view.y + view.h - item.clip.y - item.clip.h) * ppu)),
                   static_cast<int>(std::ceil(item.clip.w * ppu)), static_cast<int>(std::ceil(item.clip.h * ppu))};
        SDL_Rect both{0, 0, 0, 0};
        if (!SDL_IntersectRect(&r, &viewport, &both)) return {0, 0, 0, 0};
        return both;
    }

    SDL_FRect Solid(const DrawItem& item, const Rect& view, float ppu) {
        if (item.kind != DrawItem::Kind::Sprite || item.image.empty() || item.imageBytes) return {};
        if (item.clipped && !MayShow(item, item.clip)) return {};
        if (item.fill < 1 || ToByte(item.color.a) != 255) return {};
        const Look look = LookOf(item, ppu);
        if (std::fmod(look.degrees, 360.0f) != 0) return {};
        auto [rw, rh] = RasterSize(look.art, look.w, look.h);
        auto* e = images.Find(look.art, rw, rh, 0);
        if (!e || e->texture.solid.h <= 0 || !AtRasterSize(e->texture, look.w, look.h)) return {};
        const Raster& r = e->texture;
        SDL_FPoint c = ScreenCentre(item, view, ppu);
        float x = std::round(c.x - static_cast<float>(r.width) * 0.5f),
              y = std::round(c.y - static_cast<float>(r.height) * 0.5f);
        SDL_FRect solid{x + static_cast<float>(r.solid.x), y + static_cast<float>(r.solid.y),
                        static_cast<float>(r.solid.w), static_cast<float>(r.solid.h)};
        if (!item.clipped) return solid;
        const SDL_Rect clip = ClipRect(item, view, ppu);
        const float x0 = std::max(solid.x, static_cast<float>(clip.x)),
                    y0 = std::max(solid.y, static_cast<float>(clip.y));
        const float x1 = std::min(solid.x + solid.w, static_cast<float>(clip.x + clip.w));
        const float y1 = std::min(solid.y + solid.h, static_cast<float>(clip.y + clip.h));
        return x1 > x0 && y1 > y0 ? SDL_FRect{x0, y0, x1 - x0, y1 - y0} : SDL_FRect{0, 0, 0, 0};
    }

    // Calls `draw` with each piece of `part` that none of `holes` (from `from` on) covers.
    template <class Draw>
    static void Around(const SDL_FRect& part, const Holes& holes, int from, const Draw& draw) {
        for (int h = from; h < holes.count; ++h) {
            const SDL_FRect& hole = holes.rects[h];
            float hx0 = std::max(part.x, std::ceil(hole.x)),
                  hx1 = std::min(part.x + part.w, std::floor(hole.x + hole.w));
            float hy0 = std::max(part.y, std::ceil(hole.y)),
                  hy1 = std::min(part.y + part.h, std::floor(hole.y + hole.h));
            if (hx1 <= hx0 || hy1 <= hy0) continue;
            const SDL_FRect pieces[4] = {{part.x, part.y, part.w, hy0 - part.y},
                                         {part.x, hy1, part.w, part.y + part.h - hy1},
                                         {part.x, hy0, hx0 - part.x, hy1 - hy0},
                                         {hx1, hy0, part.x + part.w - hx1, hy1 - hy0}};
            for (const SDL_FRect& p : pieces)
                if (p.w > 0 && p.h > 0) Around(p, holes, h + 1, draw);
            return;
        }
        draw(part);
    }

    void FillAround(const SDL_FRect& rect, SDL_Color c, const Holes& holes) {
        Around(rect, holes, 0, [&](const SDL_FRect& p) { Fill(p, c); });
    }

    // A copy at raster size (one texture pixel to one window pixel) that leaves out what `holes` cover, and what
    // lies outside the clip.
    void CopyAround(const Raster& r, const SDL_Rect& src, const SDL_FRect& dst, const Holes& holes, bool tinted) {
        SDL_FRect clipped = dst;
        if (clipNow.w > 0) {
            float x0 = std::max(dst.x, static_cast<float>(clipNow.x)),
                  y0 = std::max(dst.y, static_cast<float>(clipNow.y));
            float x1 = std::min(dst.x + dst.w, static_cast<float>(clipNow.x + clipNow.w));
            float y1 = std::min(dst.y + dst.h, static_cast<float>(clipNow.y + clipNow.h));
            if (x1 <= x0 || y1 <= y0) return;
            clipped = {x0, y0, x1 - x0, y1 - y0};
        }
        Around(clipped, holes, 0, [&](const SDL_FRect& part) { CopyPiece(r, src, dst, part, tinted); });
    }

    // The part of a copy at raster size from `src` to `dst` that lands on `part`. Where it copies only fully
    // opaque pixels of an untinted raster it writes them over (a plain copy of rows) instead of blending them.
    void CopyPiece(const Raster& r, const SDL_Rect& src, const SDL_FRect& dst, const SDL_FRect& part, bool tinted) {
        SDL_Rect s{src.x + static_cast<int>(part.x - dst.x), src.y + static_cast<int>(part.y - dst.y),
                   static_cast<int>(part.w), static_cast<int>(part.h)};
        if (tinted || r.opaque || r.solid.w <= 0) {
            Copy(r.texture, &s, part, 0, nullptr);
            return;
        }
        // The raster's own opaque block is copied over, the rest of it blended. `s` is in the texture, which
        // holds the raster from its used corner on.
        const SDL_Rect solid{r.solid.x - r.used.x, r.solid.y - r.used.y, r.solid.w, r.solid.h};
        SDL_Rect inner;
        if (!SDL_IntersectRect(&s, &solid, &inner) || inner.w < 8 || inner.h < 8) {
            Copy(r.texture, &s, part, 0, nullptr);
            return;
        }
        const SDL_Rect around[4] = {{s.x, s.y, s.w, inner.y - s.y},
                                    {s.x, inner.y + inner.h, s.w, s.y + s.h - inner.y - inner.h},
                                    {s.x, inner.y, inner.x - s.x, inner.h},
                                    {inner.x + inner.w, inner.y, s.x + s.w - inner.x - inner.w, inner.h}};
        auto at = [&](const SDL_Rect& t) {
            return SDL_FRect{part.x + static_cast<float>(t.x - s.x), part.y + static_cast<float>(t.y - s.y),
                             static_cast<float>(t.w), static_cast<float>(t.h)};
        };
        for (const SDL_Rect& t : around)
            if (t.w > 0 && t.h > 0) Copy(r.texture, &t, at(t), 0, nullptr);
        SDL_SetTextureBlendMode(r.texture, SDL_BLENDMODE_NONE);
        Copy(r.texture, &inner, at(inner), 0, nullptr);
        SDL_SetTextureBlendMode(r.texture, SDL_BLENDMODE_BLEND);
    }

    void Draw(const DrawItem& item, const Camera& camera, const Holes& hidden) {
        Rect view = camera.ViewRect();
        float ppu = static_cast<float>(viewport.h) / view.h;  // pixels per world unit
        SDL_FPoint c{static_cast<float>(viewport.x) + (item.center.x - view.x) * ppu,
                     static_cast<float>(viewport.y) + (view.y + view.h - item.center.y) * ppu};
        float screenDegrees = -item.rotation;  // y points down on screen
        SDL_Color color{ToByte(item.color.r), ToByte(item.color.g), ToByte(item.color.b), ToByte(item.color.a)};
        if (color.a == 0) return;

        if (item.kind == DrawItem::Kind::Text) {
            if (item.text.size() > kMaxLaidOutTextBytes) {
                // Cut before SDL_ttf sees it: its layout of a long text takes seconds, and of a huge one crashes.
                DrawItem capped = item;
                capped.text = CapLaidOutText(item.text);
                return Draw(capped, camera, hidden);
            }
            int px = std::max(1, static_cast<int>(std::lround(item.size.y * ppu)));
            int wrap = item.wrapWidth > 0 ? std::max(1, static_cast<int>(std::lround(item.wrapWidth * ppu))) : 0;
            if (item.box.x > 0) {
                TextFit fit = Fit(item, px, ppu);
                px = std::max(1, static_cast<int>(fit.size));
                if (fit.wrap > 0) wrap = static_cast<int>(fit.wrap);
            }
            SDL_Texture* tex = Text(item.text, px, item.bold, wrap, item.align);
            if (!tex) return;
            int tw = 0, th = 0;
            SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
            float shift = item.align == TextAlign::Left    ? tw * 0.5f
                          : item.align == TextAlign::Right ? -tw * 0.5f
                                                           : 0.0f;
            float rad = screenDegrees * kDegToRad;
            SDL_FRect dst{c.x + shift * std::cos(rad) - tw * 0.5f, c.y + shift * std::sin(rad) - th * 0.5f,
                          static_cast<float>(tw), static_cast<float>(th)};
            SDL_SetTextureColorMod(tex, color.r, color.g, color.b);
            SDL_SetTextureAlphaMod(tex, color.a);
            Copy(tex, nullptr, dst, screenDegrees, nullptr);
            return;
        }

        float w = std::fabs(item.size.x * ppu), h = std::fabs(item.size.y * ppu);
        if (w < 0.5f || h < 0.5f || !(item.fill > 0)) return;
        // Something scaled far past the screen is a layout fault; drawing it would only exhaust the renderer.
        if (w > 16384 || h > 16384) return;
        // A partly filled sprite keeps its left edge where it is.
        float shown = w * item.fill;
        float rad = screenDegrees * kDegToRad;
        float dx = -(w - shown) * 0.5f;
        SDL_FPoint fc{c.x + dx * std::cos(rad), c.y + dx * std::sin(rad)};
        if (item.image.empty() && !item.imageBytes) {
            DrawQuad(fc, shown, h, screenDegrees, color);
            return;
        }
        if (item.imageBytes) {
            SDL_Texture* tex = MemoryImage(item.imageBytes);
            if (!tex) return;
            int tw = 0, th = 0;
            SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
            SDL_Rect src{0, 0, std::max(1, static_cast<int>(std::lround(tw * item.fill))), th};
            SDL_FRect dst{fc.x - shown * 0.5f, fc.y - h * 0.5f, shown, h};
            SDL_SetTextureColorMod(tex, color.r, color.g, color.b);
            SDL_SetTextureAlphaMod(tex, color.a);
            Copy(tex, &src, dst, screenDegrees, nullptr);
            return;
        }
        const Look look = LookOf(item, ppu);
        if (look.art != item.image) {  // made turned: drawn as it stands
            w = look.w;
            h = look.h;
            screenDegrees = 0;
        }
        const Raster* r = Image(look.art, w, h);
        if (!r || !r->texture || r->width <= 0 || r->height <= 0) return;
        // Only the raster's used rectangle is in the texture, and the fill cuts it from the right.
        int right = std::min(r->used.x + r->used.w, static_cast<int>(std::lround(r->width * item.fill)));
        SDL_Rect src{0, 0, right - r->used.x, r->used.h};
        if (src.w <= 0) return;
        float sx = w / static_cast<float>(r->width), sy = h / static_cast<float>(r->height);
        SDL_FRect dst{c.x - w * 0.5f + static_cast<float>(r->used.x) * sx,
                      c.y - h * 0.5f + static_cast<float>(r->used.y) * sy, static_cast<float>(src.w) * sx,
                      static_cast<float>(src.h) * sy};
        SDL_SetTextureBlendMode(r->texture, r->opaque && color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureColorMod(r->texture, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(r->texture, color.a);
        if (screenDegrees == 0 && AtRasterSize(*r, w, h)) {
            // Drawn at its raster size: whole pixels, one to one, which keeps the art crisp (and is a plain copy).
            dst = {std::round(c.x - static_cast<float>(r->width) * 0.5f) + static_cast<float>(r->used.x),
                   std::round(c.y - static_cast<float>(r->height) * 0.5f) + static_cast<float>(r->used.y),
                   static_cast<float>(src.w), static_cast<float>(src.h)};
            const bool tinted = color.r != 255 || color.g != 255 || color.b != 255 || color.a != 255;
            CopyAround(*r, src, dst, hidden, tinted);
            return;
        }
        SDL_FPoint pivot{c.x - dst.x, c.y - dst.y};  // turns about the whole sprite's centre, as before the cut
        Copy(r->texture, &src, dst, screenDegrees, &pivot);
    }

    // Written beside the file, read back whole and only then given its name: a full disk or a folder that is not
    // there is an error, never a picture cut short.
    void SaveScreenshot(const std::string& path, bool theOne) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
        const std::string part = path + ".part";
        bool ok = shot &&
                  SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, shot->pixels, shot->pitch) == 0 &&
                  IMG_SavePNG(shot, part.c_str()) == 0;
        std::string why = ok ? "" : SDL_GetError();
        if (ok) {
            SDL_Surface* back = IMG_Load(part.c_str());
            ok = back && back->w == w && back->h == h;
            if (!ok)
                why = back ? "it reads back at another size" : std::string("it does not read back: ") + IMG_GetError();
            if (back) SDL_FreeSurface(back);
        }
        if (ok && std::rename(part.c_str(), path.c_str()) != 0) {
            ok = false;
            why = std::strerror(errno);
        }
        if (shot) SDL_FreeSurface(shot);
        if (ok) {
            if (theOne) screenshotSaved = true;
            std::printf("Screenshot saved to %s\n", path.c_str());
            std::fflush(stdout);
            return;
        }
        std::remove(part.c_str());
        if (theOne) screenshotFailed = true;
        std::string error = "the screenshot " + path + " could not be written: " + why;
        Log::Error(error);
        if (screenshotError.empty()) screenshotError = error;
    }
};

std::unique_ptr<SdlPlatform> SdlPlatform::Create(const SdlOptions& options, std::string& error) {
#ifdef __GLIBC__
    // Rasters and their pixels are large and come and go with the window's size: each gets pages of its own,
    // which go back to the system when it is freed (the allocator would otherwise raise this bound as it goes).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    if (options.forceOffscreen || !DisplayAvailable()) {
        if (!options.forceOffscreen) std::printf("No display found: drawing offscreen.\n");
        SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
        impl->offscreen = true;
    }
    // Nobody listens to an offscreen run unless they chose a driver (the disk driver records to a file).
    if (impl->offscreen) SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // a mouse is a mouse; touches come as finger events
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    if (impl->offscreen) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (impl->offscreen) {
            error = std::string("SDL cannot start: ") + SDL_GetError();
            return nullptr;
        }
        std::printf("The display cannot be used (%s): drawing offscreen.\n", SDL_GetError());
        SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
        impl->offscreen = true;
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = std::string("SDL cannot start: ") + SDL_GetError();
            return nullptr;
        }
    }
    IMG_Init(IMG_INIT_PNG);
    impl->ttfReady = TTF_Init() == 0;
    if (!impl->ttfReady) Log::Error(std::string("Text cannot be drawn: ") + TTF_GetError());

    Uint32 flags = SDL_WINDOW_RESIZABLE | (options.highDpi ? SDL_WINDOW_ALLOW_HIGHDPI : 0);
    impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    options.width, options.height, flags);
    if (!impl->window) {
        error = std::string("Cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    if (!impl->offscreen)
        impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (impl->renderer) {
        SDL_RendererInfo info;
        impl->vsync = SDL_GetRendererInfo(impl->renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    } else {
        impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!impl->renderer) {
        error = std::string("Cannot draw: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(impl->renderer, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(impl->renderer, &info) == 0 && info.max_texture_width > 0 && info.max_texture_height > 0)
        impl->maxRaster = std::min({impl->maxRaster, info.max_texture_width, info.max_texture_height});
    impl->softwareRenderer = SDL_GetRendererInfo(impl->renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);

#ifdef __EMSCRIPTEN__
    // A page mixes its sound on the main thread, between frames (SDL's ScriptProcessorNode): a buffer of 93 ms
    // outlasts a long frame of 40-70 ms, where 23 ms ran dry, at the price of effects starting a little later.
    const int chunk = 4096;
#else
    const int chunk = 1024;
#endif
    if (!Log::Verbose()) QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, chunk) == 0) {
        Mix_AllocateChannels(32);
        auto mixer = std::make_unique<MixerAudio>();
        impl->mixer = mixer.get();
        impl->audio = std::move(mixer);
    } else {
        Log::Info(std::string("The sound device cannot be opened: ") + SDL_GetError());
        Log::Notice("No sound device: the game plays without sound");
        impl->audio = std::make_unique<RecordingAudio>();
    }
    for (auto [path, file] :
         {std::pair{&options.frameLog, &impl->frameLog}, std::pair{&options.drawLog, &impl->drawLog}}) {
        if (path->empty()) continue;
        *file = std::fopen(path->c_str(), "w");
        if (!*file) {
            error = *path + ": cannot be written";
            return nullptr;
        }
    }
    SDL_AddEventWatch(Impl::WatchEvents, impl.get());
    impl->pacer = std::make_unique<FramePacer>(PerformanceCounter());
    return std::unique_ptr<SdlPlatform>(new SdlPlatform(std::move(impl)));
}

SdlPlatform::SdlPlatform(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SdlPlatform::~SdlPlatform() = default;

bool SdlPlatform::Offscreen() const { return impl_->offscreen; }
bool SdlPlatform::ScreenshotSaved() const { return impl_->screenshotSaved; }
std::string SdlPlatform::ScreenshotError() const { return impl_->screenshotError; }
AudioDevice& SdlPlatform::Audio() { return *impl_->audio; }

bool SdlPlatform::RequestScreenshot(const std::string& file) {
    impl_->requestedShot = file;
    return true;
}

Vec2 SdlPlatform::ScreenSize() const {
    impl_->UpdateViewport();
    return {static_cast<float>(impl_->viewport.w), static_cast<float>(impl_->viewport.h)};
}

Vec2 SdlPlatform::ScreenToWindow(Vec2 screen) const {
    const Impl& m = *impl_;
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(m.window, &ww, &wh);
    SDL_GetRendererOutputSize(m.renderer, &ow, &oh);
    float px = screen.x + static_cast<float>(m.viewport.x);
    float py = static_cast<float>(m.viewport.y) + static_cast<float>(m.viewport.h) - screen.y;
    return {px * static_cast<float>(ww) / static_cast<float>(std::max(ow, 1)),
            py * static_cast<float>(wh) / static_cast<float>(std::max(oh, 1))};
}

void SdlPlatform::PollInput(Input& input) {
    Impl& m = *impl_;
    m.UpdateViewport();
    input.SetScreenSize({static_cast<float>(m.viewport.w), static_cast<float>(m.viewport.h)});
    if (m.screenshotSaved || m.screenshotFailed) input.RequestQuit();
    if (m.wentAway) {
        input.WentAway();
        m.fingerDown = false;
        m.wentAway = false;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: input.RequestQuit(); break;
            case SDL_KEYDOWN:
                if (e.key.repeat) break;
                switch (e.key.keysym.sym) {
                    case SDLK_ESCAPE: input.KeyDown(Key::Escape); break;
                    case SDLK_AC_BACK: input.KeyDown(Key::Back); break;
                    case SDLK_SPACE: input.KeyDown(Key::Space); break;
                    case SDLK_RETURN: input.KeyDown(Key::Enter); break;
                    default: input.KeyDown(Key::Other); break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || m.fingerDown) break;
                input.PointerDown(m.ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                break;
            case SDL_MOUSEMOTION: {
                if (e.motion.which == SDL_TOUCH_MOUSEID || m.fingerDown) break;
                Vec2 p = m.ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
                input.PointerMove(p);
                input.SetHover(p);
                break;
            }
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || m.fingerDown) break;
                Vec2 p = m.ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                input.PointerUp(p);
                input.SetHover(p);
                break;
            }
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_LEAVE) input.SetHover(std::nullopt);
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // A finger leaves no hover behind, wherever the mouse was.
                input.SetHover(std::nullopt);
                // Only the first finger drives the pointer; later fingers are ignored until it lifts.
                if (e.type == SDL_FINGERDOWN && !m.fingerDown) {
                    m.fingerDown = true;
                    m.finger = e.tfinger.fingerId;
                } else if (!m.fingerDown || e.tfinger.fingerId != m.finger) {
                    break;
                }
                int ww = 1, wh = 1;
                SDL_GetWindowSize(m.window, &ww, &wh);
                Vec2 p = m.ToScreen(e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh));
                if (e.type == SDL_FINGERDOWN) input.PointerDown(p);
                if (e.type == SDL_FINGERMOTION) input.PointerMove(p);
                if (e.type == SDL_FINGERUP) {
                    input.PointerUp(p);
                    m.fingerDown = false;
                }
                break;
            }
            default: break;
        }
    }
    ApplyQueuedInput(input);
}

void SdlPlatform::Prepare(const DrawList& waiting, const Camera* camera) {
    Impl& m = *impl_;
    if (!camera || m.viewport.h <= 0) return;
    const float ppu = static_cast<float>(m.viewport.h) / camera->ViewRect().h;
    for (const DrawItem& item : waiting) {
        if (item.kind != DrawItem::Kind::Sprite || item.image.empty() || item.imageBytes) continue;
        const Impl::Look look = m.LookOf(item, ppu);
        if (look.w < 0.5f || look.h < 0.5f || look.w > 16384 || look.h > 16384) continue;
        if (m.failedImages.count(look.art) || m.requested.count(look.art)) continue;
        auto [rw, rh] = m.RasterSize(look.art, look.w, look.h);
        if (m.images.Nearest(look.art, rw, rh, m.frame)) continue;  // kept (and marked): a new size is made when drawn
        m.requested[std::string(look.art)] = {rw, rh};
        m.rasterWorker.Request(std::string(look.art), rw, rh);
    }
}

namespace {
// A translucent plain shade over the whole view (a popup's veil) darkens the window beside the view as well, so
// that the scene around the game does not stay bright behind a popup.
void ShadeBeside(SdlPlatform::Impl& m, const DrawList& list, const Rect& view, int ow, int oh) {
    const SDL_Rect& v = m.viewport;
    const SDL_FRect bars[] = {
        {0, 0, static_cast<float>(v.x), static_cast<float>(oh)},
        {static_cast<float>(v.x + v.w), 0, static_cast<float>(ow - v.x - v.w), static_cast<float>(oh)},
        {static_cast<float>(v.x), 0, static_cast<float>(v.w), static_cast<float>(v.y)},
        {static_cast<float>(v.x), static_cast<float>(v.y + v.h), static_cast<float>(v.w),
         static_cast<float>(oh - v.y - v.h)}};
    auto byte = [](float f) { return static_cast<Uint8>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    for (const DrawItem& item : list) {
        if (item.kind != DrawItem::Kind::Sprite || !item.image.empty() || item.imageBytes || item.clipped ||
            item.rotation != 0 || item.fill < 1 || item.color.a <= 0 || item.color.a >= 1)
            continue;
        const float hw = item.size.x * 0.5f, hh = item.size.y * 0.5f;
        if (item.center.x - hw > view.x || item.center.x + hw < view.x + view.w || item.center.y - hh > view.y ||
            item.center.y + hh < view.y + view.h)
            continue;
        SDL_SetRenderDrawBlendMode(m.renderer, SDL_BLENDMODE_BLEND);
        const SDL_Color c{byte(item.color.r), byte(item.color.g), byte(item.color.b), byte(item.color.a)};
        for (const SDL_FRect& bar : bars)
            if (bar.w > 0 && bar.h > 0) m.Fill(bar, c);
    }
}
}  // namespace

void SdlPlatform::Render(const DrawList& list, const Camera* camera) {
    Impl& m = *impl_;
    ++m.frame;
    SDL_RenderSetViewport(m.renderer, nullptr);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(m.renderer, &ow, &oh);
    if (!camera || m.viewport.w < ow || m.viewport.h < oh) {  // the bars beside the view
        m.Fill({0, 0, static_cast<float>(ow), static_cast<float>(oh)}, {0, 0, 0, 255});
        if (!m.options.sideImage.empty()) {
            // The scene beside the view: the image scaled to cover the whole window, a little darker than the game.
            const float side = static_cast<float>(std::max(ow, oh));
            const Impl::Raster* r = m.Image(m.options.sideImage, side, side);
            if (r && r->texture && r->width > 0 && r->height > 0) {
                float k = std::max(static_cast<float>(ow) / static_cast<float>(r->width),
                                   static_cast<float>(oh) / static_cast<float>(r->height));
                SDL_FRect dst{(static_cast<float>(ow) - static_cast<float>(r->width) * k) * 0.5f +
                                  static_cast<float>(r->used.x) * k,
                              (static_cast<float>(oh) - static_cast<float>(r->height) * k) * 0.5f +
                                  static_cast<float>(r->used.y) * k,
                              static_cast<float>(r->used.w) * k, static_cast<float>(r->used.h) * k};
                SDL_SetTextureBlendMode(r->texture, SDL_BLENDMODE_BLEND);
                SDL_SetTextureColorMod(r->texture, 200, 200, 210);
                SDL_SetTextureAlphaMod(r->texture, 255);
                m.Copy(r->texture, nullptr, dst, 0, nullptr);
            }
        }
        if (camera) ShadeBeside(m, list, camera->ViewRect(), ow, oh);
    }
    if (camera) {
        Rect view = camera->ViewRect();
        float ppu = static_cast<float>(m.viewport.h) / view.h;
        m.UploadFinished();
        m.RasteriseMissing(list, ppu, view);
        // What a later sprite paints opaque is never seen underneath: each item learns the largest such area
        // drawn after it and leaves it out, and drawing starts from the last item whose area is the whole view.
        std::vector<Impl::Holes>& hidden = m.hidden;
        hidden.assign(list.size(), Impl::Holes{});
        Impl::Holes largest;  // the largest of the items after this one, largest first
        size_t first = 0;
        bool covered = false;
        for (size_t i = list.size(); i-- > 0;) {
            hidden[i] = largest;
            SDL_FRect solid = m.Solid(list[i], view, ppu);
            const float area = solid.w * solid.h;
            if (area > 0) {
                int at = largest.count;
                while (at > 0 && largest.rects[at - 1].w * largest.rects[at - 1].h < area) --at;
                if (at < Impl::kHoles) {
                    for (int k = std::min(largest.count, Impl::kHoles - 1); k > at; --k)
                        largest.rects[k] = largest.rects[k - 1];
                    largest.rects[at] = solid;
                    largest.count = std::min(largest.count + 1, Impl::kHoles);
                }
            }
            if (!covered && solid.x <= m.viewport.x && solid.y <= m.viewport.y &&
                solid.x + solid.w >= m.viewport.x + m.viewport.w && solid.y + solid.h >= m.viewport.y + m.viewport.h) {
                covered = true;
                first = i;
            }
        }
        if (!covered) {
            Color bg = camera->background;
            m.FillAround({static_cast<float>(m.viewport.x), static_cast<float>(m.viewport.y),
                          static_cast<float>(m.viewport.w), static_cast<float>(m.viewport.h)},
                         {ToByte(bg.r), ToByte(bg.g), ToByte(bg.b), 255}, largest);
        }
        m.Clip(&m.viewport);
        bool clipping = false;
        for (size_t i = first; i < list.size(); ++i) {
            const DrawItem& item = list[i];
            if (item.clipped) {
                if (!MayShow(item, item.clip)) continue;
                const SDL_Rect both = m.ClipRect(item, view, ppu);
                if (both.w <= 0 || both.h <= 0) continue;
                m.Clip(&both);
                clipping = true;
            } else if (clipping) {
                m.Clip(&m.viewport);
                clipping = false;
            }
            if (!MayShow(item, view)) continue;
            m.Draw(item, *camera, hidden[i]);
        }
        m.Clip(nullptr);
    }
    m.ReleaseUnused();
    if (!m.requestedShot.empty()) {
        m.SaveScreenshot(m.requestedShot, false);
        m.requestedShot.clear();
    }
    if (!m.options.screenshotPath.empty() && !m.screenshotSaved && !m.screenshotFailed &&
        m.frame >= static_cast<uint64_t>(std::max(1, m.options.screenshotFrame)))
        m.SaveScreenshot(m.options.screenshotPath, true);
}

Micros SdlPlatform::EndFrame(int targetFrameRate) {
    Impl& m = *impl_;
    SDL_RenderPresent(m.renderer);
    m.LogFrame();
    if (m.options.fixedStep) {
        Micros before = static_cast<Micros>(m.fixedFrames * 1000000 / 60);
        ++m.fixedFrames;
        return static_cast<Micros>(m.fixedFrames * 1000000 / 60) - before;
    }
#ifdef __EMSCRIPTEN__
    // The browser paces the frames to the display; waiting here would only block the page.
    (void)targetFrameRate;
    return m.pacer->EndFrame(0);
#else
    const Micros length = m.pacer->EndFrame(m.vsync ? 0 : targetFrameRate);
    if (m.vsync && targetFrameRate > 0) m.JudgeVsync(length, targetFrameRate);
    return length;
#endif
}

void SdlPlatform::NoteSteps(int steps) { impl_->stepsOfFrame = steps; }

std::vector<std::string> SdlPlatform::PreferredLanguages() const {
    std::vector<std::string> out;
    if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
        for (SDL_Locale* l = locales; l->language; ++l)
            out.push_back(std::string(l->language) + (l->country ? std::string("_") + l->country : std::string()));
        SDL_free(locales);
    }
    return out;
}

void SdlPlatform::SetTextLanguage(const std::string& code) {
    if (code == impl_->textLanguage) return;
    impl_->textLanguage = code;
    // Texts drawn in the old language's glyph forms are drawn again.
    for (auto& [k, t] : impl_->texts) {
        if (!t.value) continue;
        impl_->Forget(t.value);
        SDL_DestroyTexture(t.value);
    }
    impl_->texts.clear();
    impl_->fits.clear();
}

#ifdef __EMSCRIPTEN__
namespace {
void WebFrame(void* user) {
    auto& frame = *static_cast<std::function<bool()>*>(user);
    static bool first = true;
    if (!frame()) {
        emscripten_cancel_main_loop();  // a page cannot close itself; it just stops drawing
        return;
    }
    if (first) {
        first = false;
        EM_ASM({
            if (Module.onFirstFrame) Module.onFirstFrame();
        });
    }
}
}  // namespace

void SdlPlatform::RunLoop(std::function<bool()> frame) {
    // Kept for the life of the page: the browser calls it back after this function has returned.
    auto* kept = new std::function<bool()>(std::move(frame));
    emscripten_set_main_loop_arg(WebFrame, kept, 0, 0);
}
#else
// By value for the page, which keeps the function after returning.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void SdlPlatform::RunLoop(std::function<bool()> frame) {
    while (frame()) {
    }
}
#endif

}  // namespace engine
