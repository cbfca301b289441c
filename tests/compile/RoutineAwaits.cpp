// Built by the tests with one of the cases below defined: a routine compiles with the engine's waits and
// with nothing else. GCC 12 destroys a brace-initialised temporary awaiter twice, so a hand-made awaiter
// must not get in by accident.
#include <coroutine>
#include <memory>
#include <string>

#include "engine/time/Routine.h"

using namespace engine;

#if defined(AWAIT_SUSPEND_ALWAYS)
Routine Wait() { co_await std::suspend_always{}; }
#elif defined(AWAIT_BRACED_AWAITER)
struct Hold {
    std::string text;  // a member with a destructor: the case the compiler gets wrong
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};
Routine Wait() { co_await Hold{"x"}; }
#elif defined(AWAIT_BRACED_ENGINE_WAIT)
Routine Wait() { co_await SecondsAwaiter{0.5}; }
#else
// Every wait the engine offers, also through a named awaiter.
Routine Wait() {
    co_await WaitForSeconds(0.5);
    co_await WaitForEndOfFrame();
    co_await WaitForNextFrame();
    co_await WaitUntil([] { return true; });
    co_await WaitForJob(std::make_shared<const BackgroundJob>());
    auto later = WaitForSeconds(1);
    co_await later;
}
#endif

int main() { return 0; }
