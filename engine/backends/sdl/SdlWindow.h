#pragma once
// The window and what comes in through it: SDL's video (offscreen when there is no display), the window and its
// renderer, the game's view inside the window (bars beside it at other aspects), the window's events with the
// mouse or first finger as the game's pointer, and the pace at which frames are shown.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/backends/sdl/SdlPlatform.h"
#include "engine/time/FramePacer.h"

namespace engine {

struct SdlWindow {
    explicit SdlWindow(const SdlOptions& options) : options(options) {}
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // SDL's video and events; false with `error` when SDL cannot start at all.
    bool StartVideo(std::string& error);
    // The window and its renderer; false with `error`.
    bool Open(std::string& error);
    // The accelerated renderer, unless it is a rasteriser on the CPU or the player asks for the software one.
    SDL_Renderer* ChooseRenderer();
    static std::string GlRendererName();
    // A graphics card's device files are there (false only where it can tell: Linux).
    static bool GraphicsDevice();
    // Starts watching the window's events (once what they reach is there) and pacing frames.
    void Watch();
    // No more events are watched (before what the watch reaches is gone).
    void StopWatching();

    // Called the moment an event is queued (in a page, from the browser's own event), so that sound stops even
    // when no frame follows: a browser draws no frames for a tab in the background.
    static int WatchEvents(void* user, SDL_Event* e);
    void SetAway(bool value);
    void UpdateViewport();
    // Window coordinates (top-left origin, window units) to the game's screen (lower-left origin, pixels).
    Vec2 ToScreen(float wx, float wy) const;
    Vec2 ScreenToWindow(Vec2 screen) const;
    // The events since the last frame, as the game's input.
    void PollEvents(Input& input);
    // Waits out the frame (unless vertical sync does) and says how long it was.
    Micros Pace(int targetFrameRate, uint64_t frame);
    // Frames paced by a display that does not show `rate` frames a second are paced by the pacer instead.
    void JudgeVsync(Micros length, int rate, uint64_t frame);

    const SdlOptions& options;
    bool offscreen = false;
    bool vsync = false;
    bool softwareRenderer = false;
    std::string rendererWhy;  // which renderer draws, and why that one
    int maxTextureSide = 0;   // the largest texture side the renderer takes (0: it names none)
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::function<void(bool)> onAway;  // told when the game goes away and comes back
    bool watching = false;
    bool away = false;  // hidden, minimised or without focus: set by the event watch the moment it happens
    bool minimised = false;
    bool unfocused = false;
    bool wentAway = false;  // for the next frame's input
    // The window's pixels were lost or never shown (exposed, resized, shown again): the next frame draws all.
    bool redrawAll = true;
    SDL_Rect viewport{0, 0, 0, 0};
    SDL_FingerID finger = 0;
    bool fingerDown = false;
    std::unique_ptr<FramePacer> pacer;
    std::vector<Micros> syncedFrames;  // lengths of recent frames paced by vertical sync
    static constexpr uint64_t kSettlingFrames = 5;
    static constexpr size_t kJudgedFrames = 30;
};

}  // namespace engine
