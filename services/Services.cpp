#include "services/Services.h"

#include "engine/Scene.h"

namespace services {

namespace {
engine::Weak<ServiceProvider> gProvider;
}

ServiceProvider* ServiceProvider::Find() { return engine::Scene::FindCached(gProvider); }

}  // namespace services
