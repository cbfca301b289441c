#include "engine/backends/sdl/SdlPlatform.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/backends/sdl/SdlArtCache.h"
#include "engine/backends/sdl/SdlAudio.h"
#include "engine/backends/sdl/SdlCanvas.h"
#include "engine/backends/sdl/SdlCapture.h"
#include "engine/backends/sdl/SdlPainter.h"
#include "engine/backends/sdl/SdlText.h"
#include "engine/backends/sdl/SdlTurned.h"
#include "engine/backends/sdl/SdlWindow.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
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

// SDL and the libraries on it, started by Create and shut down only once every room that uses them is gone (the
// art cache's worker among them, which reads files through SDL_image while it makes an image).
struct SdlLibraries {
    bool ttfReady = false;
    SdlLibraries() = default;
    SdlLibraries(const SdlLibraries&) = delete;
    SdlLibraries& operator=(const SdlLibraries&) = delete;
    ~SdlLibraries() {
        Mix_CloseAudio();
        if (ttfReady) TTF_Quit();
        IMG_Quit();
        SDL_Quit();
    }
};

}  // namespace

// The rooms of the back end, each with one job; they go in the reverse of this order, the libraries last.
struct SdlPlatform::Impl {
    explicit Impl(const SdlOptions& options) : options(options) { art.steadyArt = options.steadyArt; }
    ~Impl() {
        window.StopWatching();  // no event reaches the sound while the rooms go
        if (canvas.checkRedraw)
            std::fprintf(stderr, "Redraw check: %llu frames drawn in part, %llu of them not as drawn whole\n",
                         static_cast<unsigned long long>(canvas.checkedFrames),
                         static_cast<unsigned long long>(canvas.differingFrames));
    }

    SdlLibraries libraries;
    SdlOptions options;
    uint64_t frame = 0;
    uint64_t fixedFrames = 0;
    SdlWindow window{options};
    SdlCapture capture;
    SdlTurned turned;
    SdlCanvas canvas{window, capture, turned, frame};
    SdlArtCache art{window, capture, frame};
    SdlText text{options, window, capture, frame};
    SdlPainter painter{options, window, canvas, art, text};
    std::unique_ptr<SdlAudio> audio;

    // Sizes and texts not drawn for a second go (a resized window leaves every old size behind).
    void ReleaseUnused() {
        if (frame % SdlText::kTrimEvery != 0) return;
        const uint64_t maxAge = 60;
        [[maybe_unused]] size_t before = art.images.Count() + text.Count();
        // Art in the scene is marked as drawn each frame it is in the draw list and each time it is prepared.
        art.Trim(maxAge);
        turned.Trim(frame, maxAge);
        text.Trim(maxAge);
#ifdef __GLIBC__
        // Freed rasters are megabytes each; without this the allocator keeps them from the system for good.
        if (art.images.Count() + text.Count() < before) malloc_trim(0);
#endif
    }
};

std::unique_ptr<SdlPlatform> SdlPlatform::Create(const SdlOptions& options, std::string& error) {
#ifdef __GLIBC__
    // Rasters and their pixels are large and come and go with the window's size: each gets pages of its own,
    // which go back to the system when it is freed (the allocator would otherwise raise this bound as it goes).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    auto impl = std::make_unique<Impl>(options);
    if (!impl->window.StartVideo(error)) return nullptr;
    IMG_Init(IMG_INIT_PNG);
    impl->libraries.ttfReady = TTF_Init() == 0;
    if (!impl->libraries.ttfReady) Log::Error(std::string("Text cannot be drawn: ") + TTF_GetError());
    if (!impl->window.Open(error)) return nullptr;
    impl->canvas.checkRedraw = options.checkRedraw;
    if (const char* check = std::getenv("HAYMAW_CHECK_REDRAW")) impl->canvas.checkRedraw |= *check && *check != '0';
    if (impl->window.maxTextureSide > 0)
        impl->art.maxRaster = std::min(impl->art.maxRaster, impl->window.maxTextureSide);
    if (!impl->capture.OpenLogs(options, error)) return nullptr;
    impl->window.Watch();
    std::unique_ptr<SdlPlatform> platform(new SdlPlatform(std::move(impl)));
    if (!options.soundLater) platform->OpenSound();
    return platform;
}

size_t SdlPlatform::ArtWaiting() const { return impl_->art.rasterWorker.Busy(); }

void SdlPlatform::OpenSound() {
    Impl& m = *impl_;
    if (m.audio) return;
    m.audio = std::make_unique<SdlAudio>();
    m.window.onAway = [audio = m.audio.get()](bool away) { audio->SetAway(away); };
    if (m.window.away) m.audio->SetAway(true);
}

SdlPlatform::SdlPlatform(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SdlPlatform::~SdlPlatform() = default;

bool SdlPlatform::Offscreen() const { return impl_->window.offscreen; }
bool SdlPlatform::ScreenshotSaved() const { return impl_->capture.screenshotSaved; }
std::string SdlPlatform::ScreenshotError() const { return impl_->capture.screenshotError; }
AudioDevice& SdlPlatform::Audio() {
    OpenSound();
    return impl_->audio->Device();
}

bool SdlPlatform::RequestScreenshot(const std::string& file) {
    impl_->capture.requestedShot = file;
    return true;
}

Vec2 SdlPlatform::ScreenSize() const {
    impl_->window.UpdateViewport();
    return {static_cast<float>(impl_->window.viewport.w), static_cast<float>(impl_->window.viewport.h)};
}

Insets SdlPlatform::SafeInsets() const {
#ifdef __EMSCRIPTEN__
    // The page keeps the browser's env(safe-area-inset-*) in Module.safeInsets, in the canvas's pixels.
    auto edge = [](int which) {
        return static_cast<float>(EM_ASM_DOUBLE(
            {
                var s = Module['safeInsets'];
                return s ? (s[$0] || 0) : 0;
            },
            which));
    };
    return {edge(0), edge(1), edge(2), edge(3)};
#else
    return impl_->options.safeInsets;
#endif
}

Vec2 SdlPlatform::ScreenToWindow(Vec2 screen) const { return impl_->window.ScreenToWindow(screen); }

ArtCounts SdlPlatform::Art() const {
    const SdlArtCache& a = impl_->art;
    return {a.madeHere, a.madeHereAfterFirst, a.rasterWorker.Busy() + a.finished.size(), impl_->text.madeDrawing};
}

RedrawCounts SdlPlatform::Redraws() const {
    const SdlCanvas& c = impl_->canvas;
    return {impl_->frame, c.presents, c.inPart, c.unchanged, c.redrawnPixels, c.checkedFrames, c.differingFrames};
}

void SdlPlatform::PollInput(Input& input) {
    Impl& m = *impl_;
    m.window.UpdateViewport();
    input.SetScreenSize({static_cast<float>(m.window.viewport.w), static_cast<float>(m.window.viewport.h)});
    if (m.capture.screenshotSaved || m.capture.screenshotFailed) input.RequestQuit();
    m.window.PollEvents(input);
    ApplyQueuedInput(input);
    if (m.audio) m.audio->OpenWaitingMusic();
}

void SdlPlatform::Prepare(const DrawList& waiting, const Camera* camera) {
    PrepareDraft(waiting, camera, 1);
    Impl& m = *impl_;
    if (camera && m.window.viewport.h > 0)
        m.text.Ahead(waiting, static_cast<float>(m.window.viewport.h) / camera->ViewRect().h);
}

void SdlPlatform::PrepareDraft(const DrawList& waiting, const Camera* camera, float scale) {
    Impl& m = *impl_;
    if (!camera || m.window.viewport.h <= 0) return;
    m.art.Prepare(waiting, scale * static_cast<float>(m.window.viewport.h) / camera->ViewRect().h);
}

bool SdlPlatform::PrepareSome(double ms) {
    Impl& m = *impl_;
    const Uint64 start = SDL_GetPerformanceCounter();
    const double ticks = ms * static_cast<double>(SDL_GetPerformanceFrequency()) / 1000;
    do {
        m.art.UploadFinished();  // in a page, one step of the work too
    } while (m.art.rasterWorker.Busy() > 0 && static_cast<double>(SDL_GetPerformanceCounter() - start) < ticks);
    return m.art.rasterWorker.Busy() == 0;
}

void SdlPlatform::Render(const DrawList& list, const Camera* camera) {
    Impl& m = *impl_;
    ++m.frame;
    m.canvas.BeginFrame();
    m.painter.PaintBars(list, camera);
    if (camera) m.painter.Paint(list, *camera);
    m.canvas.FinishFrame();
    m.text.MakeAhead();
    m.ReleaseUnused();
    if (!m.capture.requestedShot.empty()) {
        m.capture.SaveScreenshot(m.window.renderer, m.capture.requestedShot, false);
        m.capture.requestedShot.clear();
    }
    if (!m.options.screenshotPath.empty() && !m.capture.screenshotSaved && !m.capture.screenshotFailed &&
        m.frame >= static_cast<uint64_t>(std::max(1, m.options.screenshotFrame)))
        m.capture.SaveScreenshot(m.window.renderer, m.options.screenshotPath, true);
}

Micros SdlPlatform::EndFrame(int targetFrameRate) {
    Impl& m = *impl_;
    m.canvas.Present();
    m.capture.LogFrame(m.frame);
    if (m.options.fixedStep) {
        Micros before = static_cast<Micros>(m.fixedFrames * 1000000 / 60);
        ++m.fixedFrames;
        return static_cast<Micros>(m.fixedFrames * 1000000 / 60) - before;
    }
    return m.window.Pace(targetFrameRate, m.frame);
}

void SdlPlatform::NoteSteps(int steps) { impl_->capture.stepsOfFrame = steps; }

std::vector<std::string> SdlPlatform::PreferredLanguages() const {
    std::vector<std::string> out;
    if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
        for (SDL_Locale* l = locales; l->language; ++l)
            out.push_back(std::string(l->language) + (l->country ? std::string("_") + l->country : std::string()));
        SDL_free(locales);
    }
    return out;
}

void SdlPlatform::SetTextLanguage(const std::string& code) { impl_->text.SetLanguage(code); }

#ifdef __EMSCRIPTEN__
namespace {
void WebFrame(void* user) {
    auto& frame = *static_cast<std::function<bool()>*>(user);
    if (!frame()) emscripten_cancel_main_loop();  // a page cannot close itself; it just stops drawing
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
