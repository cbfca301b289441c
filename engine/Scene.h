#pragma once
// The one scene: owns every object, runs the component steps and defers destruction to the end of the frame.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/Tween.h"

namespace engine {

class Engine;

// A template (engine::Template, see Object.h) builds a fresh object tree each time it is instantiated: our
// prefabs are code.

class Scene {
public:
    explicit Scene(Engine& engine);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Engine& GetEngine() const { return engine_; }
    // The scene that exists now (the game has one); null when there is none.
    static Scene* Current();
    RoutineScheduler& Routines() { return routines_; }
    TweenSystem& Tweens() { return tweens_; }

    Object* CreateObject(std::string name, Object* parent = nullptr);
    // Builds the template's tree; Awake steps run once the whole tree exists, as for a loaded scene.
    Object* Instantiate(const Template& tmpl, Object* parent = nullptr);
    // A fresh copy of an object made from a template (its template built again); null for other objects.
    Object* Duplicate(const Object& original, Object* parent = nullptr);
    // Deferred to the end of the frame: the current step runs to its end, then nothing more runs on it.
    void Destroy(Object* object);
    void Destroy(Component* component);

    // While a batch is open, Awake steps wait: references set after AddComponent are in place when they run.
    void BeginBatch();
    void EndBatch();

    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (Component* c : components_) {
            if (c->marked_ || (!includeInactive && !c->GetObject().ActiveInHierarchy())) continue;
            if (auto* t = dynamic_cast<T*>(c)) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (Component* c : components_) {
            if (c->marked_ || (!includeInactive && !c->GetObject().ActiveInHierarchy())) continue;
            if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        }
        return out;
    }
    Object* FindObject(const std::string& name) const;
    // The component in `cache` while it lives; otherwise the first active one of the current scene, cached.
    template <class T>
    static T* FindCached(Weak<T>& cache) {
        if (T* t = cache.Get()) return t;
        Scene* scene = Current();
        T* found = scene ? scene->FindObjectOfType<T>() : nullptr;
        cache = found;
        return found;
    }
    const std::vector<Object*>& Objects() const { return order_; }
    const std::vector<Component*>& AllComponents() const { return components_; }

    // Frame steps (the engine calls them in order).
    void RunStarts();
    void RunUpdates();
    void FlushDestroyed();
    // Destroys everything now (end of the program or of a test).
    void Clear();

private:
    friend class Object;
    friend class Component;
    void Register(Component* c);
    void TryAwake(Component* c);
    void Activated(Object& o);
    void Deactivated(Object& o);
    void MarkTree(Object* o);
    void Call(Component* c, void (Component::*step)(), const char* what);

    Engine& engine_;
    RoutineScheduler routines_;
    TweenSystem tweens_;
    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<Object*> order_;  // creation order
    std::vector<Component*> components_;  // creation order
    std::vector<Component*> pendingAwake_;
    std::vector<Component*> unstarted_;  // creation order; the start step looks only here
    bool anyMarked_ = false;
    int batch_ = 0;
    uint64_t nextObjectId_ = 1;
    uint64_t nextComponentOrder_ = 1;
};

}  // namespace engine
