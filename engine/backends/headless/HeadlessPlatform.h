#pragma once
// The back end for tests and scripted runs: no window and no sound, frames of exactly 1/60 s (or of the lengths
// a test gives, as a display of another refresh rate would have), a pointer driven by the caller, and the last
// frame's draw list kept for inspection.
#include <optional>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/host/Platform.h"
#include "engine/render/TextLayout.h"

namespace engine {

class HeadlessPlatform : public Platform {
public:
    explicit HeadlessPlatform(Vec2 screenSize = {540, 960}) : screen_(screenSize) {}

    // Pointer events in screen pixels (origin lower left); each takes effect in the next frame, in order.
    void PointerDown(Vec2 screen);
    void PointerMove(Vec2 screen);
    void PointerUp(Vec2 screen);
    // A mouse resting at `screen` with no button down (none: it left the window).
    void Hover(std::optional<Vec2> screen);
    void PressKey(Key key);
    // The window is minimised or the page hidden.
    void GoAway();
    void RequestQuit();

    void SetScreenSize(Vec2 size) { screen_ = size; }
    // The lengths of the coming frames, used in turn and then from the start again; empty for 1/60 s each.
    void SetFrameTimes(std::vector<Micros> lengths) {
        frameTimes_ = std::move(lengths);
        nextFrameTime_ = 0;
    }
    const DrawList& LastDrawList() const { return lastDrawList_; }
    // The last frame's texts laid out with a model of a sans-serif face (see ModelLine): entry i is list item i.
    std::vector<LaidText> LaidOutTexts() const;
    // The parts of the screen the system keeps for itself (a notch, rounded corners, a home bar), in pixels.
    void SetSafeInsets(Insets insets) { insets_ = insets; }
    Insets SafeInsets() const override { return insets_; }
    // What the engine last offered to be made ready ahead of need (see Platform::Prepare), and how often.
    const DrawList& LastWaitingList() const { return lastWaiting_; }
    int Preparations() const { return preparations_; }
    // Off for runs that only play (scripted or simulated rounds): no draw list is built or kept.
    void KeepDrawList(bool keep) { keepDrawList_ = keep; }
    bool WantsDrawList() const override { return keepDrawList_; }
    uint64_t FramesRendered() const { return frames_; }
    RecordingAudio& Recorder() { return audio_; }

    void PollInput(Input& input) override;
    void Render(const DrawList& list, const Camera* camera) override;
    void Prepare(const DrawList& waiting, const Camera* camera) override {
        (void)camera;
        lastWaiting_ = waiting;
        ++preparations_;
    }
    Micros EndFrame(int targetFrameRate) override;
    AudioDevice& Audio() override { return audio_; }
    Vec2 ScreenSize() const override { return screen_; }
    std::vector<std::string> PreferredLanguages() const override { return preferredLanguages; }
    void SetTextLanguage(const std::string& code) override { textLanguage = code; }

    // What the system would report, for tests.
    std::vector<std::string> preferredLanguages;
    std::string textLanguage;

private:
    Vec2 screen_;
    Insets insets_;
    DrawList lastDrawList_;
    DrawList lastWaiting_;
    int preparations_ = 0;
    bool keepDrawList_ = true;
    uint64_t frames_ = 0;
    uint64_t ended_ = 0;
    std::vector<Micros> frameTimes_;
    size_t nextFrameTime_ = 0;
    RecordingAudio audio_;
};

}  // namespace engine
