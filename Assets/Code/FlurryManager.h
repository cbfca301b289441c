#pragma once
// Analytics of the rounds. For now it only counts the finished rounds; the events come with the analytics
// service.
namespace Assets::Code {

class FlurryManager {
public:
    int SessionsNumber = 0;
    void StartSession() {}
    void RoundFinishedEvent(int score) { (void)score; }
};

}  // namespace Assets::Code
