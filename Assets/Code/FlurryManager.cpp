/*
 * Reports round and social events to an analytics service, if the scene provides one. StartSession
 * finds the service, opens the session and logs the first round start; until it has run, the event
 * methods send nothing. It reads the API key through LManager, so the configuration must be loaded
 * by then.
 */
#include "Assets/Code/FlurryManager.h"

#include <cstdio>
#include <cstdlib>

#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "engine/host/Engine.h"
#include "engine/web/WebRequest.h"
#include "services/Services.h"

namespace Assets::Code {

void FlurryManager::StartSession() {
    std::string apiKey = game_.LManager->GetConfig<std::string>("FlurryIDAndroid");
    if (auto* provider = services::ServiceProvider::Find(game_.GetScene())) sdk_ = provider->analytics;
    if (sdk_) {
        sdk_->Init(apiKey);
        sdk_->StartSession();
    }
    RoundStartedEvent();
}

void FlurryManager::RoundStartedEvent() {
    bool online = game_.GetEngine().Web().InternetReachable();
    if (sdk_)
        sdk_->LogEvent(
            "RoundStarted",
            {{"sessionsNumber", std::to_string(SessionsNumber)}, {"internetConnection", online ? "True" : "False"}},
            false);
}

void FlurryManager::RoundFinishedEvent(int score) {
    // RoundDuration is subtracted from the clock, so the result is the time spent only if it holds
    // the clock's second at which the round began.
    float spent = static_cast<float>(game_.GetEngine().Clock().Seconds()) - static_cast<float>(RoundDuration);
    // The shortest text that reads back as the very same float (nine significant digits always do). Not
    // std::to_chars: the browser build's standard library has no floating-point form of it.
    char text[32];
    for (int digits = 1; digits <= 9; ++digits) {
        // For 12.5 the tries are "1e+01", "12" and "12.5"; the third reads back equal and ends the
        // loop.
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(spent));
        if (std::strtof(text, nullptr) == spent) break;
    }
    // Numbers go out as text, like the other event values.
    if (sdk_) sdk_->LogEvent("RoundFinished", {{"score", std::to_string(score)}, {"timeSpent", text}}, false);
}

void FlurryManager::ResultSharedEvent(int score) {
    if (sdk_) sdk_->LogEvent("ResultShared", {{"score", std::to_string(score)}}, false);
}

void FlurryManager::InviteFriendEvent() {
    if (sdk_) sdk_->LogEvent("InviteFriend");
}

void FlurryManager::ReplayRoundEvent() {
    if (sdk_) sdk_->LogEvent("ReplayRound");
}

}  // namespace Assets::Code
