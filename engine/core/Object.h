#pragma once
// A scene object: name, tag, active flag, place in the hierarchy, transform and components.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Weak.h"

namespace engine {

class Component;
class Scene;
class Object;
using Template = std::function<Object*(Scene& scene)>;

class Object : public Living {
public:
    std::string name;
    std::string tag = "Untagged";

    Scene& GetScene() const { return *scene_; }
    uint64_t Id() const { return id_; }

    // Active flag. An inactive object hides its whole subtree: nothing in it steps, draws or is hit.
    bool ActiveSelf() const { return active_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool IsMarkedForDestroy() const { return marked_; }

    Object* Parent() const { return parent_; }
    const std::vector<Object*>& Children() const { return children_; }
    Object* FindChild(const std::string& childName) const;
    // Keeps the world position, rotation and scale unless told otherwise.
    void SetParent(Object* parent, bool worldPositionStays = true);

    // Transform. Rotation is in degrees about the screen (z) axis.
    Vec3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 p) { localPosition_ = p; }
    float LocalRotation() const { return localRotation_; }
    void SetLocalRotation(float degrees) { localRotation_ = degrees; }
    Vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vec3 s) { localScale_ = s; }

    Vec3 Position() const;
    void SetPosition(Vec3 world);
    float Rotation() const;
    void SetRotation(float worldDegrees);
    Vec3 LossyScale() const;
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        Attach(std::move(owned));
        return raw;
    }
    // One made beforehand: a scene fills in its references as it builds them, and adds it in its place.
    template <class T>
    T* AddComponent(std::unique_ptr<T> made) {
        static_assert(std::is_base_of_v<Component, T>);
        T* raw = made.get();
        Attach(std::move(made));
        return raw;
    }

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }

    // Depth first, this object first. Inactive children are skipped unless asked for.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (Object* child : children_)
            if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
    // The template this object was made from, if it was instantiated from one.
    const std::shared_ptr<const Template>& Source() const { return source_; }

private:
    friend class Scene;
    Object(Scene& scene, uint64_t id, std::string objectName);
    void Attach(std::unique_ptr<Component> component);
    // Recomputes the cached hierarchy flag of this subtree after an active flag or a parent changed.
    void RefreshActiveInHierarchy();

    Scene* scene_;
    uint64_t id_;
    bool active_ = true;
    bool activeInHierarchy_ = true;  // asked for every component every frame: kept rather than walked
    bool marked_ = false;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::shared_ptr<const Template> source_;
    Vec3 localPosition_;
    float localRotation_ = 0;
    Vec3 localScale_{1, 1, 1};
};

}  // namespace engine
