/*
 * Runs posted tasks one at a time in the order they came. On the desktop Post queues them under
 * mutex_ for the worker in Run; under Emscripten Post runs the task before it returns, so Wait has
 * nothing to do.
 */
#include "engine/core/SerialWork.h"

#include "engine/core/Guarded.h"

namespace engine {

#ifdef __EMSCRIPTEN__
SerialWork::SerialWork() = default;
SerialWork::~SerialWork() = default;
void SerialWork::Post(std::function<void()> task) { RunGuarded("A task of the serial work", task); }
void SerialWork::Wait() {}
#else
// worker_ is declared last, so the mutex, queue and flags exist before the thread uses them.
SerialWork::SerialWork() : worker_([this] { Run(); }) {}

SerialWork::~SerialWork() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void SerialWork::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialWork::Wait() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the last task has left it while still running.
    idle_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

void SerialWork::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;  // stopping, and nothing left
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        busy_ = true;
        // Unlocked during the task, so others, and the task itself, can post meanwhile.
        lock.unlock();
        RunGuarded("A task of the serial work", task);  // the next task still runs
        lock.lock();
        busy_ = false;
        if (tasks_.empty()) idle_.notify_all();
    }
}
#endif

}  // namespace engine
