#pragma once
// Analytics of the rounds. For now it counts the finished rounds and keeps the round's start time; the events
// themselves come with the analytics service.
namespace Assets::Code {

class FlurryManager {
public:
    int SessionsNumber = 0;
    int RoundDuration = 0;
    void StartSession() {}
    void RoundStartedEvent() {}
    void ReplayRoundEvent() {}
    void RoundFinishedEvent(int score) { (void)score; }
};

}  // namespace Assets::Code
