#pragma once
// The analytics this build really uses: every event, its parameters and the time it was logged, one JSON object
// a line, appended to a file in the data folder without making a frame wait for the disk.
#include <map>
#include <memory>
#include <string>

#include "services/Analytics.h"

namespace engine {
class LineAppender;
}

namespace services {

class JsonLinesAnalytics : public AnalyticsSdk {
public:
    explicit JsonLinesAnalytics(std::string file);
    ~JsonLinesAnalytics() override;
    JsonLinesAnalytics(const JsonLinesAnalytics&) = delete;
    JsonLinesAnalytics& operator=(const JsonLinesAnalytics&) = delete;

    void Init(const std::string& apiKey) override;
    void StartSession() override;
    void LogEvent(const std::string& name) override { LogEvent(name, {}, false); }
    void LogEvent(const std::string& name, const std::map<std::string, std::string>& parameters, bool timed) override;

    // Text as a JSON string, quotes included.
    static std::string Quote(const std::string& text);

private:
    // Writes what is still queued when it goes. Held apart so that its writer thread stays out of this header,
    // which the game includes.
    std::unique_ptr<engine::LineAppender> file_;
    bool apiKeySet_ = false;
};

}  // namespace services
