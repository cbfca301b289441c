/*
 * Each record is built as one complete string and handed over in a single Append. Names, keys and
 * values pass through Quote, which escapes line breaks, so no text can split a record over two
 * lines. Init only remembers whether a key was given, so it has to run before StartSession for the
 * session line to say true.
 */
#include "services/JsonLinesAnalytics.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "engine/io/LineAppender.h"

namespace services {

namespace {
std::string Timestamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buf[96];
    // What is left after the whole seconds: 1500042 ms gives 42, printed as 042.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms));
    return buf;
}
}  // namespace

JsonLinesAnalytics::JsonLinesAnalytics(std::string file)
    : file_(std::make_unique<engine::LineAppender>(std::move(file))) {}

// Defined here because deleting the appender needs its full type, and the header only declares it.
JsonLinesAnalytics::~JsonLinesAnalytics() = default;

std::string JsonLinesAnalytics::Quote(const std::string& text) {
    std::string out = "\"";
    // Read as unsigned, so the bytes of UTF-8 text from 0x80 up are not negative and do not fall
    // into the control character branch below.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

void JsonLinesAnalytics::Init(const std::string& apiKey) {
    // The key identifies the game to a real service; it is never written down.
    apiKeySet_ = !apiKey.empty();
}

void JsonLinesAnalytics::StartSession() {
    file_->Append("{\"time\":" + Quote(Timestamp()) +
                  ",\"session\":\"started\",\"apiKey\":" + (apiKeySet_ ? "true" : "false") + "}");
}

void JsonLinesAnalytics::LogEvent(const std::string& name, const std::map<std::string, std::string>& parameters,
                                  bool timed) {
    std::string line = "{\"time\":" + Quote(Timestamp()) + ",\"event\":" + Quote(name);
    if (!parameters.empty()) {
        line += ",\"parameters\":{";
        bool first = true;
        for (auto& [k, v] : parameters) {
            line += (first ? "" : ",") + Quote(k) + ":" + Quote(v);
            first = false;
        }
        line += "}";
    }
    // The field is written only when true; a line without it means an untimed event.
    if (timed) line += ",\"timed\":true";
    file_->Append(line + "}");
}

}  // namespace services
