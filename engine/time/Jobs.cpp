#include "engine/time/Jobs.h"

#include <algorithm>

#include "engine/core/Guarded.h"

namespace engine {

namespace {

void RunAndMark(const std::function<void()>& work, BackgroundJob& job) {
    engine::RunGuarded("A background job", work);
    job.MarkDone();
}

}  // namespace

#ifdef __EMSCRIPTEN__
// A page has no threads (they would need cross-origin isolation): the job runs at once, and the routine
// that waits for it still goes on in a later frame, as it would after a worker thread.
void JobRunner::Run(std::shared_ptr<BackgroundJob> job, std::function<void()> work) { RunAndMark(work, *job); }
#else
void JobRunner::Run(std::shared_ptr<BackgroundJob> job, std::function<void()> work) {
    ReapFinished();
    std::lock_guard lock(mutex_);
    BackgroundJob* raw = job.get();
    workers_.push_back({std::thread([raw, work = std::move(work)] { RunAndMark(work, *raw); }), std::move(job)});
}
#endif

void JobRunner::ReapFinished() {
    std::vector<Worker> done;
    {
        std::lock_guard lock(mutex_);
        auto it = std::stable_partition(workers_.begin(), workers_.end(), [](Worker& w) { return !w.job->IsDone(); });
        std::move(it, workers_.end(), std::back_inserter(done));
        workers_.erase(it, workers_.end());
    }
    for (auto& w : done) w.thread.join();
}

void JobRunner::WaitAll() {
    std::vector<Worker> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(workers_);
    }
    for (auto& w : all) w.thread.join();
}

size_t JobRunner::Pending() const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.job->IsDone(); }));
}

}  // namespace engine
