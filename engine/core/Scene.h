#pragma once
// The one scene: owns every object, runs the component steps and defers destruction to the end of the frame.
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class Component;
class Engine;
class RoutineScheduler;
class Runtime;
class TweenSystem;

// A template (engine::Template, see Object.h) builds a fresh object tree each time it is instantiated: our
// prefabs are code.

class Scene {
public:
    // The engine, and what the engine offers the subsystems (the same object, seen from below).
    Scene(Engine& engine, Runtime& runtime);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Engine& GetEngine() const { return engine_; }
    Runtime& GetRuntime() const { return runtime_; }
    RoutineScheduler& Routines() { return *routines_; }
    TweenSystem& Tweens() { return *tweens_; }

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
            if (!Counts(*c, includeInactive)) continue;
            if (auto* t = dynamic_cast<T*>(c)) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (Component* c : components_) {
            if (!Counts(*c, includeInactive)) continue;
            if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        }
        return out;
    }
    Object* FindObject(const std::string& name) const;
    // The component of this type found last, while it lives and is not marked for destruction; otherwise the first
    // active one, remembered.
    template <class T>
    T* FindCached() const {
        Weak<Component>& cache = found_[typeid(T)];
        // One marked for destruction is as good as gone: it gets no further step.
        if (Component* c = cache.Get(); c && !Marked(*c)) return static_cast<T*>(c);
        T* found = FindObjectOfType<T>();
        cache = found;
        return found;
    }
    // The one object of this type that lives as long as the scene (the game's text table, say); made at the
    // first call. Two scenes never share one.
    template <class T>
    T& Shared() {
        std::shared_ptr<void>& slot = shared_[typeid(T)];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }
    const std::vector<Object*>& Objects() const { return order_; }
    const std::vector<Component*>& AllComponents() const { return components_; }
    // Every component that is a T, in creation order, whatever its state (callers look at that): asked every
    // frame (what is drawn, what a touch hits), so the list is made again only after components came or went.
    // The list stays whole while it is held, whatever happens to the scene meanwhile.
    template <class T>
    std::shared_ptr<const std::vector<T*>> ComponentsOf() const {
        Typed& typed = typed_[typeid(T)];
        if (!typed.list || typed.version != version_) {
            auto list = std::make_shared<std::vector<T*>>();
            for (Component* c : components_)
                if (auto* t = dynamic_cast<T*>(c)) list->push_back(t);
            typed.list = list;
            typed.version = version_;
        }
        return std::static_pointer_cast<const std::vector<T*>>(typed.list);
    }

    // Frame steps (the engine calls them in order).
    void RunStarts();
    void RunUpdates();
    void FlushDestroyed();
    // Destroys everything now (end of the program or of a test).
    void Clear();

private:
    friend class Object;
    friend class Component;
    // What the finders ask of a component, out of line so that this header needs only Component's name.
    static bool Counts(const Component& c, bool includeInactive);
    static bool Marked(const Component& c);
    void EndRoutinesOf(Component& c);
    void EndTweensOf(Object& o);
    void Register(Component* c);
    void TryAwake(Component* c);
    void Activated(Object& o);
    void Deactivated(Object& o);
    void MarkTree(Object* o);
    void Call(Component* c, void (Component::*step)(), const char* what);

    Engine& engine_;
    Runtime& runtime_;
    // Held apart so that this header, which nearly every file includes, leaves routines and tweens to the files
    // that use them.
    std::unique_ptr<RoutineScheduler> routines_;
    std::unique_ptr<TweenSystem> tweens_;
    // Before the objects: their last steps may still use what the scene shares.
    std::unordered_map<std::type_index, std::shared_ptr<void>> shared_;
    mutable std::unordered_map<std::type_index, Weak<Component>> found_;
    struct Typed {
        std::shared_ptr<void> list;  // a std::vector<T*>
        uint64_t version = 0;
    };
    mutable std::unordered_map<std::type_index, Typed> typed_;
    uint64_t version_ = 1;  // goes up whenever a component is added to or removed from `components_`
    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<Object*> order_;          // creation order
    std::vector<Component*> components_;  // creation order
    std::vector<Component*> updaters_;    // creation order: those not known to have no update step
    std::vector<Component*> pendingAwake_;
    std::vector<Component*> unstarted_;  // creation order; the start step looks only here
    bool anyMarked_ = false;
    int batch_ = 0;
    uint64_t nextObjectId_ = 1;
    uint64_t nextComponentOrder_ = 1;
};

}  // namespace engine
