/*
 * Answers come from public fields that a test sets beforehand, and calls leave their traces in
 * other public fields. A Vungle video ends only when the test calls Finish, while a Unity showing
 * reports from inside Show unless holdResult parks its callback for Report. The analytics fake
 * keeps events in call order and drops the timed flag.
 */
#pragma once
// Scriptable stand-ins for tests: tell them what to answer, read back what they were asked.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "services/AdNetworks.h"
#include "services/Analytics.h"

namespace services {

class FakeVungle : public VungleSdk {
public:
    bool available = true;
    std::string appId;
    std::vector<std::string> played;
    void Init(const std::string& id) override { appId = id; }
    bool IsAdvertAvailable(const std::string&) override { return available; }
    void PlayAd(const std::string& placement) override { played.push_back(placement); }
    // The video the game started ends now.
    void Finish() {
        // Nothing is removed from played, so a second call reports the same placement again;
        // before the first PlayAd the placement is empty.
        if (onAdEnd) onAdEnd(played.empty() ? "" : played.back(), FinishDetails{true});
    }
};

class FakeUnityAds : public UnityAdsSdk {
public:
    bool supported = true;
    bool ready = true;
    bool initialised = false;
    std::string gameId;
    // The result the next showing reports, at once unless `holdResult`.
    ShowResult result = ShowResult::Finished;
    bool holdResult = false;
    int shown = 0;
    std::function<void(ShowResult)> pending;

    bool IsSupported() override { return supported; }
    void Initialize(const std::string& id, bool) override {
        initialised = true;
        gameId = id;
    }
    bool IsReady() override { return ready; }
    void Show(std::function<void(ShowResult)> callback) override {
        ++shown;
        if (holdResult)
            pending = std::move(callback);
        else if (callback)
            callback(result);
    }
    void Report() {
        // result is read here, not at Show, so a test can pick the outcome while the ad is held.
        // The callback runs from a local, so it may call Show again and park a successor in
        // pending.
        if (auto cb = std::move(pending)) cb(result);
    }
};

class FakeAnalytics : public AnalyticsSdk {
public:
    struct Event {
        std::string name;
        std::map<std::string, std::string> parameters;
    };
    std::string apiKey;
    int sessions = 0;
    std::vector<Event> events;
    void Init(const std::string& key) override { apiKey = key; }
    void StartSession() override { ++sessions; }
    void LogEvent(const std::string& name) override { events.push_back({name, {}}); }
    void LogEvent(const std::string& name, const std::map<std::string, std::string>& parameters, bool) override {
        events.push_back({name, parameters});
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (auto& e : events) n.push_back(e.name);
        return n;
    }
};

}  // namespace services
