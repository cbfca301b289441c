#pragma once
// The effects of the board: a sparkle on a random crop every few seconds, the highlight over a dragged line,
// a collapse burst where a group merges (five emitters used in turn) and a burst on the moves counter. The points
// of each group rise above its crop, and every later pass of a cascade makes them bigger and warmer, with a
// "Chain xN" call, a higher collapse sound and the critter cheering.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Particles.h"
#include "engine/render/Rendering.h"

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
    engine::Object* chainCallout = nullptr;      // scene: the "Chain xN" call, hidden but while it is up
    engine::TextRenderer* chainLabel = nullptr;  // scene

    static constexpr int collapseFXPoolSize = 5;
    static constexpr int delayParticleStar = 10;

    static FXManager* Instance(const engine::Scene& scene);
    void PlayLineHighlight(engine::Vec3 position);
    void StopLineHighlight();
    void PlayCollapseFX(engine::Vec3 position);
    void PlayAddedMovesFX();
    // A review pass of a turn begins: `pass` is 1 for the pass the drag made, 2, 3, ... for its cascade.
    void PlayChain(int pass);
    int Chain() const { return chain_; }
    // What the rising points of a group of pass `pass` look like.
    static float PointsSize(int pass);
    static engine::Color PointsColor(int pass);

protected:
    void Start() override;

private:
    engine::Routine PlayParticleStar();
    engine::Routine DeleyReposition();
    engine::Routine PlaySoundDeley();
    // "+N" rising from a group that scored N, over the board.
    engine::Routine RisePoints(engine::Vec3 at, int points);
    engine::Routine CallChain();
    int shownScore_ = 0;  // the score the last rising points counted from
    int chain_ = 1;
    engine::RoutineId callout_{};
    engine::ParticleEmitter* GetCollapseFX();
};

}  // namespace Assets::Code
