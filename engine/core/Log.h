#pragma once
// The engine's log: information and error lines to stderr. Tests capture the lines and read them back.
// Information lines are the developer's; a notice is an information line that the player is shown too (the one
// line that says the game plays without sound, say), even when information lines are not.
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
// Captured as an information line.
void Notice(std::string_view text);
void Error(std::string_view text);
// An error that names the object it concerns, as "text (context)".
void Error(std::string_view text, std::string_view context);
// Sends every line to stderr as well as to any capture (on by default).
void SetEcho(bool echo);
// Whether information lines go to stderr too (on by default); notices and errors always do.
void SetVerbose(bool verbose);
bool Verbose();
// Also writes every line, information lines included, to this file (appended); false when it cannot be opened.
// An empty path stops that.
bool SetFile(const std::string& path);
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
    friend void DeliverLogLine(LogLevel, std::string_view, bool);
    struct Impl;
    Impl* impl_;
};

}  // namespace engine
