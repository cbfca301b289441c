#pragma once
// Orthographic camera looking along +z. Its half-height is in world units (1 by default: the screen is two
// units high whatever its size). Screen points are in pixels of the game's view, origin at the lower left.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

struct Ray {
    Vec3 origin;
    Vec3 direction{0, 0, 1};
    Vec3 At(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
public:
    float halfHeight = 1;
    Color background = Color::Hex(0x2f4a22);
    // Cameras draw in increasing depth; the main camera is the one of lowest depth.
    int depth = 0;

    // Width over height of the view this camera renders into.
    float Aspect() const;
    Vec2 ScreenSize() const;
    Ray ScreenPointToRay(Vec2 screen) const;
    Vec3 ScreenToWorldPoint(Vec2 screen) const;
    Vec2 WorldToScreenPoint(Vec3 world) const;
    // The rectangle of the world that is in view.
    Rect ViewRect() const;

protected:
    // The engine is told of every camera that has ever been active, so that it never searches the scene for one.
    void Awake() override;
};

}  // namespace engine
