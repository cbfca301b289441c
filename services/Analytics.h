#pragma once
// What the game relies on from the analytics service.
#include <map>
#include <string>

namespace services {

class AnalyticsSdk {
public:
    virtual ~AnalyticsSdk() = default;
    virtual void Init(const std::string& apiKey) = 0;
    virtual void StartSession() = 0;
    virtual void LogEvent(const std::string& name) = 0;
    virtual void LogEvent(const std::string& name, const std::map<std::string, std::string>& parameters,
                          bool timed) = 0;
};

}  // namespace services
