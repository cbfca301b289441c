#pragma once
// Work on worker threads (web requests). The main thread awaits the job in a routine; the job itself must
// not touch the scene.
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/time/BackgroundJob.h"

namespace engine {

class JobRunner {
public:
    JobRunner() = default;
    ~JobRunner() { WaitAll(); }
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Runs `work` on its own thread and marks `job` done when it returns.
    void Run(std::shared_ptr<BackgroundJob> job, std::function<void()> work);
    // Blocks until every job has finished.
    void WaitAll();
    size_t Pending() const;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<BackgroundJob> job;
    };
    void ReapFinished();
    mutable std::mutex mutex_;
    std::vector<Worker> workers_;
};

}  // namespace engine
