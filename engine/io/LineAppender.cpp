/*
 * Passes lines from the caller to a writer thread through a queue under one mutex, so that only
 * the destructor waits for the disk; a page build appends at once instead. Lines go to the file in
 * the order they were queued.
 */
#include "engine/io/LineAppender.h"

#include "engine/core/Guarded.h"
#include "engine/io/Files.h"

namespace engine {

#ifdef __EMSCRIPTEN__
LineAppender::LineAppender(std::string file) : file_(std::move(file)) {}
LineAppender::~LineAppender() = default;
void LineAppender::Append(std::string line) { Files::AppendText(file_, line + "\n"); }
#else
LineAppender::LineAppender(std::string file) : file_(std::move(file)), writer_([this] { Run(); }) {}

LineAppender::~LineAppender() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

void LineAppender::Append(std::string line) {
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    wake_.notify_one();
}

void LineAppender::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
        std::deque<std::string> batch;
        // The whole queue is taken at once, so that the write runs unlocked and Append can go on
        // meanwhile.
        batch.swap(lines_);
        bool stop = stopping_;
        lock.unlock();
        if (!batch.empty()) {
            // A batch that cannot be written is lost, never the writer: the lines after it still go.
            RunGuarded("Appending to " + file_, [&] {
                std::string text;
                for (auto& l : batch) text += l + "\n";
                Files::AppendText(file_, text);  // a failure is logged there
            });
        }
        lock.lock();
        // Lines queued during the write keep the loop going, so stopping leaves none behind.
        if (stop && lines_.empty()) return;
    }
}
#endif

}  // namespace engine
