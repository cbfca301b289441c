#pragma once
// The shade a crop casts on the soil. It belongs to the crop's art, so it follows a drag and a collapse; an eaten
// crop leaves it behind in its cell, where it fades while the crop flies off.
#include "engine/core/Component.h"

namespace Assets::Code::Tiles {

class GroundShadow : public engine::Component {
public:
    // Moves to `stay` where it is now, fades out over `seconds` and is gone.
    void StayAndFade(engine::Object& stay, float seconds);

private:
    engine::Routine Fade(float seconds);
};

}  // namespace Assets::Code::Tiles
