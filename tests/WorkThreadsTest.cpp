// Work off the frame: tasks in order on a thread of their own, lines appended by a writer thread, and the pieces
// of a web answer that libcurl hands over from its C frames. Whatever throws there fails alone, and says so.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/SerialWork.h"
#include "engine/io/Files.h"
#include "engine/io/LineAppender.h"
#include "engine/web/CurlSink.h"

namespace {

// Opened once; every thread waiting for it then goes on.
class Gate {
public:
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        wake_.notify_all();
    }
    void Await() {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool open_ = false;
};

std::filesystem::path TempFile(const std::string& name) {
    auto path =
        std::filesystem::temp_directory_path() / ("haymaw-work-" + name + "-" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(path);
    return path;
}

std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(SerialWorkTest, RunsEveryTaskInOrderAndTheLastBeforeItGoes) {
    std::vector<int> ran;  // only the worker writes it until Wait or the end
    {
        engine::SerialWork work;
        for (int i = 0; i < 50; ++i) work.Post([&ran, i] { ran.push_back(i); });
        work.Wait();
        ASSERT_EQ(ran.size(), 50u) << "Wait returns once every task posted so far has run";
        for (int i = 50; i < 80; ++i) work.Post([&ran, i] { ran.push_back(i); });
    }
    ASSERT_EQ(ran.size(), 80u) << "the work finishes what was posted before it goes";
    for (int i = 0; i < 80; ++i) EXPECT_EQ(ran[i], i);
}

TEST(SerialWorkTest, WaitDoesNotReturnWhileTheLastTaskStillRuns) {
    engine::SerialWork work;
    Gate started, finish;
    std::atomic<bool> done{false};
    work.Post([&] {
        started.Open();
        finish.Await();
        done = true;
    });
    started.Await();  // the task is out of the queue and running: only its own end may release Wait
    std::atomic<bool> waiting{false};
    std::thread opener([&] {
        while (!waiting) std::this_thread::yield();
        finish.Open();
    });
    waiting = true;
    work.Wait();
    const bool doneWhenWaitReturned = done;
    opener.join();
    EXPECT_TRUE(doneWhenWaitReturned);
}

TEST(SerialWorkTest, ATaskThatThrowsFailsAloneAndIsLogged) {
    engine::Log::SetEcho(false);
    engine::LogCapture log;
    std::atomic<int> after{0};
    {
        engine::SerialWork work;
        work.Post([] { throw std::runtime_error("the disk went away"); });
        work.Post([&] { ++after; });
        work.Wait();
        EXPECT_EQ(after, 1) << "the task after the one that threw still runs";
        work.Post([] { throw 7; });  // not even an exception type
        work.Post([&] { ++after; });
    }
    engine::Log::SetEcho(true);
    EXPECT_EQ(after, 2);
    EXPECT_TRUE(log.Contains("the disk went away", engine::LogLevel::Error));
    EXPECT_TRUE(log.Contains("unknown exception", engine::LogLevel::Error));
}

TEST(LineAppenderTest, WritesEveryLineInOrderBeforeItGoes) {
    const auto path = TempFile("lines");
    std::string expected;
    {
        engine::LineAppender out(path.string());
        for (int i = 0; i < 200; ++i) {
            out.Append("line " + std::to_string(i));
            expected += "line " + std::to_string(i) + "\n";
        }
    }
    EXPECT_EQ(Read(path), expected);
    {
        engine::LineAppender again(path.string());
        again.Append("one more");
    }
    EXPECT_EQ(Read(path), expected + "one more\n") << "appended to what was there";
    std::filesystem::remove(path);
}

TEST(LineAppenderTest, ALostWriteIsLoggedAndTheWriterGoesOn) {
    const auto path = TempFile("lost");
    engine::Log::SetEcho(false);
    engine::LogCapture log;
    {
        engine::Files::InjectFault(engine::Files::Fault::Append, path.string());
        engine::LineAppender out(path.string());
        out.Append("lost");
    }
    {
        engine::LineAppender out(path.string());
        out.Append("kept");
    }
    engine::Files::InjectFault(engine::Files::Fault::None);
    engine::Log::SetEcho(true);
    EXPECT_EQ(Read(path), "kept\n");
    EXPECT_FALSE(log.Lines().empty()) << "the lost line is told";
    std::filesystem::remove(path);
}

// A piece that cannot be kept ends that transfer with libcurl's write error and a logged line; the exception
// never passes through libcurl, and the next transfer goes on as usual.
TEST(CurlSinkTest, APieceThatThrowsEndsItsTransferWithAFailure) {
    const auto path = TempFile("answer");
    { std::ofstream(path) << "an answer of some bytes"; }
    engine::Log::SetEcho(false);
    engine::LogCapture log;
    auto transfer = [&](engine::CurlSink& sink) {
        CURL* curl = curl_easy_init();
        const std::string url = "file://" + path.string();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, engine::CurlWrite);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        CURLcode result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        return result;
    };
    engine::Bytes body;
    engine::CurlSink throwing;
    throwing.body = &body;
    throwing.cap = 1 << 20;
    throwing.keep = [](const char*, size_t) { throw std::runtime_error("no room for the answer"); };
    EXPECT_EQ(transfer(throwing), CURLE_WRITE_ERROR);
    EXPECT_FALSE(throwing.failure.empty());
    EXPECT_TRUE(log.Contains("no room for the answer", engine::LogLevel::Error));

    engine::CurlSink plain;
    plain.body = &body;
    plain.cap = 1 << 20;
    EXPECT_EQ(transfer(plain), CURLE_OK);
    EXPECT_EQ(std::string(body.begin(), body.end()), "an answer of some bytes");
    EXPECT_TRUE(plain.failure.empty());
    engine::Log::SetEcho(true);
    std::filesystem::remove(path);
}
