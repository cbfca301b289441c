#pragma once
// The rotation of video ads between two networks: a weighted draw picks the network of the next ad, a Vungle ad
// freezes and silences the game while it plays, and the end of every ad is handed to LevelsManager::AddMoves,
// which rewards it only while the get-moves offer is on screen.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "services/AdNetworks.h"

namespace Assets::Code {

class GameManager;
class LevelsManager;

class AdvPlugManager {
public:
    explicit AdvPlugManager(GameManager& game) : game_(game) {}
    LevelsManager* LManager = nullptr;
    // Cumulative upper bound -> network, in insertion order.
    std::vector<std::pair<int, std::string>> plugins;
    int totalPluginPersent = 0;
    static constexpr const char* vungle = "Vungle";
    static constexpr const char* unityAds = "UnityAds";
    std::string nextPlug;
    float savedAudioVolume = 1;
    std::string placementID;

    void StartManager();
    void PlayAd();
    bool PlugsCondition() const;
    // The network a draw of `r` (0 <= r < totalPluginPersent) picks: the first whose bound is above it.
    std::string PluginAt(int r) const;

private:
    std::string getRandomPlugin();
    void PlayVungle();
    void PlayUnityAds();
    void OnStartShowAdv();
    void OnEndShowAdv(const std::string& placement, services::VungleSdk::FinishDetails details);
    void AdvertShown(services::UnityAdsSdk::ShowResult result);

    GameManager& game_;
    std::shared_ptr<services::VungleSdk> vungleSdk_;
    std::shared_ptr<services::UnityAdsSdk> unityAdsSdk_;
    bool tableBuilt_ = false;
};

}  // namespace Assets::Code
