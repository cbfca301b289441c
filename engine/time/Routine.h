#pragma once
// Timed routines as C++20 coroutines:
//
//     Routine Blink() { while (true) { co_await WaitForSeconds(0.5); Toggle(); } }
//     StartRoutine(Blink());
//
// A routine waits in game time (frozen while the time scale is 0), until the end of the frame, for the next
// frame, for a condition, or for a background job. Those are the only things a routine can await, and only as
// the functions below return them: GCC 12 destroys a brace-initialised temporary awaiter twice, so the
// compiler refuses any other awaiter in a routine.
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/time/BackgroundJob.h"
#include "engine/time/Clock.h"

namespace engine {

class Component;
struct RoutinePromise;
class SecondsAwaiter;
class FrameAwaiter;
class ConditionAwaiter;
class JobAwaiter;

template <class A>
concept EngineWait =
    std::same_as<std::remove_cvref_t<A>, SecondsAwaiter> || std::same_as<std::remove_cvref_t<A>, FrameAwaiter> ||
    std::same_as<std::remove_cvref_t<A>, ConditionAwaiter> || std::same_as<std::remove_cvref_t<A>, JobAwaiter>;

using RoutineId = uint64_t;

class [[nodiscard]] Routine {
public:
    using promise_type = RoutinePromise;
    using Handle = std::coroutine_handle<RoutinePromise>;

    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    Handle Release() { return std::exchange(handle_, {}); }

private:
    Handle handle_;
};

enum class WaitKind { None, Seconds, NextFrame, EndOfFrame, Condition, Job };

struct RoutinePromise {
    WaitKind wait = WaitKind::None;
    Micros wakeAt = 0;
    std::function<bool()> condition;
    std::shared_ptr<const BackgroundJob> job;
    const GameClock* clock = nullptr;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Routine::Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    template <EngineWait A>
    A&& await_transform(A&& wait) noexcept {
        return std::forward<A>(wait);
    }
    template <class A>
    void await_transform(A&&) {
        static_assert(EngineWait<A>,
                      "a routine awaits only the engine's waits: WaitForSeconds, WaitForEndOfFrame, WaitForNextFrame, "
                      "WaitUntil, WaitForJob");
    }
};

class SecondsAwaiter {
public:
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        auto& p = h.promise();
        p.wait = WaitKind::Seconds;
        p.wakeAt = p.clock->Now() + SecondsToMicros(seconds_);
    }
    void await_resume() const noexcept {}

private:
    friend SecondsAwaiter WaitForSeconds(double seconds);
    explicit SecondsAwaiter(double seconds) : seconds_(seconds) {}
    double seconds_;
};

class FrameAwaiter {
public:
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { h.promise().wait = kind_; }
    void await_resume() const noexcept {}

private:
    friend FrameAwaiter WaitForEndOfFrame();
    friend FrameAwaiter WaitForNextFrame();
    explicit FrameAwaiter(WaitKind kind) : kind_(kind) {}
    WaitKind kind_;
};

class ConditionAwaiter {
public:
    bool await_ready() const { return condition_(); }
    void await_suspend(Routine::Handle h) {
        h.promise().wait = WaitKind::Condition;
        h.promise().condition = std::move(condition_);
    }
    void await_resume() const noexcept {}

private:
    friend ConditionAwaiter WaitUntil(std::function<bool()> condition);
    explicit ConditionAwaiter(std::function<bool()> condition) : condition_(std::move(condition)) {}
    std::function<bool()> condition_;
};

class JobAwaiter {
public:
    // Even a job that is already done is taken up in a later frame: how fast a worker thread was must never
    // change in which frame the game goes on.
    bool await_ready() const { return !job_; }
    void await_suspend(Routine::Handle h) {
        h.promise().wait = WaitKind::Job;
        h.promise().job = std::move(job_);
    }
    void await_resume() const noexcept {}

private:
    friend JobAwaiter WaitForJob(std::shared_ptr<const BackgroundJob> job);
    explicit JobAwaiter(std::shared_ptr<const BackgroundJob> job) : job_(std::move(job)) {}
    std::shared_ptr<const BackgroundJob> job_;
};

// Ends in the first frame whose game time is at least `seconds` after the wait began (never the same frame).
inline SecondsAwaiter WaitForSeconds(double seconds) { return SecondsAwaiter(seconds); }
// Ends after this frame has been stepped and drawn.
inline FrameAwaiter WaitForEndOfFrame() { return FrameAwaiter(WaitKind::EndOfFrame); }
inline FrameAwaiter WaitForNextFrame() { return FrameAwaiter(WaitKind::NextFrame); }
// Checked once a frame; goes on at once when already true.
inline ConditionAwaiter WaitUntil(std::function<bool()> condition) { return ConditionAwaiter(std::move(condition)); }
// Ends in the first later frame in which the job is done.
inline JobAwaiter WaitForJob(std::shared_ptr<const BackgroundJob> job) { return JobAwaiter(std::move(job)); }

// Runs every routine of the scene. Routines are resumed in the order they were started.
class RoutineScheduler {
public:
    explicit RoutineScheduler(const GameClock& clock) : clock_(clock) {}
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    RoutineId Start(Component& owner, Routine routine);
    void Stop(RoutineId id);
    void StopOwnedBy(const Component& owner);
    // Frame step 4: waits in game time, next-frame waits, conditions and jobs.
    void ResumeTimed();
    // Frame step 7.
    void ResumeEndOfFrame();
    size_t ActiveCount() const;

private:
    struct Entry {
        RoutineId id;
        Routine::Handle handle;
        Component* owner;
        uint64_t suspendedFrame;
        bool dead = false;
        bool running = false;
    };
    void Resume(Entry& e);
    void ResumeReady(bool endOfFrame);
    bool Ready(Entry& e, bool endOfFrame);
    bool ConditionHolds(Entry& e);
    void Compact();

    const GameClock& clock_;
    std::vector<std::unique_ptr<Entry>> entries_;
    RoutineId nextId_ = 1;
    int depth_ = 0;
};

}  // namespace engine
