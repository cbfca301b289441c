/*
 * Detaches the shade from its crop and fades it in a routine of its own, which ends by destroying
 * the shade's object.
 */
#include "Assets/Code/Tiles/GroundShadow.h"

#include "engine/core/Scene.h"
#include "engine/host/Engine.h"
#include "engine/render/Rendering.h"
#include "engine/time/Routine.h"

namespace Assets::Code::Tiles {

void GroundShadow::StayAndFade(engine::Object& stay, float seconds) {
    engine::Object& o = GetObject();
    // Leaves the crop's art first, since that art flies off and is destroyed when the tile changes
    // value.
    o.SetParent(&stay, true);
    o.SetLocalScale({1, 1, 1});  // at the soil's own scale, whatever the crop's pop had reached
    StartRoutine(Fade(seconds));
}

engine::Routine GroundShadow::Fade(float seconds) {
    auto* sprite = GetComponent<engine::SpriteRenderer>();
    auto& clock = GetEngine().Clock();
    const engine::Micros start = clock.Now(), length = engine::SecondsToMicros(seconds);
    // Fades from the current alpha: 0.6 is down to 0.3 half way. With zero seconds the loop, and
    // its division, is skipped.
    const float alpha = sprite ? sprite->color.a : 1;
    while (clock.Now() - start < length) {
        if (sprite)
            sprite->color.a = alpha * (1 - static_cast<float>(clock.Now() - start) / static_cast<float>(length));
        co_await engine::WaitForNextFrame();
    }
    GetScene().Destroy(&GetObject());
}

}  // namespace Assets::Code::Tiles
