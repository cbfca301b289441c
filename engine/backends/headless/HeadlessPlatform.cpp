/*
 * Runs the engine without a window or sound. Input calls are queued as small functions that hold
 * their values, and PollInput applies them in the next frame; Render just keeps the draw list and
 * counts frames. EndFrame returns at once with a made-up frame length and gives the same length to
 * the recording audio, so that sound and game time stay in step.
 */
#include "engine/backends/headless/HeadlessPlatform.h"

namespace engine {

void HeadlessPlatform::PointerDown(Vec2 s) {
    QueueInput([s](Input& in) { in.PointerDown(s); });
}
void HeadlessPlatform::PointerMove(Vec2 s) {
    QueueInput([s](Input& in) { in.PointerMove(s); });
}
void HeadlessPlatform::PointerUp(Vec2 s) {
    QueueInput([s](Input& in) { in.PointerUp(s); });
}
void HeadlessPlatform::Hover(std::optional<Vec2> s) {
    QueueInput([s](Input& in) { in.SetHover(s); });
}
void HeadlessPlatform::PressKey(Key key) {
    QueueInput([key](Input& in) { in.KeyDown(key); });
}
void HeadlessPlatform::GoAway() {
    QueueInput([](Input& in) { in.WentAway(); });
}
void HeadlessPlatform::RequestQuit() {
    QueueInput([](Input& in) { in.RequestQuit(); });
}

void HeadlessPlatform::PollInput(Input& input) {
    input.SetScreenSize(screen_);
    ApplyQueuedInput(input);
}

void HeadlessPlatform::Render(const DrawList& list, const Camera*) {
    lastDrawList_ = list;
    ++frames_;
}

std::vector<LaidText> HeadlessPlatform::LaidOutTexts() const { return LayOutList(lastDrawList_, ModelLine); }

Micros HeadlessPlatform::EndFrame(int) {
    if (!frameTimes_.empty()) {
        // Lengths of 10000 and 20000 give frames of 10000, 20000, 10000 and so on.
        Micros length = frameTimes_[nextFrameTime_++ % frameTimes_.size()];
        audio_.Advance(length);
        return length;
    }
    // Frame n ends at round-down(n / 60 s): every frame is 1/60 s and no error builds up.
    Micros before = static_cast<Micros>(ended_ * 1000000 / 60);
    ++ended_;
    // The first three frames end at 16666, 33333 and 50000, so their lengths are 16666, 16667 and
    // 16667.
    Micros after = static_cast<Micros>(ended_ * 1000000 / 60);
    audio_.Advance(after - before);
    return after - before;
}

}  // namespace engine
