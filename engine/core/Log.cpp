#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace engine {

struct LogCapture::Impl {
    std::vector<LogLine> lines;
};

namespace {
std::mutex gMutex;
std::vector<LogCapture*> gCaptures;
bool gEcho = true;
}  // namespace

void DeliverLogLine(LogLevel level, std::string_view text) {
    std::lock_guard lock(gMutex);
    if (gEcho) {
        std::fprintf(stderr, "%s %.*s\n", level == LogLevel::Error ? "[error]" : "[info]",
                     static_cast<int>(text.size()), text.data());
    }
    for (LogCapture* c : gCaptures) c->impl_->lines.push_back({level, std::string(text)});
}

namespace Log {
void Info(std::string_view text) { DeliverLogLine(LogLevel::Info, text); }
void Error(std::string_view text) { DeliverLogLine(LogLevel::Error, text); }
void Error(std::string_view text, std::string_view context) {
    DeliverLogLine(LogLevel::Error, std::string(text) + " (" + std::string(context) + ")");
}
void SetEcho(bool echo) {
    std::lock_guard lock(gMutex);
    gEcho = echo;
}
}  // namespace Log

LogCapture::LogCapture() : impl_(new Impl) {
    std::lock_guard lock(gMutex);
    gCaptures.push_back(this);
}

LogCapture::~LogCapture() {
    {
        std::lock_guard lock(gMutex);
        gCaptures.erase(std::remove(gCaptures.begin(), gCaptures.end(), this), gCaptures.end());
    }
    delete impl_;
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard lock(gMutex);
    return impl_->lines;
}

int LogCapture::Count(std::string_view fragment, LogLevel level) const {
    std::lock_guard lock(gMutex);
    return static_cast<int>(std::count_if(impl_->lines.begin(), impl_->lines.end(), [&](const LogLine& l) {
        return l.level == level && l.text.find(fragment) != std::string::npos;
    }));
}

bool LogCapture::Contains(std::string_view fragment, LogLevel level) const { return Count(fragment, level) > 0; }

void LogCapture::Clear() {
    std::lock_guard lock(gMutex);
    impl_->lines.clear();
}

}  // namespace engine
