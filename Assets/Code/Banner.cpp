#include "Assets/Code/Banner.h"

#include <algorithm>
#include <cmath>

#include "Assets/Code/LocalizedStrings.h"
#include "engine/host/Engine.h"
#include "engine/time/Routine.h"

namespace Assets::Code {

namespace {
// Overshoots a little and settles: a pop rather than a slide.
float Pop(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    const float c = 1.7f;
    const float u = t - 1;
    return 1 + (c + 1) * u * u * u + c * u * u;
}
// About how wide `text` is set at `size`: Latin and Cyrillic letters about half as wide as they are high, Hangul
// and Han characters square.
float RoughWidth(const std::string& text, float size) {
    float width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if ((ch & 0xC0) == 0x80) continue;          // inside a character
        width += ch >= 0xE1 ? size : size * 0.56f;  // three-byte characters from U+1000 on: Hangul, kana, Han
    }
    return width;
}
}  // namespace

void Banner::Show(const std::string& key) {
    if (!Face || !Label) return;
    Label->text = LocalizedStrings::Instance(GetScene())->GetString(key);
    // Words of a long phrase go on two lines at the plaque's size rather than shrink on one; a short word, or a
    // phrase without spaces (Chinese, Japanese), stays on its line and shrinks to fit the plaque.
    if (shrinkTo_ < 0) shrinkTo_ = Label->minFontSize;
    const bool phrase =
        Label->text.find(' ') != std::string::npos && RoughWidth(Label->text, Label->fontSize) > Label->box.x * 1.15f;
    Label->minFontSize = phrase ? Label->fontSize : shrinkTo_;
    StopAllRoutines();
    Face->SetActive(true);
    StartRoutine(Play());
}

void Banner::Hide() {
    StopAllRoutines();
    if (Face) Face->SetActive(false);
}

void Banner::GiveWay() {
    if (Face && Covered()) Face->SetActive(false);
}

bool Banner::Covered() const {
    for (const engine::Object* popup : Popups)
        if (popup && popup->ActiveInHierarchy()) return true;
    return false;
}

engine::Routine Banner::Play() {
    auto& clock = GetEngine().Clock();
    const engine::Micros in = engine::SecondsToMicros(0.22), hold = engine::SecondsToMicros(HoldSeconds),
                         out = engine::SecondsToMicros(0.2);
    engine::Micros t = 0;  // time in sight: the wait behind a popup does not count
    engine::Micros last = clock.Now();
    for (;;) {
        const engine::Micros now = clock.Now();
        const bool covered = Covered();
        if (!covered) t += now - last;
        last = now;
        if (t >= in + hold + out) break;
        Face->SetActive(!covered);
        float s = 1;
        if (t < in)
            s = Pop(static_cast<float>(t) / static_cast<float>(in));
        else if (t > in + hold)
            s = 1 - static_cast<float>(t - in - hold) / static_cast<float>(out);
        s = std::max(s, 0.01f);
        Face->SetLocalScale({s, s, 1});
        co_await engine::WaitForNextFrame();
    }
    Face->SetLocalScale({1, 1, 1});
    Face->SetActive(false);
}

void PopIn::Start() {
    if (AtStart) StartRoutine(Grow());
}

void PopIn::OnEnable() {
    if (!HasStarted()) return;  // the scene's own first showing is no arrival
    StopAllRoutines();
    StartRoutine(Grow());
}

engine::Routine PopIn::Grow() {
    auto& clock = GetEngine().Clock();
    const engine::Micros start = clock.Now(), length = engine::SecondsToMicros(Seconds);
    engine::Object& o = GetObject();
    while (clock.Now() - start < length) {
        const float t = static_cast<float>(clock.Now() - start) / static_cast<float>(length);
        float s =
            Bounce ? 1 + (From - 1) * std::cos(t * 3.14159265f * 2.5f) * (1 - t) * (1 - t) : From + (1 - From) * Pop(t);
        o.SetLocalScale({s, s, 1});
        co_await engine::WaitForNextFrame();
    }
    o.SetLocalScale({1, 1, 1});
}

}  // namespace Assets::Code
