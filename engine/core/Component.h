#pragma once
// Behaviour attached to an object. The scene calls the steps in this order: Awake when the component is
// created (deferred while its object is inactive or while a template is being built), OnEnable, Start once
// before its first Update, Update every frame while it is active and enabled, OnDestroy when it goes.
#include <cstdint>
#include <string>

#include "engine/core/Weak.h"

namespace engine {

using RoutineId = uint64_t;  // as in engine/time/Routine.h

class Engine;
class Runtime;
class Object;
class Routine;  // engine/time/Routine.h, which the files that write routines include
class Scene;

class Component : public Living {
public:
    virtual ~Component() = default;

    Object& GetObject() const { return *object_; }
    Scene& GetScene() const;
    Engine& GetEngine() const;
    // What the engine offers the base and the subsystems, which do not see Engine itself.
    Runtime& GetRuntime() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;
    bool IsMarkedForDestroy() const;
    bool HasStarted() const { return started_; }

    template <class T>
    T* GetComponent() const;

    // Runs the routine's first stretch at once; the rest is resumed by the scene. The routine belongs to this
    // component and ends with it.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    // "Object (Class)": the text form used in diagnostics.
    std::string ToString() const;
    virtual std::string ClassName() const;

protected:
    Component() = default;
    // 1. Once, when added, or when its object first becomes active; waits for the end of a batch or template.
    virtual void Awake() {}
    // 2. Right after Awake, and again each time it or its object is enabled or activated after a disable.
    virtual void OnEnable() {}
    // 3. Once, at the start step of the first frame in which it is active and enabled, before its first Update.
    virtual void Start() {}
    // 4. Every frame's per-frame step, in creation order, while it is active and enabled; never once marked. One
    //    that a component does not override is reached once, and the scene then stops calling it.
    virtual void Update() { noUpdate_ = true; }
    // 5. When it or its object is disabled or deactivated, and before OnDestroy if it was enabled then.
    virtual void OnDisable() {}
    // 6. Last, at the end of the frame in which it was destroyed (only if it had awoken); its routines end after.
    virtual void OnDestroy() {}

private:
    friend class Scene;
    friend class Object;
    Object* object_ = nullptr;
    uint64_t order_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool marked_ = false;
    bool noUpdate_ = false;
};

}  // namespace engine

#include "engine/core/Object.h"

template <class T>
T* engine::Component::GetComponent() const {
    return object_->GetComponent<T>();
}
