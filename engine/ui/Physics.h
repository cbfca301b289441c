#pragma once
// Box colliders and the ray test that touch picking uses.
#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Camera.h"

namespace engine {

class BoxCollider : public Component {
public:
    Vec3 center;         // local
    Vec3 size{1, 1, 1};  // local
};

struct RaycastHit {
    BoxCollider* collider = nullptr;
    Object* object = nullptr;
    Vec3 point;
    float distance = 0;
};

namespace Physics {
// The nearest enabled collider on an active object that the ray enters (or starts inside), no distance limit.
std::optional<RaycastHit> Raycast(const Scene& scene, const Ray& ray);
}  // namespace Physics

}  // namespace engine
