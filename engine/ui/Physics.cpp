/*
 * Finds the nearest box a ray hits by testing the scene's usable colliders one by one. Raycast
 * passes each to Intersect, which returns the ray parameter at entry or nothing, and keeps the
 * smallest.
 */
#include "engine/ui/Physics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Scene.h"

namespace engine {

namespace {
// Slab test in the collider's own frame. Rotation is about z only and scale is per axis, so the ray's
// parameter is the same in both frames.
std::optional<float> Intersect(const BoxCollider& box, const Ray& ray) {
    const Object& o = box.GetObject();
    Vec3 origin = RotateZ(ray.origin - o.Position(), -o.Rotation());
    Vec3 dir = RotateZ(ray.direction, -o.Rotation());
    Vec3 s = o.LossyScale();
    // The absolute scale keeps a mirrored axis from swapping lo and hi; the centre below keeps the
    // sign, so it flips over.
    Vec3 half = Vec3::Scale(box.size, {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}) * 0.5f;
    Vec3 c = Vec3::Scale(box.center, s);
    float lo[3] = {c.x - half.x, c.y - half.y, c.z - half.z};
    float hi[3] = {c.x + half.x, c.y + half.y, c.z + half.z};
    float org[3] = {origin.x, origin.y, origin.z};
    float d[3] = {dir.x, dir.y, dir.z};
    // Starting at 0 rejects boxes behind the origin and gives 0 from inside one.
    float tmin = 0, tmax = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-12f) {
            if (org[i] < lo[i] || org[i] > hi[i]) return std::nullopt;
            continue;
        }
        // With lo -1, hi 1, origin 5 and direction -1 this gives 6 and 4, swapped to enter at 4
        // and leave at 6.
        float t1 = (lo[i] - org[i]) / d[i], t2 = (hi[i] - org[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return std::nullopt;
    }
    return tmin;
}
}  // namespace

std::optional<RaycastHit> Physics::Raycast(const Scene& scene, const Ray& ray) {
    std::optional<RaycastHit> best;
    const auto all = scene.ComponentsOf<BoxCollider>();
    for (BoxCollider* box : *all) {
        if (!box->Enabled() || box->IsMarkedForDestroy() || !box->GetObject().ActiveInHierarchy()) continue;
        auto t = Intersect(*box, ray);
        // On a tie the collider listed first stays.
        if (!t || (best && *t >= best->distance)) continue;
        best = RaycastHit{box, &box->GetObject(), ray.At(*t), *t};
    }
    return best;
}

}  // namespace engine
