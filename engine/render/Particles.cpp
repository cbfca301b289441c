/*
 * Simulates short-lived sprites and turns them into draw items. Play starts emission and throws
 * the first burst; Update ages and moves the particles, drops the expired ones and adds further
 * bursts when looping. Collect then derives size and opacity from each particle's age, so neither
 * is stored.
 */
#include "engine/render/Particles.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/Runtime.h"
#include "engine/io/Resources.h"
#include "engine/time/Clock.h"

namespace engine {

// The seed depends on the object's id alone, so the same id repeats the same sequence of
// particles.
void ParticleEmitter::Awake() { random_.Seed(0x9A27ull * GetObject().Id() + 17); }

void ParticleEmitter::OnEnable() {
    if (playOnAwake) Play(false);
}

template <class F>
void ParticleEmitter::ForEmitters(bool withChildren, F f) {
    // The emitter itself comes first, then those on all descendants, whatever their depth.
    f(*this);
    if (!withChildren) return;
    std::function<void(Object&)> walk = [&](Object& o) {
        for (Object* child : o.Children()) {
            for (auto& c : child->Components())
                if (auto* e = dynamic_cast<ParticleEmitter*>(c.get())) f(*e);
            walk(*child);
        }
    };
    walk(GetObject());
}

void ParticleEmitter::Play(bool withChildren) {
    ForEmitters(withChildren, [](ParticleEmitter& e) {
        e.emitting_ = true;
        e.sinceBurst_ = 0;
        ++e.plays_;
        e.Burst();
    });
}

void ParticleEmitter::Stop(bool withChildren) {
    ForEmitters(withChildren, [](ParticleEmitter& e) { e.emitting_ = false; });
}

void ParticleEmitter::Burst() {
    for (int i = 0; i < burstCount; ++i) {
        float angle = (direction + random_.Range(-spread * 0.5f, spread * 0.5f)) * kDegToRad;
        // Jitter only slows: a speed of 200 with a jitter of 0.5 gives 100 to 200.
        float v = speed * (1 - random_.Range(0.0f, speedJitter));
        float r = random_.Range(0.0f, startRadius);
        float a = random_.Range(0.0f, 2 * kPi);
        Vec3 dir{std::cos(angle), std::sin(angle), 0};
        particles_.push_back({{std::cos(a) * r, std::sin(a) * r, 0},
                              dir * v,
                              0,
                              lifetime * (1 - random_.Range(0.0f, lifetimeJitter)),
                              random_.Range(0.0f, 360.0f),
                              random_.Range(-spin, spin)});
    }
    // A single burst is the whole emission, so without loop IsEmitting is already false when Play
    // returns.
    if (!loop) emitting_ = false;
}

void ParticleEmitter::Update() {
    float dt = GetRuntime().Clock().DeltaTime();
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity.y -= gravity * dt;
        p.position += p.velocity * dt;
        p.rotation += p.turn * dt;
    }
    // Expired particles go before new bursts are added, so fresh ones are first drawn at age 0.
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
    if (emitting_ && loop && interval > 0) {
        sinceBurst_ += dt;
        // A long frame makes up for missed bursts: with an interval of 0.5, 1.2 seconds give two
        // and carry 0.2 over. The check for a positive interval above keeps this loop finite.
        while (sinceBurst_ >= interval) {
            sinceBurst_ -= interval;
            Burst();
        }
    }
}

void ParticleEmitter::Collect(DrawList& out) const {
    const Object& o = GetObject();
    std::string_view file = image.empty() ? std::string_view() : GetRuntime().GetResources().ImageFile(image);
    Vec3 s = o.LossyScale();
    for (const Particle& p : particles_) {
        float t = p.life > 0 ? std::clamp(p.age / p.life, 0.0f, 1.0f) : 1;
        // With a start size of 24 and an end size of 0.3, half a life gives 24 * (1 - 0.7 * 0.5) =
        // 15.6.
        float size = startSize * (1 + (endSize - 1) * t);
        DrawItem item;
        item.kind = DrawItem::Kind::Sprite;
        item.object = &o;
        item.image = file;
        item.center = o.TransformPoint(p.position);
        item.size = {size * s.x, size * s.y};
        item.rotation = o.Rotation() + p.rotation;
        item.color = color;
        // The square delays the fade: at half its life a particle still has 0.75 of its opacity.
        if (fade) item.color.a *= 1 - t * t;
        Finish(item);
        out.push_back(std::move(item));
    }
}

void ParticleEmitter::CollectAhead(DrawList& out) const {
    // Collect yields items only while particles are out, so an emitter with an image is listed by
    // just one of the two. The plain startSize below matches Collect's size at age 0.
    if (!particles_.empty() || image.empty()) return;
    const Object& o = GetObject();
    Vec3 s = o.LossyScale();
    DrawItem item;
    item.kind = DrawItem::Kind::Sprite;
    item.object = &o;
    item.image = GetRuntime().GetResources().ImageFile(image);
    item.center = o.Position();
    item.size = {startSize * s.x, startSize * s.y};
    item.color = color;
    Finish(item);
    out.push_back(std::move(item));
}

}  // namespace engine
