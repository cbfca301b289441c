#pragma once
// The ad networks this build really uses: a simulated video drawn over the game (full screen, the network's
// name, "Advertisement" and a countdown of a few seconds), ready a short while after it was last shown. Its
// clock is the wall clock, since the game's own clock may be stopped while an ad plays.
#include <functional>
#include <memory>
#include <string>

#include "engine/time/Clock.h"
#include "services/AdNetworks.h"

namespace engine {
class Engine;
}

namespace services {

struct SimulatedAdLook {
    std::string title;      // "Advertisement", in the player's language
    std::string countdown;  // with {0} for the seconds left
    std::string thanks;
};

class SimulatedAdPlayer;

// Shared by both simulated networks: one video at a time.
class SimulatedAdScreen {
public:
    // `look` gives the texts at each showing, in the language of the moment.
    SimulatedAdScreen(engine::Engine& engine, std::function<SimulatedAdLook()> look);
    ~SimulatedAdScreen();
    bool Showing() const;
    // Not showing, and the fill delay since the last video has passed.
    bool Ready() const;
    void Show(const std::string& network, std::function<void()> finished);

    double fillSeconds = 2.0;  // an ad is ready this long after the last one ended
    double lengthSeconds = 4.0;
    engine::Micros readyAt = 0;

private:
    engine::Engine& engine_;
    std::function<SimulatedAdLook()> look_;
    SimulatedAdLook shown_;
    SimulatedAdPlayer* player_ = nullptr;
    friend class SimulatedAdPlayer;
};

class SimulatedVungle : public VungleSdk {
public:
    explicit SimulatedVungle(std::shared_ptr<SimulatedAdScreen> screen) : screen_(std::move(screen)) {}
    void Init(const std::string& appId) override;
    bool IsAdvertAvailable(const std::string& placement) override;
    void PlayAd(const std::string& placement) override;

private:
    std::shared_ptr<SimulatedAdScreen> screen_;
    bool initialised_ = false;
};

class SimulatedUnityAds : public UnityAdsSdk {
public:
    explicit SimulatedUnityAds(std::shared_ptr<SimulatedAdScreen> screen) : screen_(std::move(screen)) {}
    bool IsSupported() override { return true; }
    void Initialize(const std::string& gameId, bool testMode) override;
    bool IsReady() override;
    void Show(std::function<void(ShowResult)> resultCallback) override;

private:
    std::shared_ptr<SimulatedAdScreen> screen_;
    bool initialised_ = false;
};

}  // namespace services
