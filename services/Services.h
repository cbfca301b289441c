#pragma once
// The outside services this scene talks to. The scene puts the stand-ins here; tests put fakes in their place
// before the first frame.
#include <memory>

#include "engine/core/Component.h"
#include "services/AdNetworks.h"
#include "services/Analytics.h"

namespace services {

class ServiceProvider : public engine::Component {
public:
    std::shared_ptr<VungleSdk> vungle;
    std::shared_ptr<UnityAdsSdk> unityAds;
    std::shared_ptr<AnalyticsSdk> analytics;
    // The one provider of the scene, or null.
    static ServiceProvider* Find(const engine::Scene& scene);
};

}  // namespace services
