/*
 * Converts between view pixels and world positions for an orthographic camera. Both directions
 * pass through coordinates running from -1 to 1 across the view, scaled by halfHeight and,
 * horizontally, by the aspect ratio as well.
 */
#include "engine/render/Camera.h"

#include "engine/core/Runtime.h"

namespace engine {

void Camera::Awake() { GetRuntime().AddCamera(*this); }

Vec2 Camera::ScreenSize() const { return GetRuntime().ScreenSize(); }

float Camera::Aspect() const {
    Vec2 s = ScreenSize();
    return s.y > 0 ? s.x / s.y : 1.0f;
}

Rect Camera::ViewRect() const {
    Vec3 c = GetObject().Position();
    float hw = halfHeight * Aspect();
    return {c.x - hw, c.y - halfHeight, 2 * hw, 2 * halfHeight};
}

Vec3 Camera::ScreenToWorldPoint(Vec2 screen) const {
    Vec2 size = ScreenSize();
    Vec3 c = GetObject().Position();
    // In a view 800 pixels wide, 600 gives 600 / 800 * 2 - 1 = 0.5, halfway from centre to right
    // edge. A view without width gives the centre.
    float nx = size.x > 0 ? screen.x / size.x * 2 - 1 : 0;
    float ny = size.y > 0 ? screen.y / size.y * 2 - 1 : 0;
    return {c.x + nx * halfHeight * Aspect(), c.y + ny * halfHeight, c.z};
}

Vec2 Camera::WorldToScreenPoint(Vec3 world) const {
    Vec2 size = ScreenSize();
    Vec3 c = GetObject().Position();
    float nx = (world.x - c.x) / (halfHeight * Aspect());
    float ny = (world.y - c.y) / halfHeight;
    return {(nx + 1) * 0.5f * size.x, (ny + 1) * 0.5f * size.y};
}

Ray Camera::ScreenPointToRay(Vec2 screen) const { return Ray{ScreenToWorldPoint(screen), {0, 0, 1}}; }

}  // namespace engine
