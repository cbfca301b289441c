#pragma once
// Appends lines to a file without making a frame wait for the disk: on the desktop a writer thread of its own
// takes them; in a page, which has no threads, they go at once into the page's files, which live in memory.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace engine {

class LineAppender {
public:
    explicit LineAppender(std::string file);
    ~LineAppender();  // writes what is still queued
    LineAppender(const LineAppender&) = delete;
    LineAppender& operator=(const LineAppender&) = delete;

    // `line` without its line end.
    void Append(std::string line);

private:
    std::string file_;
#ifndef __EMSCRIPTEN__
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> lines_;
    bool stopping_ = false;
    std::thread writer_;
#endif
};

}  // namespace engine
