#pragma once
// The effects of the board: a sparkle on a random crop every few seconds, the highlight over a dragged line,
// a collapse burst where a group merges (five emitters used in turn) and a burst on the moves counter.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Particles.h"

namespace Assets::Code {

class GameManager;

class FXManager : public engine::Component {
public:
    engine::ParticleEmitter* ParticleStar = nullptr;
    engine::Object* lineHighlight = nullptr;
    bool IsPlayParticleStar = true;
    engine::ParticleEmitter* collapseFX = nullptr;
    engine::ParticleEmitter* addedMovesFX = nullptr;
    GameManager* GManager = nullptr;
    engine::Vec3 particleOffset{0, 0, -0.1f};
    std::vector<engine::ParticleEmitter*> collapseFXPool;

    static constexpr int collapseFXPoolSize = 5;
    static constexpr int delayParticleStar = 10;

    static FXManager* Instance(const engine::Scene& scene);
    void PlayLineHighlight(engine::Vec3 position);
    void StopLineHighlight();
    void PlayCollapseFX(engine::Vec3 position);
    void PlayAddedMovesFX();

protected:
    void Start() override;

private:
    engine::Routine PlayParticleStar();
    engine::Routine DeleyReposition();
    engine::Routine PlaySoundDeley();
    // "+N" rising from a group that scored N, over the board.
    engine::Routine RisePoints(engine::Vec3 at, int points);
    int shownScore_ = 0;  // the score the last rising points counted from
    engine::ParticleEmitter* GetCollapseFX();
};

}  // namespace Assets::Code
