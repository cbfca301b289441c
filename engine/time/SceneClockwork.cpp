// The scene's clockwork: it owns the routines and the tweens of its components and objects, and ends them with
// them. Here rather than in Scene.cpp so that the base's objects and components include nothing of time; time is
// built on them.
#include <memory>
#include <utility>

#include "engine/core/Component.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/time/Routine.h"
#include "engine/time/Tween.h"

namespace engine {

Scene::Scene(Engine& engine, Runtime& runtime)
    : engine_(engine),
      runtime_(runtime),
      routines_(std::make_unique<RoutineScheduler>(runtime.Clock())),
      tweens_(std::make_unique<TweenSystem>(runtime.Clock())) {}

Scene::~Scene() { Clear(); }

void Scene::EndRoutinesOf(Component& c) { routines_->StopOwnedBy(c); }
void Scene::EndTweensOf(Object& o) { tweens_->Stop(o); }

RoutineId Component::StartRoutine(Routine routine) { return GetScene().Routines().Start(*this, std::move(routine)); }
void Component::StopRoutine(RoutineId id) { GetScene().Routines().Stop(id); }
void Component::StopAllRoutines() { GetScene().Routines().StopOwnedBy(*this); }

}  // namespace engine
