#pragma once
// The analytics this build really uses: every event, its parameters and the time it was logged, one JSON object
// a line, appended to a file in the data folder. Writing happens on a thread of its own, so no frame waits for
// the disk.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "services/Analytics.h"

namespace services {

class JsonLinesAnalytics : public AnalyticsSdk {
public:
    explicit JsonLinesAnalytics(std::string file);
    ~JsonLinesAnalytics() override;  // writes what is still queued

    void Init(const std::string& apiKey) override;
    void StartSession() override;
    void LogEvent(const std::string& name) override { LogEvent(name, {}, false); }
    void LogEvent(const std::string& name, const std::map<std::string, std::string>& parameters, bool timed) override;

    // Text as a JSON string, quotes included.
    static std::string Quote(const std::string& text);

private:
    void Queue(std::string line);
    void Run();

    std::string file_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> lines_;
    bool stopping_ = false;
    bool apiKeySet_ = false;
    std::thread writer_;
};

}  // namespace services
