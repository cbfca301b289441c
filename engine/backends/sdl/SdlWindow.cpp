/*
 * Opens the SDL window and its renderer, turns SDL's events into pointer and key input, follows
 * whether the player is away and paces the frames. StartVideo comes first, since it settles
 * whether Open draws offscreen; Watch has to come before Pace, which uses the pacer made there.
 * The event watch sets flags from inside SDL, and PollEvents passes an absence on to the input at
 * its next call. UpdateViewport leaves the rectangle through which ToScreen and ScreenToWindow
 * convert positions.
 */
#include "engine/backends/sdl/SdlWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <thread>

#include "engine/core/Guarded.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

// SDL's high-resolution counter, and a sleep of a given number of its ticks (to the nanosecond, where SDL_Delay
// sleeps whole milliseconds).
PacerClock PerformanceCounter() {
    const uint64_t freq = SDL_GetPerformanceFrequency();
    return {[] { return static_cast<uint64_t>(SDL_GetPerformanceCounter()); },
            [freq](uint64_t ticks) {
                // Whole seconds and the rest are converted apart, because ticks * 1000000000 would
                // overflow 64 bits after some 18 seconds of a 1 GHz counter. At 10 MHz, 25000000
                // ticks give 2 seconds plus 5000000 ticks, or 500000000 ns: 2.5 seconds.
                std::this_thread::sleep_for(
                    std::chrono::nanoseconds(ticks / freq * 1000000000 + ticks % freq * 1000000000 / freq));
            },
            freq};
}

}  // namespace

SdlWindow::~SdlWindow() {
    // The watch goes first, since destroying the window can itself raise window events, which
    // would reach an object being torn down.
    StopWatching();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
}

void SdlWindow::StopWatching() {
    // SDL finds the watch by function and pointer together, so both must match what Watch
    // registered.
    if (watching) SDL_DelEventWatch(WatchEvents, this);
    watching = false;
}

// Tries the display, then falls back to drawing offscreen, and fails only when that cannot start
// either. `error` is written only on failure.
bool SdlWindow::StartVideo(std::string& error) {
    if (options.forceOffscreen || !SdlPlatform::DisplayAvailable()) {
        if (!options.forceOffscreen) std::printf("No display found: drawing offscreen.\n");
        // SDL picks its driver inside SDL_Init, so the variable has to be set before it; the 1
        // replaces a value already there.
        SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
        offscreen = true;
    }
    // Nobody listens to an offscreen run unless they chose a driver (the disk driver records to a file).
    if (offscreen) SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // a mouse is a mouse; touches come as finger events
    // Linear filtering, which SDL reads as each texture is created.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    if (offscreen) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (offscreen) {
            error = std::string("SDL cannot start: ") + SDL_GetError();
            return false;
        }
        std::printf("The display cannot be used (%s): drawing offscreen.\n", SDL_GetError());
        SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
        offscreen = true;
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = std::string("SDL cannot start: ") + SDL_GetError();
            return false;
        }
    }
    return true;
}

// On failure, whatever was already made stays in its member for the destructor to release.
bool SdlWindow::Open(std::string& error) {
    Uint32 flags = SDL_WINDOW_RESIZABLE | (options.highDpi ? SDL_WINDOW_ALLOW_HIGHDPI : 0);
    window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                              options.height, flags);
    if (!window) {
        error = std::string("Cannot open a window: ") + SDL_GetError();
        return false;
    }
    if (!offscreen) {
        renderer = ChooseRenderer();
    } else {
        rendererWhy = "software: drawing offscreen";
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    // Logged before the check, so that the reason for the choice is known even when no renderer
    // could be made.
    Log::Info("Renderer: " + rendererWhy);
    if (!renderer) {
        error = std::string("Cannot draw: ") + SDL_GetError();
        return false;
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0 && info.max_texture_width > 0 && info.max_texture_height > 0)
        maxTextureSide = std::min(info.max_texture_width, info.max_texture_height);
    // Asked of the renderer itself, so it holds whichever way the renderer was chosen.
    softwareRenderer = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    return true;
}

// An accelerated renderer is made first where one is allowed, then judged by its names and either
// returned or replaced by the software one.
SDL_Renderer* SdlWindow::ChooseRenderer() {
    const char* environment = std::getenv(kRendererVariable);
    const RendererWish wish = EffectiveWish(options.renderer, environment);
    // Without a graphics device SDL's accelerated renderer could only be a rasteriser on the CPU: it is not made
    // (loading the GL driver alone costs a start-up a hundred milliseconds and more) only to be thrown away.
    // (A renderer the player named to SDL itself, SDL_RENDER_DRIVER, is made and judged.)
    const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    // Only the automatic choice skips the attempt: a player who asks for acceleration gets it
    // tried even with no device found.
    const bool noDevice = wish == RendererWish::Auto && !(named && *named) && !GraphicsDevice();
    SDL_Renderer* accelerated = nullptr;
    std::string driver, gl;
    if (wish != RendererWish::Software && !noDevice) {
        accelerated = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        SDL_RendererInfo info;
        if (accelerated && SDL_GetRendererInfo(accelerated, &info) == 0) {
            driver = info.name ? info.name : "";
            // Taken from what the renderer reports, not from what was asked, because Pace leaves
            // the waiting to the display when this is set.
            vsync = info.flags & SDL_RENDERER_PRESENTVSYNC;
            // The prefix also takes in SDL's "opengles" and "opengles2". The name has to be read
            // now, while the new renderer's context is current.
            if (driver.rfind("opengl", 0) == 0) gl = GlRendererName();
        }
    }
    // The namespace is spelled out because this method hides the free function of the same name.
    const engine::RendererChoice choice = engine::ChooseRenderer(driver, gl, options.renderer, environment, noDevice);
    rendererWhy = choice.why;
    if (!choice.software && accelerated) return accelerated;
    // A window can have only one renderer, so this one must go before the software one is made.
    if (accelerated) SDL_DestroyRenderer(accelerated);
    vsync = false;
    // The window's own pixels are shown as they are, not through a texture of another (accelerated) renderer,
    // unless the player's environment says otherwise.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

bool SdlWindow::GraphicsDevice() {
#if defined(__linux__) && !defined(__ANDROID__)
    // Mesa's drivers for a card open its DRM nodes; NVIDIA's own driver its device files.
    auto any = [](const char* dir, std::initializer_list<std::string_view> prefixes) {
        // With an error code, a directory that is missing or cannot be read ends the loop and
        // counts as no device, where the plain iterator would throw.
        std::error_code ec;
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            for (std::string_view p : prefixes)
                if (name.rfind(p, 0) == 0) return true;
        }
        return false;
    };
    return any("/dev/dri", {"renderD", "card"}) || any("/dev", {"nvidia"});
#else
    return true;  // no way to tell here: SDL's renderer says
#endif
}

std::string SdlWindow::GlRendererName() {
    // Of the GL context current on this thread.
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    // An empty name means unknown, both when the function is not found and when it gives nothing.
    const unsigned char* name = get ? get(kGlRenderer) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

void SdlWindow::Watch() {
    // SDL keeps this pointer, so the object must stay where it is until StopWatching.
    SDL_AddEventWatch(WatchEvents, this);
    watching = true;
    pacer = std::make_unique<FramePacer>(PerformanceCounter());
}

int SdlWindow::WatchEvents(void* user, SDL_Event* e) {
    // The pointer is the one Watch registered. SDL calls this as an event is raised, before
    // PollEvents takes it from the queue, and ignores the result.
    auto* m = static_cast<SdlWindow*>(user);
    if (e->type != SDL_WINDOWEVENT) return 0;
    switch (e->window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        // After any of these the old picture may be gone or of the wrong size, so the whole window
        // is drawn again.
        case SDL_WINDOWEVENT_SIZE_CHANGED: m->redrawAll = true; break;
        default: break;
    }
    // Called from inside SDL: nothing may be thrown back through it.
    RunGuarded("Watching the window's events", [m, e] {
        // The two flags are kept apart because minimising often brings a loss of focus too. A
        // window restored but not yet focused still counts as away; only when both are false is
        // the player back.
        switch (e->window.event) {
            case SDL_WINDOWEVENT_HIDDEN:
            case SDL_WINDOWEVENT_MINIMIZED: m->minimised = true; break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED: m->minimised = false; break;
            // A player who turns to another window is away as much as one who minimised this one.
            case SDL_WINDOWEVENT_FOCUS_LOST: m->unfocused = true; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: m->unfocused = false; break;
            default: return;
        }
        m->SetAway(m->minimised || m->unfocused);
    });
    return 0;
}

void SdlWindow::SetAway(bool value) {
    // Several events can tell of one absence; the callback hears only of a change.
    if (value == away) return;
    away = value;
    // Stays set after the return, so that an absence that begins and ends between two polls still
    // reaches the input.
    if (away) wentAway = true;
    if (onAway) onAway(away);
}

void SdlWindow::UpdateViewport() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    // An output without height would divide by zero below; one pixel stands in for it.
    if (w <= 0 || h <= 0) {
        viewport = {0, 0, 1, 1};
        return;
    }
    float aspect = static_cast<float>(w) / static_cast<float>(h);
    int vw = w, vh = h;
    // Too wide an output gets margins at the sides, too narrow a one above and below. With a
    // `maxAspect` of 2, 2560 x 1080 gives a viewport 2160 wide starting at x = 200.
    if (aspect > options.maxAspect) vw = static_cast<int>(std::lround(h * options.maxAspect));
    if (aspect < options.minAspect) vh = static_cast<int>(std::lround(w / options.minAspect));
    viewport = {(w - vw) / 2, (h - vh) / 2, vw, vh};
}

// Window units become output pixels (more of them on a high-density display), then count from the
// viewport's lower left corner with y upward. In a 400 x 800 window with an 800 x 1600 output and
// no margins, (100, 100) becomes (200, 1400). Positions in the margins fall outside the viewport's
// range.
Vec2 SdlWindow::ToScreen(float wx, float wy) const {
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    float sx = wx * static_cast<float>(ow) / static_cast<float>(std::max(ww, 1));
    float sy = wy * static_cast<float>(oh) / static_cast<float>(std::max(wh, 1));
    return {sx - static_cast<float>(viewport.x),
            static_cast<float>(viewport.h) - (sy - static_cast<float>(viewport.y))};
}

// The inverse of ToScreen: with the same sizes, (200, 1400) goes back to (100, 100).
Vec2 SdlWindow::ScreenToWindow(Vec2 screen) const {
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    float px = screen.x + static_cast<float>(viewport.x);
    float py = static_cast<float>(viewport.y) + static_cast<float>(viewport.h) - screen.y;
    return {px * static_cast<float>(ww) / static_cast<float>(std::max(ow, 1)),
            py * static_cast<float>(wh) / static_cast<float>(std::max(oh, 1))};
}

void SdlWindow::PollEvents(Input& input) {
    // Told before this poll's events, so that input from after the return is not mixed with what
    // was held before. The finger is forgotten because its lift may never arrive, and while it
    // counted as down the mouse and new fingers would be ignored.
    if (wentAway) {
        input.WentAway();
        fingerDown = false;
        wentAway = false;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: input.RequestQuit(); break;
            case SDL_KEYDOWN:
                // A held key counts as one press.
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
                // Clicks that SDL makes up from touches are dropped, as is the mouse while a
                // finger is down, so the pointer has one source at a time.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || fingerDown) break;
                input.PointerDown(ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                break;
            case SDL_MOUSEMOTION: {
                if (e.motion.which == SDL_TOUCH_MOUSEID || fingerDown) break;
                Vec2 p = ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
                input.PointerMove(p);
                input.SetHover(p);
                break;
            }
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || fingerDown) break;
                Vec2 p = ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                input.PointerUp(p);
                input.SetHover(p);
                break;
            }
            case SDL_WINDOWEVENT:
                // No motion event comes from outside the window, so without this the last hover
                // would stay.
                if (e.window.event == SDL_WINDOWEVENT_LEAVE) input.SetHover(std::nullopt);
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // A finger leaves no hover behind, wherever the mouse was.
                input.SetHover(std::nullopt);
                // Only the first finger drives the pointer; later fingers are ignored until it lifts.
                if (e.type == SDL_FINGERDOWN && !fingerDown) {
                    fingerDown = true;
                    // The id picks this finger's moves and its lift out from those of the others.
                    finger = e.tfinger.fingerId;
                } else if (!fingerDown || e.tfinger.fingerId != finger) {
                    break;
                }
                int ww = 1, wh = 1;
                SDL_GetWindowSize(window, &ww, &wh);
                // Finger positions run from 0 to 1 across the window and ToScreen expects window
                // units: 0.5 in a window 400 wide is 200.
                Vec2 p = ToScreen(e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh));
                if (e.type == SDL_FINGERDOWN) input.PointerDown(p);
                if (e.type == SDL_FINGERMOTION) input.PointerMove(p);
                if (e.type == SDL_FINGERUP) {
                    input.PointerUp(p);
                    fingerDown = false;
                }
                break;
            }
            default: break;
        }
    }
}

Micros SdlWindow::Pace(int targetFrameRate, uint64_t frame) {
#ifdef __EMSCRIPTEN__
    // The browser paces the frames to the display; waiting here would only block the page.
    (void)targetFrameRate;
    (void)frame;
    return pacer->EndFrame(0);
#else
    // With vertical sync on, presenting the frame already waits, and a second wait here would add
    // to it; the pacer then only measures.
    const Micros length = pacer->EndFrame(vsync ? 0 : targetFrameRate);
    if (vsync && targetFrameRate > 0) JudgeVsync(length, targetFrameRate, frame);
    return length;
#endif
}

void SdlWindow::JudgeVsync(Micros length, int rate, uint64_t frame) {
    if (frame <= kSettlingFrames) return;  // the first frames make the art they show
    // Lengths are gathered and judged as a batch, so one slow frame does not decide by itself.
    syncedFrames.push_back(length);
    if (syncedFrames.size() < kJudgedFrames) return;
    // If SDL refuses to turn the sync off, `vsync` stays true and the next batch is judged anew.
    // Once it is off, Pace waits by the target rate and no longer calls this.
    if (!KeepsRate(syncedFrames, rate) && SDL_RenderSetVSync(renderer, 0) == 0) {
        vsync = false;
        Log::Info("The display's vertical sync does not come " + std::to_string(rate) +
                  " times a second: the frames are paced without it");
    }
    syncedFrames.clear();
}

}  // namespace engine
