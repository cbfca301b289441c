/*
 * Turns the configured weights into a table of ad networks, sets up both ad services and plays one
 * ad per PlayAd call. StartManager has to run first, because it sets the LManager pointer the end
 * callbacks use and the table the draws read. PlayAd shows the network drawn by the call before it
 * and then draws the next, so PlugsCondition can ask ahead of time whether that ad is ready. The
 * end of an ad comes back through a callback, which restores the time scale and calls AddMoves.
 */
#include "Assets/Code/AdvPlugManager.h"

#include <limits>

#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/host/Engine.h"
#include "services/Services.h"

namespace Assets::Code {

void AdvPlugManager::StartManager() {
    LManager = game_.LManager;
    placementID = "android_placement_id";
    std::string vungleId = LManager->GetConfig<std::string>("AndroidIdVungle");
    std::string unityId = LManager->GetConfig<std::string>("AndroidIdUnityAds");
    // A network without weight gets no entry: two equal bounds would leave a network that no draw can reach.
    plugins.clear();
    totalPluginPersent = 0;
    for (const char* network : {unityAds, vungle}) {
        int weight = LManager->GetConfig<int>(network);
        if (weight <= 0) continue;
        // Both bounds must stay below the integer limit, or the second network could never be drawn.
        constexpr int kMaxWeight = std::numeric_limits<int>::max() / 2;
        if (weight > kMaxWeight) {
            engine::Log::Error(std::string("The ad weight of ") + network + " is too large; " +
                               std::to_string(kMaxWeight) + " is used");
            weight = kMaxWeight;
        }
        // The running total doubles as the entry's bound: weights of 30 for UnityAds and 70 for
        // Vungle give the bounds 30 and 100.
        totalPluginPersent += weight;
        plugins.emplace_back(totalPluginPersent, network);
    }
    tableBuilt_ = true;
    if (auto* provider = services::ServiceProvider::Find(game_.GetScene())) {
        vungleSdk_ = provider->vungle;
        unityAdsSdk_ = provider->unityAds;
    }
    // The handler is set before Init, so it is in place for anything the service reports from then
    // on. It captures this, so the manager must outlive the callback.
    if (vungleSdk_) {
        vungleSdk_->onAdEnd = [this](const std::string& placement, services::VungleSdk::FinishDetails details) {
            OnEndShowAdv(placement, details);
        };
        vungleSdk_->Init(vungleId);
    }
    if (unityAdsSdk_ && unityAdsSdk_->IsSupported()) unityAdsSdk_->Initialize(unityId, false);
    // On a first start nextPlug is still empty, so this call shows nothing and just makes the
    // first draw.
    PlayAd();
}

std::string AdvPlugManager::getRandomPlugin() {
    if (!tableBuilt_) {
        engine::Log::Error("The ad rotation has not been started");
        return {};
    }
    // With no weights the total is 0 and there is no range to draw from; PluginAt(0) then finds an
    // empty table and returns an empty name.
    return PluginAt(totalPluginPersent > 0 ? game_.GetEngine().GetRandom().Range(0, totalPluginPersent) : 0);
}

std::string AdvPlugManager::PluginAt(int r) const {
    // With bounds 30 and 100, a draw of 29 gives the first network and 30 the second.
    for (auto& [bound, name] : plugins)
        if (bound > r) return name;
    return {};
}

void AdvPlugManager::PlayAd() {
    if (nextPlug == vungle)
        PlayVungle();
    else if (nextPlug == unityAds)
        PlayUnityAds();
    // The draw happens even if the chosen network had no ad ready, so one without ads does not
    // hold up the rotation.
    nextPlug = getRandomPlugin();
}

bool AdvPlugManager::PlugsCondition() const {
    if (nextPlug == vungle) return vungleSdk_ && vungleSdk_->IsAdvertAvailable(placementID);
    if (nextPlug == unityAds) return unityAdsSdk_ && unityAdsSdk_->IsReady();
    return false;
}

void AdvPlugManager::PlayVungle() {
    if (!vungleSdk_ || !vungleSdk_->IsAdvertAvailable(placementID)) return;
    OnStartShowAdv();
    vungleSdk_->PlayAd(placementID);
}

void AdvPlugManager::PlayUnityAds() {
    if (!unityAdsSdk_ || !unityAdsSdk_->IsReady()) return;
    unityAdsSdk_->Show([this](services::UnityAdsSdk::ShowResult result) { AdvertShown(result); });
}

void AdvPlugManager::OnStartShowAdv() {
    engine::Engine& e = game_.GetEngine();
    e.Clock().SetTimeScale(0);
    e.Audio().SetPaused(true);
    // The volume must be read before it is set to 0, or OnEndShowAdv would restore silence.
    savedAudioVolume = e.Audio().MasterVolume();
    e.Audio().SetMasterVolume(0);
}

void AdvPlugManager::OnEndShowAdv(const std::string&, services::VungleSdk::FinishDetails) {
    engine::Engine& e = game_.GetEngine();
    e.Clock().SetTimeScale(1);
    e.Audio().SetMasterVolume(savedAudioVolume);
    e.Audio().SetPaused(false);
    LManager->AddMoves();
}

void AdvPlugManager::AdvertShown(services::UnityAdsSdk::ShowResult) {
    LManager->AddMoves();
    game_.GetEngine().Clock().SetTimeScale(1);
}

}  // namespace Assets::Code
