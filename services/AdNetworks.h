#pragma once
// What the game relies on from the two video-ad networks. A real SDK replaces the stand-in behind one of these
// interfaces; nothing else changes.
#include <functional>
#include <string>

namespace services {

class VungleSdk {
public:
    struct FinishDetails {
        bool completed = false;
    };
    virtual ~VungleSdk() = default;
    virtual void Init(const std::string& appId) = 0;
    virtual bool IsAdvertAvailable(const std::string& placement) = 0;
    virtual void PlayAd(const std::string& placement) = 0;
    // The ad-finished notification: once for every ad that PlayAd started.
    std::function<void(const std::string& placement, FinishDetails details)> onAdEnd;
};

class UnityAdsSdk {
public:
    enum class ShowResult { Failed, Skipped, Finished };
    virtual ~UnityAdsSdk() = default;
    virtual bool IsSupported() = 0;
    virtual void Initialize(const std::string& gameId, bool testMode) = 0;
    // Ready to show the default placement.
    virtual bool IsReady() = 0;
    virtual void Show(std::function<void(ShowResult)> resultCallback) = 0;
};

}  // namespace services
