#pragma once
// Work done in order, away from the frame: on the desktop a thread of its own takes each task in turn; in a page,
// which has no threads, a task runs at once (its files live in memory there).
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace engine {

class SerialWork {
public:
    SerialWork();
    ~SerialWork();  // finishes every task posted
    SerialWork(const SerialWork&) = delete;
    SerialWork& operator=(const SerialWork&) = delete;

    // The task must not touch the scene.
    void Post(std::function<void()> task);
    // Returns once every task posted so far has run.
    void Wait();

private:
#ifndef __EMSCRIPTEN__
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
#endif
};

}  // namespace engine
