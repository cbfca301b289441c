#pragma once
// Work done beside the game: a worker thread finishes it, a routine on the main thread awaits it (WaitForJob in
// engine/time/Routine.h). Apart from the routines, so that a job's own header does not bring them in.
#include <atomic>

namespace engine {

// Finished by a worker thread, awaited on the main thread.
class BackgroundJob {
public:
    BackgroundJob() = default;
    virtual ~BackgroundJob() = default;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;
    bool IsDone() const { return done_.load(std::memory_order_acquire); }
    void MarkDone() { done_.store(true, std::memory_order_release); }

private:
    std::atomic<bool> done_{false};
};

}  // namespace engine
