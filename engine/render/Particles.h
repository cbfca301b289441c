#pragma once
// Particle emitters: bursts of small sprites that fly out, shrink, turn and fade. Particles live in the
// emitter's own space, so an emitter parented to a moving object carries its particles along. Stopping an
// emitter ends its emission; particles already out live their lifetime.
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/render/Rendering.h"

namespace engine {

class ParticleEmitter : public Renderer {
public:
    std::string image;  // resource path of the particle's sprite; empty: a plain square
    Color color;
    int burstCount = 12;          // particles per burst
    float lifetime = 0.6f;        // seconds
    float lifetimeJitter = 0.3f;  // fraction of the lifetime a particle may live less
    float speed = 200;            // local units per second
    float speedJitter = 0.5f;     // fraction of the speed a particle may go slower
    float direction = 90;         // degrees; 90 is up
    float spread = 360;           // degrees around `direction`
    float startSize = 24;         // local units
    float endSize = 0.3f;         // fraction of the start size at the end of a life
    float gravity = 0;            // local units per second squared, downward
    float spin = 0;               // greatest turn in degrees per second, either way
    float startRadius = 0;        // particles start anywhere within this distance of the centre
    bool fade = true;
    bool playOnAwake = false;  // plays each time the object is activated
    bool loop = false;         // a new burst every `interval` seconds while emitting
    float interval = 0.5f;

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true);
    bool IsEmitting() const { return emitting_; }
    int ParticleCount() const { return static_cast<int>(particles_.size()); }
    int TimesPlayed() const { return plays_; }

    void Collect(DrawList& out) const override;
    // A particle as it starts out, while none is out.
    void CollectAhead(DrawList& out) const override;

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    struct Particle {
        Vec3 position;
        Vec3 velocity;
        float age;
        float life;
        float rotation;
        float turn;
    };
    void Burst();
    template <class F>
    void ForEmitters(bool withChildren, F f);

    std::vector<Particle> particles_;
    Random random_;
    bool emitting_ = false;
    float sinceBurst_ = 0;
    int plays_ = 0;
};

}  // namespace engine
