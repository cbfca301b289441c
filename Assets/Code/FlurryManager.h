#pragma once
// The round events sent to the analytics service: a round started, finished (score and time spent), replayed
// from the pause screen, and the two social events.
#include <memory>

#include "services/Analytics.h"

namespace Assets::Code {

class GameManager;

class FlurryManager {
public:
    explicit FlurryManager(GameManager& game) : game_(game) {}
    int RoundDuration = 0;
    int SessionsNumber = 0;

    void StartSession();
    void RoundStartedEvent();
    void RoundFinishedEvent(int score);
    void ResultSharedEvent(int score);
    void InviteFriendEvent();
    void ReplayRoundEvent();

private:
    GameManager& game_;
    std::shared_ptr<services::AnalyticsSdk> sdk_;
};

}  // namespace Assets::Code
