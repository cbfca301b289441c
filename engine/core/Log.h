#pragma once
// The engine's log: information and error lines to stderr. Tests capture the lines and read them back.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

namespace Log {
void Info(std::string_view text);
void Error(std::string_view text);
// An error that names the object it concerns, as "text (context)".
void Error(std::string_view text, std::string_view context);
// Sends every line to stderr as well as to any capture (on by default).
void SetEcho(bool echo);
}  // namespace Log

// Collects every log line written while it lives. Safe to use while worker threads log.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    bool Contains(std::string_view fragment, LogLevel level) const;
    int Count(std::string_view fragment, LogLevel level) const;
    void Clear();

private:
    friend void DeliverLogLine(LogLevel, std::string_view);
    struct Impl;
    Impl* impl_;
};

}  // namespace engine
