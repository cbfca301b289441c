#include "services/Services.h"

#include "engine/Scene.h"

namespace services {

ServiceProvider* ServiceProvider::Find(const engine::Scene& scene) { return scene.FindCached<ServiceProvider>(); }

}  // namespace services
