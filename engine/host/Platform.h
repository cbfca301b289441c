#pragma once
// What a back end gives the engine: input, drawing, frame pacing and sound.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/render/DrawList.h"
#include "engine/time/Clock.h"
#include "engine/ui/Input.h"

namespace engine {

class Camera;

class Platform {
public:
    virtual ~Platform() = default;
    // Frame step 1: feeds this frame's events into `input` (already cleared of last frame's presses).
    virtual void PollInput(Input& input) = 0;
    // False when nothing is drawn (a headless run nobody looks at): the engine then skips building the list.
    virtual bool WantsDrawList() const { return true; }
    // Frame step 6. `camera` may be null when the scene has none.
    virtual void Render(const DrawList& list, const Camera* camera) = 0;
    // What the scene holds but does not show now, as it would be drawn: a back end may make its art ready ahead
    // of need, off the frame. Called now and then, before a Render.
    virtual void Prepare(const DrawList& waiting, const Camera* camera) {
        (void)waiting;
        (void)camera;
    }
    // Shows the frame, keeps to the frame-rate target and returns how long the frame lasted.
    virtual Micros EndFrame(int targetFrameRate) = 0;
    // The game steps the frame about to be shown ran (none: it shows the same moment again), for a frame log.
    virtual void NoteSteps(int steps) { (void)steps; }
    virtual AudioDevice& Audio() = 0;
    // The size of the game's view in pixels.
    virtual Vec2 ScreenSize() const = 0;
    // How far in from each edge of the view the system's own things (a notch, a home bar) reach, in pixels.
    virtual Insets SafeInsets() const { return {}; }
    // Saves the next frame drawn as a PNG; false where nothing is drawn.
    virtual bool RequestScreenshot(const std::string& file) {
        (void)file;
        return false;
    }
    // The first screenshot that could not be written whole, and why; empty while every one was.
    virtual std::string ScreenshotError() const { return {}; }
    // The player's languages, most preferred first, as the system names them ("ja_JP", "fr", "en-US").
    virtual std::vector<std::string> PreferredLanguages() const { return {}; }
    // The language of the texts drawn from now on ("ja", "zh", ...): it picks the glyph forms of Han characters.
    virtual void SetTextLanguage(const std::string& code) { (void)code; }

    // Input made by a script rather than a person; each event takes effect at the next poll, in order.
    void QueueInput(std::function<void(Input&)> event) { queued_.push_back(std::move(event)); }

protected:
    // Back ends call this at the end of PollInput.
    void ApplyQueuedInput(Input& input) {
        while (!queued_.empty()) {
            queued_.front()(input);
            queued_.pop_front();
        }
    }

private:
    std::deque<std::function<void(Input&)>> queued_;
};

}  // namespace engine
