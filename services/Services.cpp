/*
 * Finding the provider goes through the scene's cached component lookup.
 */
#include "services/Services.h"

#include "engine/core/Scene.h"

namespace services {

ServiceProvider* ServiceProvider::Find(const engine::Scene& scene) { return scene.FindCached<ServiceProvider>(); }

}  // namespace services
