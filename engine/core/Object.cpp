/*
 * Keeps an object's links, transform and cached activity in step. Position, rotation and scale are
 * stored relative to the parent; world values are worked out through the parents at each call, and
 * the world setters take the parent's part out again. A change of flag or parent refreshes the
 * cached activity of the subtree, then reports a flip to the scene, which runs the component
 * hooks.
 */
#include "engine/core/Object.h"

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace engine {

Object::Object(Scene& scene, uint64_t id, std::string objectName)
    : name(std::move(objectName)), scene_(&scene), id_(id) {}

void Object::RefreshActiveInHierarchy() {
    // Reads the parent's cached flag instead of walking up, so the refresh must go from the top
    // down.
    activeInHierarchy_ = active_ && (!parent_ || parent_->activeInHierarchy_);
    for (Object* c : children_) c->RefreshActiveInHierarchy();
}

void Object::SetActive(bool active) {
    if (active == active_) return;
    bool was = ActiveInHierarchy();
    active_ = active;
    RefreshActiveInHierarchy();
    bool now = ActiveInHierarchy();
    // Under an inactive parent both values are false: the flag changes, but no hook runs.
    if (!was && now) scene_->Activated(*this);
    if (was && !now) scene_->Deactivated(*this);
}

Object* Object::FindChild(const std::string& childName) const {
    for (Object* c : children_)
        if (c->name == childName) return c;
    return nullptr;
}

void Object::SetParent(Object* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    for (Object* p = parent; p; p = p->parent_) {
        if (p == this) {
            Log::Error("An object cannot become a child of its own subtree", name);
            return;
        }
    }
    // Read before the links change; afterwards the same calls would go through the new parent.
    Vec3 worldPos = Position();
    float worldRot = Rotation();
    Vec3 worldScale = LossyScale();
    bool was = ActiveInHierarchy();

    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);

    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        // World scale 6 under a parent of scale 2 becomes local 3. A parent scale of 0 cannot be
        // divided out, so the world value is stored as it is.
        Vec3 ps = parent_ ? parent_->LossyScale() : Vec3{1, 1, 1};
        auto div = [](float a, float b) { return b == 0 ? a : a / b; };
        localScale_ = {div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)};
    }
    RefreshActiveInHierarchy();
    bool now = ActiveInHierarchy();
    if (!was && now) scene_->Activated(*this);
    if (was && !now) scene_->Deactivated(*this);
    // Under an object that goes at the end of this frame, this one goes with it: it must not outlive its parent.
    if (parent_ && parent_->marked_) scene_->Destroy(this);
}

Vec3 Object::Position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

void Object::SetPosition(Vec3 world) { localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world; }

float Object::Rotation() const { return parent_ ? parent_->Rotation() + localRotation_ : localRotation_; }

void Object::SetRotation(float worldDegrees) {
    localRotation_ = parent_ ? worldDegrees - parent_->Rotation() : worldDegrees;
}

Vec3 Object::LossyScale() const { return parent_ ? Vec3::Scale(parent_->LossyScale(), localScale_) : localScale_; }

Vec3 Object::TransformPoint(Vec3 local) const {
    return Position() + RotateZ(Vec3::Scale(local, LossyScale()), Rotation());
}

Vec3 Object::InverseTransformPoint(Vec3 world) const {
    // Undoes TransformPoint in reverse order: offset, rotation, scale. An axis of scale 0 gives 0.
    Vec3 v = RotateZ(world - Position(), -Rotation());
    Vec3 s = LossyScale();
    auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
    return {div(v.x, s.x), div(v.y, s.y), div(v.z, s.z)};
}

void Object::Attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    // The owner must be set before Register, which reads its mark and may run Awake at once.
    raw->object_ = this;
    components_.push_back(std::move(component));
    scene_->Register(raw);
}

}  // namespace engine
