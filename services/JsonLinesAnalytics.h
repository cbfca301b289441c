#pragma once
// The analytics this build really uses: every event, its parameters and the time it was logged, one JSON object
// a line, appended to a file in the data folder without making a frame wait for the disk.
#include <map>
#include <string>

#include "engine/io/LineAppender.h"
#include "services/Analytics.h"

namespace services {

class JsonLinesAnalytics : public AnalyticsSdk {
public:
    explicit JsonLinesAnalytics(std::string file) : file_(std::move(file)) {}

    void Init(const std::string& apiKey) override;
    void StartSession() override;
    void LogEvent(const std::string& name) override { LogEvent(name, {}, false); }
    void LogEvent(const std::string& name, const std::map<std::string, std::string>& parameters, bool timed) override;

    // Text as a JSON string, quotes included.
    static std::string Quote(const std::string& text);

private:
    engine::LineAppender file_;  // writes what is still queued when it goes
    bool apiKeySet_ = false;
};

}  // namespace services
