#pragma once
// The rotation of video ads. Until the ad networks are wired in, no ad is ever ready, so no offer is made.
namespace Assets::Code {

class AdvPlugManager {
public:
    void StartManager() {}
    bool PlugsCondition() const { return false; }
    void PlayAd() {}
};

}  // namespace Assets::Code
