#include "engine/backends/sdl/SdlPlatform.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/Object.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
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

Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Sound through SDL_mixer. A voice is a mixer channel plus the generation of its use, so a stale voice never
// stops the sound that took its channel over.
class MixerAudio : public AudioDevice {
public:
    ~MixerAudio() override {
        Mix_HaltChannel(-1);
        for (auto& [file, chunk] : chunks_) Mix_FreeChunk(chunk);
    }

    VoiceId Play(const SoundClip& clip, float volume, bool loop) override {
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
        if (Owns(voice)) Mix_HaltChannel(voice & 0xFF);
    }

    void SetVolume(VoiceId voice, float volume) override {
        if (Owns(voice)) Mix_Volume(voice & 0xFF, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
    }

    bool IsPlaying(VoiceId voice) const override { return Owns(voice) && Mix_Playing(voice & 0xFF); }

    void SetPaused(bool paused) override {
        paused_ = paused;
        Apply();
    }
    bool Paused() const override { return paused_; }
    // While the game is hidden (a minimised window, a page in a background tab) nothing is heard, whatever the
    // game paused or not; coming back restores the game's own choice.
    void SetAway(bool away) {
        away_ = away;
        Apply();
    }

    void SetMasterVolume(float volume) override {
        master_ = std::clamp(volume, 0.0f, 1.0f);
        Mix_MasterVolume(static_cast<int>(master_ * MIX_MAX_VOLUME));
    }
    float MasterVolume() const override { return master_; }

private:
    void Apply() {
        if (paused_ || away_)
            Mix_Pause(-1);
        else
            Mix_Resume(-1);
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
    bool away = false;            // hidden or minimised: set by the event watch the moment it happens
    bool wentAway = false;        // for the next frame's input
    SDL_Rect viewport{0, 0, 0, 0};
    SDL_FingerID finger = 0;
    bool fingerDown = false;
    uint64_t frame = 0;
    bool screenshotSaved = false;
    bool screenshotFailed = false;  // the one of the options: not tried again
    std::string screenshotError;    // the first screenshot that could not be written
    Uint64 lastFrameEnd = 0;
    uint64_t fixedFrames = 0;
    std::string requestedShot;

    std::map<std::tuple<std::string, int, int>, SDL_Texture*> images;  // file, width, height (SVG raster size)
    std::map<std::tuple<std::string, int, bool, int, int>, SDL_Texture*> texts;  // text, px, bold, wrap, align
    std::map<std::tuple<int, bool, bool>, TTF_Font*> fonts;                    // px, bold, cjk
    std::map<std::string, bool> failedImages;
    std::map<const void*, std::pair<std::weak_ptr<const std::vector<uint8_t>>, SDL_Texture*>> memoryImages;

    ~Impl() {
        SDL_DelEventWatch(WatchEvents, this);
        audio.reset();
        for (auto& [k, t] : images) SDL_DestroyTexture(t);
        for (auto& [k, t] : memoryImages) SDL_DestroyTexture(t.second);
        for (auto& [k, t] : texts) SDL_DestroyTexture(t);
        for (auto& [k, f] : fonts) TTF_CloseFont(f);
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
            case SDL_WINDOWEVENT_MINIMIZED: m->SetAway(true); break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED: m->SetAway(false); break;
            default: break;
        }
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
        return {sx - static_cast<float>(viewport.x), static_cast<float>(viewport.h) - (sy - static_cast<float>(viewport.y))};
    }

    TTF_Font* Font(int px, bool bold, bool cjk) {
        auto key = std::make_tuple(px, bold, cjk);
        auto it = fonts.find(key);
        if (it != fonts.end()) return it->second;
        const std::string& file = cjk ? options.cjkFontFile : bold ? options.boldFontFile : options.fontFile;
        TTF_Font* f = TTF_OpenFont(file.c_str(), px);
        if (f && cjk && bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
        if (!f) Log::Error(std::string("Cannot open the font: ") + TTF_GetError());
        fonts[key] = f;
        return f;
    }

    SDL_Texture* Image(const std::string& file, int w, int h) {
        if (failedImages.count(file)) return nullptr;
        bool svg = file.size() > 4 && file.compare(file.size() - 4, 4, ".svg") == 0;
        // SVG is rasterised at the size it is drawn, in steps of 16 px so a tween does not re-rasterise every frame.
        int rw = svg ? std::clamp((w + 15) / 16 * 16, 16, 2048) : 0;
        int rh = svg ? std::clamp((h + 15) / 16 * 16, 16, 2048) : 0;
        auto key = std::make_tuple(file, rw, rh);
        auto it = images.find(key);
        if (it != images.end()) return it->second;
        SDL_Surface* surface = nullptr;
        if (svg) {
            SDL_RWops* rw_ops = SDL_RWFromFile(file.c_str(), "rb");
            if (rw_ops) surface = IMG_LoadSizedSVG_RW(rw_ops, rw, rh);
            if (rw_ops) SDL_RWclose(rw_ops);
        } else {
            surface = IMG_Load(file.c_str());
        }
        SDL_Texture* tex = surface ? SDL_CreateTextureFromSurface(renderer, surface) : nullptr;
        if (surface) SDL_FreeSurface(surface);
        if (!tex) {
            Log::Error("Cannot load the image " + file + ": " + IMG_GetError());
            failedImages[file] = true;
            return nullptr;
        }
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        images[key] = tex;
        return tex;
    }

    // A picture held in memory; its texture goes when the picture does.
    SDL_Texture* MemoryImage(const std::shared_ptr<const std::vector<uint8_t>>& bytes) {
        for (auto it = memoryImages.begin(); it != memoryImages.end();) {
            if (it->second.first.expired()) {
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
        auto key = std::make_tuple(text, px, bold, wrap, static_cast<int>(align));
        auto it = texts.find(key);
        if (it != texts.end()) return it->second;
        if (texts.size() > 512) {  // labels that change every frame would otherwise pile up
            for (auto& [k, t] : texts) SDL_DestroyTexture(t);
            texts.clear();
        }
        TTF_Font* font = Font(px, bold, NeedsCjkFont(text));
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
        texts[key] = tex;
        return tex;
    }

    void DrawQuad(SDL_FPoint c, float w, float h, float screenDegrees, SDL_Color color) {
        if (std::fmod(std::fabs(screenDegrees), 180.0f) < 0.01f || std::fabs(std::fmod(std::fabs(screenDegrees), 180.0f) - 90.0f) < 0.01f) {
            // Axis-aligned: a plain rectangle (the software renderer's geometry path is slow and fragile).
            bool turned = std::fabs(std::fmod(std::fabs(screenDegrees), 180.0f) - 90.0f) < 0.01f;
            float rw = turned ? h : w, rh = turned ? w : h;
            SDL_FRect r{c.x - rw * 0.5f, c.y - rh * 0.5f, rw, rh};
            SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, color.a);
            SDL_RenderFillRectF(renderer, &r);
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
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(renderer, nullptr, v, 4, idx, 6);
    }

    void Draw(const DrawItem& item, const Camera& camera) {
        Rect view = camera.ViewRect();
        float ppu = static_cast<float>(viewport.h) / view.h;  // pixels per world unit
        SDL_FPoint c{static_cast<float>(viewport.x) + (item.center.x - view.x) * ppu,
                     static_cast<float>(viewport.y) + (view.y + view.h - item.center.y) * ppu};
        float screenDegrees = -item.rotation;  // y points down on screen
        SDL_Color color{ToByte(item.color.r), ToByte(item.color.g), ToByte(item.color.b), ToByte(item.color.a)};
        if (color.a == 0) return;

        if (item.kind == DrawItem::Kind::Text) {
            int px = std::max(1, static_cast<int>(std::lround(item.size.y * ppu)));
            int wrap = item.wrapWidth > 0 ? std::max(1, static_cast<int>(std::lround(item.wrapWidth * ppu))) : 0;
            SDL_Texture* tex = Text(item.text, px, item.bold, wrap, item.align);
            if (!tex) return;
            int tw = 0, th = 0;
            SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
            float shift = item.align == TextAlign::Left ? tw * 0.5f : item.align == TextAlign::Right ? -tw * 0.5f : 0.0f;
            float rad = screenDegrees * kDegToRad;
            SDL_FRect dst{c.x + shift * std::cos(rad) - tw * 0.5f, c.y + shift * std::sin(rad) - th * 0.5f,
                          static_cast<float>(tw), static_cast<float>(th)};
            SDL_SetTextureColorMod(tex, color.r, color.g, color.b);
            SDL_SetTextureAlphaMod(tex, color.a);
            SDL_RenderCopyExF(renderer, tex, nullptr, &dst, screenDegrees, nullptr, SDL_FLIP_NONE);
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
        SDL_Texture* tex = item.imageBytes ? MemoryImage(item.imageBytes)
                                           : Image(item.image, static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
        if (!tex) return;
        int tw = 0, th = 0;
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
        SDL_Rect src{0, 0, std::max(1, static_cast<int>(std::lround(tw * item.fill))), th};
        SDL_FRect dst{fc.x - shown * 0.5f, fc.y - h * 0.5f, shown, h};
        SDL_SetTextureColorMod(tex, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(tex, color.a);
        SDL_RenderCopyExF(renderer, tex, &src, &dst, screenDegrees, nullptr, SDL_FLIP_NONE);
    }

    void SaveScreenshot() { SaveScreenshot(options.screenshotPath, true); }

    // Written beside the file, read back whole and only then given its name: a full disk or a folder that is not
    // there is an error, never a picture cut short.
    void SaveScreenshot(const std::string& path, bool theOne) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
        const std::string part = path + ".part";
        bool ok = shot && SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, shot->pixels, shot->pitch) == 0 &&
                  IMG_SavePNG(shot, part.c_str()) == 0;
        std::string why = ok ? "" : SDL_GetError();
        if (ok) {
            SDL_Surface* back = IMG_Load(part.c_str());
            ok = back && back->w == w && back->h == h;
            if (!ok) why = back ? "it reads back at another size" : std::string("it does not read back: ") + IMG_GetError();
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
    impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                    options.height, flags);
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

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0) {
        Mix_AllocateChannels(32);
        auto mixer = std::make_unique<MixerAudio>();
        impl->mixer = mixer.get();
        impl->audio = std::move(mixer);
    } else {
        Log::Info(std::string("No sound device, playing silently: ") + SDL_GetError());
        impl->audio = std::make_unique<RecordingAudio>();
    }
    SDL_AddEventWatch(Impl::WatchEvents, impl.get());
    impl->lastFrameEnd = SDL_GetPerformanceCounter();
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
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID || m.fingerDown) break;
                input.PointerMove(m.ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || m.fingerDown) break;
                input.PointerUp(m.ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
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

void SdlPlatform::Render(const DrawList& list, const Camera* camera) {
    Impl& m = *impl_;
    ++m.frame;
    SDL_RenderSetViewport(m.renderer, nullptr);
    SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
    SDL_RenderClear(m.renderer);
    if (camera) {
        Color bg = camera->background;
        SDL_SetRenderDrawColor(m.renderer, ToByte(bg.r), ToByte(bg.g), ToByte(bg.b), 255);
        SDL_RenderFillRect(m.renderer, &m.viewport);
        SDL_RenderSetClipRect(m.renderer, &m.viewport);
        Rect view = camera->ViewRect();
        float ppu = static_cast<float>(m.viewport.h) / view.h;
        bool clipping = false;
        for (const DrawItem& item : list) {
            if (item.clipped) {
                // The item's own rectangle, in window pixels, inside the view.
                SDL_Rect r{m.viewport.x + static_cast<int>(std::floor((item.clip.x - view.x) * ppu)),
                           m.viewport.y + static_cast<int>(std::floor((view.y + view.h - item.clip.y - item.clip.h) * ppu)),
                           static_cast<int>(std::ceil(item.clip.w * ppu)), static_cast<int>(std::ceil(item.clip.h * ppu))};
                SDL_Rect both;
                if (!SDL_IntersectRect(&r, &m.viewport, &both)) continue;
                SDL_RenderSetClipRect(m.renderer, &both);
                clipping = true;
            } else if (clipping) {
                SDL_RenderSetClipRect(m.renderer, &m.viewport);
                clipping = false;
            }
            m.Draw(item, *camera);
        }
        SDL_RenderSetClipRect(m.renderer, nullptr);
    }
    if (!m.requestedShot.empty()) {
        m.SaveScreenshot(m.requestedShot, false);
        m.requestedShot.clear();
    }
    if (!m.options.screenshotPath.empty() && !m.screenshotSaved && !m.screenshotFailed &&
        m.frame >= static_cast<uint64_t>(std::max(1, m.options.screenshotFrame)))
        m.SaveScreenshot();
}

Micros SdlPlatform::EndFrame(int targetFrameRate) {
    Impl& m = *impl_;
    SDL_RenderPresent(m.renderer);
    if (m.options.fixedStep) {
        Micros before = static_cast<Micros>(m.fixedFrames * 1000000 / 60);
        ++m.fixedFrames;
        return static_cast<Micros>(m.fixedFrames * 1000000 / 60) - before;
    }
    const Uint64 freq = SDL_GetPerformanceFrequency();
#ifdef __EMSCRIPTEN__
    // The browser paces the frames to the display; waiting here would only block the page.
    (void)targetFrameRate;
#else
    if (!m.vsync && targetFrameRate > 0) {
        Uint64 budget = freq / static_cast<Uint64>(targetFrameRate);
        Uint64 spent = SDL_GetPerformanceCounter() - m.lastFrameEnd;
        if (spent < budget) SDL_Delay(static_cast<Uint32>((budget - spent) * 1000 / freq));
    }
#endif
    Uint64 now = SDL_GetPerformanceCounter();
    Micros delta = static_cast<Micros>((now - m.lastFrameEnd) * 1000000 / freq);
    m.lastFrameEnd = now;
    // After a stall (a dragged window, a debugger) the game goes on from where it was instead of jumping.
    return std::min<Micros>(delta, 100000);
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
