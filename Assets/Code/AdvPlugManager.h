#pragma once
// The rotation of video ads. Until the ad networks are wired in this only stands in for them: an ad is ready
// when `adReady` says so (false in the game, set by tests), and playing one only counts it.
namespace Assets::Code {

class AdvPlugManager {
public:
    bool adReady = false;
    int adsPlayed = 0;

    void StartManager() {}
    bool PlugsCondition() const { return adReady; }
    void PlayAd() { ++adsPlayed; }
};

}  // namespace Assets::Code
