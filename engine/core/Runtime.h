#pragma once
// What the base and the subsystems ask of the engine that runs them. Engine, at the top of the engine, is the one
// that answers; below it the code knows only this, so that no file of the base or of a subsystem needs the top's
// header (and changing the top rebuilds only what really uses it).
#include "engine/core/Math.h"

namespace engine {

class AudioDevice;
class Camera;
class GameClock;
class Input;
class Resources;

class Runtime {
public:
    virtual GameClock& Clock() = 0;
    virtual Input& GetInput() = 0;
    // The window's size in pixels, as the input last saw it: what views and layouts are made for.
    virtual Vec2 ScreenSize() const = 0;
    virtual Resources& GetResources() = 0;
    virtual AudioDevice& Audio() = 0;
    // The active camera of lowest depth, or null.
    virtual Camera* MainCamera() const = 0;
    // A camera registers itself as it wakes.
    virtual void AddCamera(Camera& camera) = 0;

protected:
    Runtime() = default;
    ~Runtime() = default;
    Runtime(const Runtime&) = default;
    Runtime& operator=(const Runtime&) = default;
};

}  // namespace engine
