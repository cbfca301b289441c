#pragma once
// The real back end: an SDL2 window (or SDL's offscreen driver when there is no display), mouse and touch,
// sprites from SVG and PNG, text through SDL_ttf and sound through SDL_mixer.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/backends/sdl/SdlRendererChoice.h"
#include "engine/host/Platform.h"

namespace engine {

struct SdlOptions {
    int width = 540;
    int height = 960;
    std::string title;  // of the window
    // The game's view keeps its width over height inside this range; the rest of the window is bars.
    float minAspect = 9.0f / 20.0f;
    float maxAspect = 3.0f / 4.0f;
    // Saves a PNG of the frame with this number (counted from 1), then asks the engine to quit.
    std::string screenshotPath;
    int screenshotFrame = 0;
    // Frames of exactly 1/60 s, without waiting: for screenshots that must not depend on the machine.
    bool fixedStep = false;
    // Each frame waits for the art the worker was asked for in the last one: a scripted run's pictures repeat
    // themselves run to run (the screenshot tour), at the cost of frames that wait.
    bool steadyArt = false;
    bool forceOffscreen = false;
    // Auto: the accelerated renderer unless it rasterises on the CPU (HAYMAW_RENDERER decides where this is auto).
    RendererWish renderer = RendererWish::Auto;
    // The sound device is opened by OpenSound (or when first asked for), not by Create: a page opens it in a
    // frame of its own.
    bool soundLater = false;
    // Draw at the display's own pixel density (a phone's 3 pixels a point) rather than in its points.
    bool highDpi = true;
    std::string fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string boldFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    // For Chinese, Japanese and Korean, which DejaVu does not cover.
    std::string cjkFontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    // Japanese is drawn with Japanese glyph forms of the Han characters: face `jaFontIndex` of these files (no
    // bold file: the regular one made bold).
    std::string jaFontFile = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    std::string jaBoldFontFile = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
    int jaFontIndex = 0;
    // The screen's edges that a phone keeps for itself, in pixels (a page learns them from the browser instead).
    Insets safeInsets;
    // Fills the window around the game's view (a landscape desktop window) instead of black bars; none: black.
    std::string sideImage;
    // For benchmarks: a line per frame (main-thread CPU microseconds, pixels drawn, game steps run) and the time
    // of the first frame shown; and every drawing call with what its textures are made of, for a bare SDL program
    // to replay.
    std::string frameLog;
    std::string drawLog;
    // Each frame the software renderer draws in part is set against the same frame drawn whole (slow: for
    // checking; HAYMAW_CHECK_REDRAW=1 turns it on as well).
    bool checkRedraw = false;
};

// How the frames were drawn: on the software renderer only what changed is drawn again.
struct RedrawCounts {
    uint64_t frames = 0;     // drawn
    uint64_t shown = 0;      // presented
    uint64_t inPart = 0;     // drawn again only where they changed
    uint64_t unchanged = 0;  // drew nothing and showed nothing
    double pixels = 0;       // drawn again, over all frames
    uint64_t checked = 0;    // (with checkRedraw) set against the frame drawn whole
    uint64_t unlike = 0;     // of those, not the same in every pixel
};

// Where the art was made: images the main thread made (and waited for), and those still being made by the worker.
struct ArtCounts {
    uint64_t madeHere = 0;
    uint64_t madeHereAfterFirst = 0;  // after the first frame
    size_t pending = 0;               // asked of the worker, or made and not yet uploaded
    uint64_t textsMadeDrawing = 0;    // texts made in the frame that draws them (not made ahead)
};

class SdlPlatform : public Platform {
public:
    // Null with `error` set when SDL cannot start at all.
    static std::unique_ptr<SdlPlatform> Create(const SdlOptions& options, std::string& error);
    ~SdlPlatform() override;
    // A window can be opened here (or the user picked a video driver).
    static bool DisplayAvailable();

    bool Offscreen() const;
    bool ScreenshotSaved() const;
    // Calls `frame` once a frame until it returns false. In a page the browser drives the frames (one per
    // display refresh while the page is shown) and this returns at once, leaving the frames to come.
    static void RunLoop(std::function<bool()> frame);
    // A point of the game's screen (pixels, origin lower left) in the window's own units (origin upper left):
    // CSS pixels of the canvas in a page.
    Vec2 ScreenToWindow(Vec2 screen) const;
    RedrawCounts Redraws() const;
    ArtCounts Art() const;

    void PollInput(Input& input) override;
    void Render(const DrawList& list, const Camera* camera) override;
    void Prepare(const DrawList& waiting, const Camera* camera) override;
    // Works for about `ms` on the art Prepare asked for, uploading what is made; true once all of it is made.
    // A page starts with this, a slice a frame, so that its first frame finds its art made and the page's
    // loader keeps moving meanwhile.
    bool PrepareSome(double ms);
    // Prepare, at `scale` times the size the art is drawn: a first picture made in a fraction of the time, shown
    // until the art at its own size (asked for as it is drawn) replaces it.
    void PrepareDraft(const DrawList& waiting, const Camera* camera, float scale);
    // The images asked for and not made yet.
    size_t ArtWaiting() const;
    // Opens the sound device, if it is not open yet.
    void OpenSound();
    Micros EndFrame(int targetFrameRate) override;
    void NoteSteps(int steps) override;
    AudioDevice& Audio() override;
    Vec2 ScreenSize() const override;
    Insets SafeInsets() const override;
    bool RequestScreenshot(const std::string& file) override;
    std::string ScreenshotError() const override;
    std::vector<std::string> PreferredLanguages() const override;
    void SetTextLanguage(const std::string& code) override;

    struct Impl;

private:
    explicit SdlPlatform(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
