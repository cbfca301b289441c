/*
 * Passes each log line to stderr, to an optional file and to every living capture. The logging
 * calls all end in DeliverLogLine, which holds one mutex throughout, so lines from different
 * threads do not interleave and each capture receives them in the same order. That mutex also
 * guards the switches, the file handle, the list of captures and their contents.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace engine {

struct LogCapture::Impl {
    std::vector<LogLine> lines;
};

namespace {
// Not recursive: code that holds it must not log or call another function here that locks it.
std::mutex gMutex;
std::vector<LogCapture*> gCaptures;
bool gEcho = true;
bool gVerbose = true;
FILE* gFile = nullptr;
}  // namespace

void DeliverLogLine(LogLevel level, std::string_view text, bool notice) {
    std::lock_guard lock(gMutex);
    const char* tag = level == LogLevel::Error ? "[error] " : notice ? "" : "[info] ";
    // Turning verbose off drops only plain information lines, while turning echo off silences
    // stderr entirely. The file and the captures below heed neither switch.
    if (gEcho && (level == LogLevel::Error || notice || gVerbose))
        std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(text.size()), text.data());
    if (gFile) {
        std::fprintf(gFile, "%s%.*s\n", notice ? "[notice] " : tag, static_cast<int>(text.size()), text.data());
        // Flushed line by line, so what was logged last is not left in the stdio buffer if the
        // process ends abruptly.
        std::fflush(gFile);
    }
    for (LogCapture* c : gCaptures) c->impl_->lines.push_back({level, std::string(text)});
}

namespace Log {
void Info(std::string_view text) { DeliverLogLine(LogLevel::Info, text, false); }
void Notice(std::string_view text) { DeliverLogLine(LogLevel::Info, text, true); }
void Error(std::string_view text) { DeliverLogLine(LogLevel::Error, text, false); }
void Error(std::string_view text, std::string_view context) {
    DeliverLogLine(LogLevel::Error, std::string(text) + " (" + std::string(context) + ")", false);
}
void SetEcho(bool echo) {
    std::lock_guard lock(gMutex);
    gEcho = echo;
}
void SetVerbose(bool verbose) {
    std::lock_guard lock(gMutex);
    gVerbose = verbose;
}
bool Verbose() {
    std::lock_guard lock(gMutex);
    return gVerbose;
}
bool SetFile(const std::string& path) {
    std::lock_guard lock(gMutex);
    // The old file is closed before the new one is tried, so a failed open leaves no file in use.
    if (gFile) std::fclose(gFile);
    gFile = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
    return path.empty() || gFile;
}
}  // namespace Log

LogCapture::LogCapture() : impl_(new Impl) {
    std::lock_guard lock(gMutex);
    // Registered only once impl_ exists, since another thread may deliver a line as soon as the
    // lock is released.
    gCaptures.push_back(this);
}

LogCapture::~LogCapture() {
    {
        // Leaves the list under the lock before impl_ is deleted, so no delivery can reach freed
        // lines.
        std::lock_guard lock(gMutex);
        gCaptures.erase(std::remove(gCaptures.begin(), gCaptures.end(), this), gCaptures.end());
    }
    delete impl_;
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard lock(gMutex);
    // The copy is made while the lock is held, so later lines cannot disturb what the caller
    // reads.
    return impl_->lines;
}

int LogCapture::Count(std::string_view fragment, LogLevel level) const {
    std::lock_guard lock(gMutex);
    return static_cast<int>(std::count_if(impl_->lines.begin(), impl_->lines.end(), [&](const LogLine& l) {
        // Counts matching lines, not occurrences, and the level must be the same. An empty
        // fragment matches every line of that level.
        return l.level == level && l.text.find(fragment) != std::string::npos;
    }));
}

bool LogCapture::Contains(std::string_view fragment, LogLevel level) const { return Count(fragment, level) > 0; }

void LogCapture::Clear() {
    std::lock_guard lock(gMutex);
    impl_->lines.clear();
}

}  // namespace engine
