#pragma once
// The effects of the board. The line highlight follows a drag; the bursts and sparkles come with the particle
// emitters (until then a collapse shows no burst).
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Routine.h"

namespace Assets::Code {

class GameManager;

class FXManager : public engine::Component {
public:
    engine::Object* lineHighlight = nullptr;
    GameManager* GManager = nullptr;
    engine::Vec3 particleOffset{0, 0, -0.1f};

    static FXManager* Instance();
    void PlayLineHighlight(engine::Vec3 position);
    void StopLineHighlight();
    void PlayCollapseFX(engine::Vec3 position);
    void PlayAddedMovesFX();

protected:
    void Start() override;

private:
    engine::Routine PlaySoundDeley();
};

}  // namespace Assets::Code
