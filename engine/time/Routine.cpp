#include "engine/time/Routine.h"

#include <algorithm>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
void LogFault(const std::string& what, const std::exception_ptr& error, const Component& owner) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& ex) {
        Log::Error(what + " failed: " + ex.what(), owner.ToString());
    } catch (...) {
        Log::Error(what + " failed with an unknown exception", owner.ToString());
    }
}
}  // namespace

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

RoutineScheduler::~RoutineScheduler() {
    for (auto& e : entries_)
        if (e->handle) e->handle.destroy();
}

RoutineId RoutineScheduler::Start(Component& owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return 0;
    h.promise().clock = &clock_;
    entries_.push_back(std::make_unique<Entry>(Entry{nextId_++, h, &owner, clock_.FrameCount()}));
    Entry& e = *entries_.back();
    Resume(e);
    return e.id;
}

void RoutineScheduler::Stop(RoutineId id) {
    for (auto& e : entries_)
        if (e->id == id) e->dead = true;
    Compact();
}

void RoutineScheduler::StopOwnedBy(const Component& owner) {
    for (auto& e : entries_)
        if (e->owner == &owner) e->dead = true;
    Compact();
}

size_t RoutineScheduler::ActiveCount() const {
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](auto& e) { return !e->dead; }));
}

void RoutineScheduler::Resume(Entry& e) {
    auto& p = e.handle.promise();
    p.wait = WaitKind::None;
    p.condition = nullptr;
    p.job.reset();
    e.running = true;
    ++depth_;
    e.handle.resume();
    --depth_;
    e.running = false;
    e.suspendedFrame = clock_.FrameCount();
    if (p.error) {
        LogFault("A routine", p.error, *e.owner);
        e.dead = true;
    } else if (e.handle.done()) {
        e.dead = true;
    }
}

bool RoutineScheduler::Ready(Entry& e, bool endOfFrame) {
    if (e.dead || e.running || e.owner->IsMarkedForDestroy()) return false;
    const auto& p = e.handle.promise();
    if (endOfFrame) return p.wait == WaitKind::EndOfFrame;
    // A wait that began in this frame never ends in it.
    if (e.suspendedFrame >= clock_.FrameCount()) return false;
    switch (p.wait) {
        case WaitKind::Seconds: return clock_.Now() >= p.wakeAt;
        case WaitKind::NextFrame: return true;
        case WaitKind::Condition: return ConditionHolds(e);
        case WaitKind::Job: return !p.job || p.job->IsDone();
        default: return false;
    }
}

bool RoutineScheduler::ConditionHolds(Entry& e) {
    const auto& p = e.handle.promise();
    if (!p.condition) return true;
    // A condition is game code, run under the same guard as a component step; it may stop routines,
    // its own included, which then do not go on.
    try {
        return p.condition() && !e.dead;
    } catch (...) {
        LogFault("A routine's wait condition", std::current_exception(), *e.owner);
        e.dead = true;
        return false;
    }
}

void RoutineScheduler::ResumeReady(bool endOfFrame) {
    ++depth_;                    // what is stopped meanwhile is tidied up after the pass, never under it
    size_t n = entries_.size();  // routines started while resuming wait for the next frame
    for (size_t i = 0; i < n; ++i) {
        Entry& e = *entries_[i];
        if (Ready(e, endOfFrame)) Resume(e);
    }
    --depth_;
    Compact();
}

void RoutineScheduler::ResumeTimed() { ResumeReady(false); }

void RoutineScheduler::ResumeEndOfFrame() { ResumeReady(true); }

void RoutineScheduler::Compact() {
    if (depth_ > 0) return;  // a routine or a pass over them is on the stack; tidy up once it is done
    auto dead = std::stable_partition(entries_.begin(), entries_.end(), [](auto& e) { return !e->dead; });
    for (auto it = dead; it != entries_.end(); ++it) (*it)->handle.destroy();
    entries_.erase(dead, entries_.end());
}

}  // namespace engine
