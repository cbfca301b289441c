/*
 * Takes components from creation through Awake, OnEnable, Start and Update to OnDestroy. Register
 * enters each one in the working lists, and TryAwake wakes it at once or parks it in pendingAwake_
 * while a batch is open or its object is inactive. RunStarts and RunUpdates then pass over those
 * that are awake, enabled, unmarked and active. Destroy only sets marks, which the steps respect;
 * FlushDestroyed runs the last hooks and frees the memory.
 */
#include "engine/core/Scene.h"

#include <algorithm>
#include <exception>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

namespace engine {

// The scene's routines and tweens, its making and its end are in engine/time/SceneClockwork.cpp: the base's
// objects and components know the clockwork only by name.

bool Scene::Counts(const Component& c, bool includeInactive) {
    return !c.marked_ && (includeInactive || c.GetObject().ActiveInHierarchy());
}
bool Scene::Marked(const Component& c) { return c.IsMarkedForDestroy(); }

Object* Scene::CreateObject(std::string name, Object* parent) {
    // The constructor is private and open to Scene as a friend, so make_unique could not call it.
    objects_.push_back(std::unique_ptr<Object>(new Object(*this, nextObjectId_++, std::move(name))));
    Object* o = objects_.back().get();
    order_.push_back(o);
    // Passing false keeps the local transform, so the new object starts at its parent's origin.
    if (parent) o->SetParent(parent, false);
    return o;
}

Object* Scene::Instantiate(const Template& tmpl, Object* parent) {
    if (!tmpl) return nullptr;
    // The batch holds Awake back until source_ and the parent are set. When the template throws a
    // std::exception, it is logged, the batch is still closed and the result is null.
    BeginBatch();
    Object* o = nullptr;
    try {
        o = tmpl(*this);
    } catch (const std::exception& ex) {
        Log::Error(std::string("Building a template failed: ") + ex.what());
    }
    if (o) o->source_ = std::make_shared<const Template>(tmpl);
    if (o && parent) o->SetParent(parent, false);
    EndBatch();
    return o;
}

Object* Scene::Duplicate(const Object& original, Object* parent) {
    if (!original.source_) {
        Log::Error("Only objects made from a template can be copied", original.name);
        return nullptr;
    }
    // Holding a share of the template keeps it alive through the build, whatever happens to the
    // original.
    std::shared_ptr<const Template> source = original.source_;
    return Instantiate(*source, parent);
}

void Scene::BeginBatch() { ++batch_; }

void Scene::EndBatch() {
    if (batch_ > 0) --batch_;
    // Batches nest: a template that instantiates another takes the count to 2, and the inner end,
    // back at 1, wakes nothing.
    if (batch_ > 0) return;
    // Awake may create further components; they join the end of the list.
    for (size_t i = 0; i < pendingAwake_.size(); ++i) {
        Component* c = pendingAwake_[i];
        if (!c->awoken_ && !c->marked_ && c->object_->ActiveInHierarchy()) TryAwake(c);
    }
    // Components under inactive objects stay parked until Activated reaches them.
    std::erase_if(pendingAwake_, [](Component* c) { return c->awoken_; });
}

void Scene::Register(Component* c) {
    c->order_ = nextComponentOrder_++;
    // A component added to an object already marked must go with it, so it takes over the mark.
    if (c->object_->marked_) {
        c->marked_ = true;
        anyMarked_ = true;
    }
    components_.push_back(c);
    updaters_.push_back(c);
    // Raised before TryAwake, so an Awake that asks ComponentsOf gets a list with this component
    // in it.
    ++version_;
    unstarted_.push_back(c);
    TryAwake(c);
}

void Scene::TryAwake(Component* c) {
    if (batch_ > 0 || !c->object_->ActiveInHierarchy()) {
        // Activated can bring in a component that is already parked, hence the search before
        // adding.
        if (std::find(pendingAwake_.begin(), pendingAwake_.end(), c) == pendingAwake_.end()) pendingAwake_.push_back(c);
        return;
    }
    // Set before the call, so that an Awake which toggles its own object does not get woken a
    // second time.
    c->awoken_ = true;
    Call(c, &Component::Awake, "Awake");
    // The flags are read after Awake, which may have destroyed its own component.
    if (c->enabled_ && !c->marked_) Call(c, &Component::OnEnable, "OnEnable");
}

namespace {
// The top object is taken without a test, because its own flag is already off when Deactivated
// comes from SetActive(false). Children switched off themselves are skipped: they were inactive
// before and stay so.
void CollectTree(Object& o, std::vector<Component*>& out) {
    for (auto& c : o.Components()) out.push_back(c.get());
    for (Object* child : o.Children())
        if (child->ActiveSelf()) CollectTree(*child, out);
}
}  // namespace

void Scene::Activated(Object& o) {
    std::vector<Component*> list;
    // The hooks may add components or children, so they run over a copy rather than the live
    // lists.
    CollectTree(o, list);
    for (Component* c : list) {
        if (c->marked_) continue;
        if (!c->awoken_) {
            TryAwake(c);
        } else if (c->enabled_) {
            Call(c, &Component::OnEnable, "OnEnable");
        }
    }
    if (batch_ == 0) std::erase_if(pendingAwake_, [](Component* c) { return c->awoken_; });
}

void Scene::Deactivated(Object& o) {
    std::vector<Component*> list;
    CollectTree(o, list);
    for (Component* c : list)
        if (c->awoken_ && c->enabled_ && !c->marked_) Call(c, &Component::OnDisable, "OnDisable");
}

void Scene::Destroy(Object* object) {
    if (!object || object->marked_) return;
    MarkTree(object);
    anyMarked_ = true;
}

void Scene::Destroy(Component* component) {
    if (!component || component->marked_) return;
    component->marked_ = true;
    anyMarked_ = true;
}

// Marks inactive children too, and each component itself, so the steps need to test only the
// component's own mark.
void Scene::MarkTree(Object* o) {
    o->marked_ = true;
    for (auto& c : o->components_) c->marked_ = true;
    for (Object* child : o->children_) MarkTree(child);
}

Object* Scene::FindObject(const std::string& name) const {
    // Goes in creation order, so of several active objects with one name the oldest is returned.
    for (Object* o : order_)
        if (!o->marked_ && o->name == name && o->ActiveInHierarchy()) return o;
    return nullptr;
}

void Scene::Call(Component* c, void (Component::*step)(), const char* what) {
    // A fault in one component is logged and the frame goes on: exceptions never cross a frame step.
    try {
        (c->*step)();
    } catch (const std::exception& ex) {
        Log::Error(std::string(what) + " failed: " + ex.what(), c->ToString());
    } catch (...) {
        Log::Error(std::string(what) + " failed with an unknown exception", c->ToString());
    }
}

void Scene::RunStarts() {
    // Start may add components; they are in the list (in creation order) and start in this same pass.
    for (size_t i = 0; i < unstarted_.size(); ++i) {
        Component* c = unstarted_[i];
        // One that cannot start yet stays in unstarted_ and is tried again in the next pass.
        if (c->started_ || !c->awoken_ || !c->enabled_ || c->marked_ || !c->object_->ActiveInHierarchy()) continue;
        // Set before the call, so a Start that throws is not repeated every frame.
        c->started_ = true;
        Call(c, &Component::Start, "Start");
    }
    std::erase_if(unstarted_, [](Component* c) { return c->started_; });
}

void Scene::RunUpdates() {
    // Components added during this step first start next frame.
    size_t n = updaters_.size();
    bool idle = false;
    // Goes by index because an update may append to the list. With n = 3, a component added
    // meanwhile sits at index 3 and is not reached.
    for (size_t i = 0; i < n; ++i) {
        Component* c = updaters_[i];
        if (c->noUpdate_ || !c->started_ || !c->enabled_ || c->marked_ || !c->object_->ActiveInHierarchy()) continue;
        Call(c, &Component::Update, "Update");
        idle = idle || c->noUpdate_;
    }
    // A component whose update step turned out to be the empty one is not looked at again.
    if (idle) std::erase_if(updaters_, [](Component* c) { return c->noUpdate_; });
}

void Scene::FlushDestroyed() {
    while (anyMarked_) {
        anyMarked_ = false;
        std::vector<Component*> doomed;
        for (Component* c : components_)
            if (c->marked_) doomed.push_back(c);
        for (Component* c : doomed) {
            if (c->awoken_) {
                // OnDisable goes only to a component that is still enabled and active; one that
                // never woke gets neither hook.
                if (c->enabled_ && c->object_->ActiveInHierarchy()) Call(c, &Component::OnDisable, "OnDisable");
                Call(c, &Component::OnDestroy, "OnDestroy");
            }
            EndRoutinesOf(*c);
        }
        std::erase_if(components_, [](Component* c) { return c->marked_; });
        std::erase_if(updaters_, [](Component* c) { return c->marked_; });
        if (!doomed.empty()) ++version_;
        std::erase_if(pendingAwake_, [](Component* c) { return c->marked_; });
        std::erase_if(unstarted_, [](Component* c) { return c->marked_; });
        // This frees the components, so it comes after the raw pointers have left the lists above,
        // and before the owning objects go.
        for (Component* c : doomed) {
            auto& list = c->object_->components_;
            std::erase_if(list, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
        }
        for (Object* o : order_) {
            if (!o->marked_) continue;
            EndTweensOf(*o);
            // Only the top of a marked subtree has to be unlinked; further down, the parent's
            // child list goes as well.
            if (o->parent_ && !o->parent_->marked_) std::erase(o->parent_->children_, o);
        }
        // The test reads the objects, so order_ must be cleaned before objects_ frees them.
        std::erase_if(order_, [](Object* o) { return o->marked_; });
        std::erase_if(objects_, [](const std::unique_ptr<Object>& o) { return o->marked_; });
    }
}

void Scene::Clear() {
    // Marking the roots is enough, as MarkTree reaches everything below them.
    for (Object* o : order_)
        if (!o->parent_) Destroy(o);
    FlushDestroyed();
}

}  // namespace engine
