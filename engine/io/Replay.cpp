#include "engine/io/Replay.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "engine/core/Convert.h"

namespace engine {

namespace {

const char* const kKeyNames[] = {"escape", "back", "space", "enter", "other"};

std::string Number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));  // enough digits to read back the same float
    return buf;
}

bool ToFloat(const std::string& s, float& out) {
    errno = 0;
    char* end = nullptr;
    out = std::strtof(s.c_str(), &end);
    return !s.empty() && errno == 0 && *end == '\0' && std::isfinite(out);
}

bool ToWhole(const std::string& s, uint64_t max, uint64_t& out) {
    if (s.empty() || s.size() > 20 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
    if (errno != 0 || v > max) return false;
    out = v;
    return true;
}

bool ToInt(const std::string& s, int& out) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (s.empty() || errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

// One event, or why it is not one.
std::string ParseEvent(const std::string& text, InputEvent& e) {
    std::vector<std::string> w = SplitWords(text);
    if (w.empty()) return "an empty event";
    std::string shown = w[0];
    for (size_t i = 1; i < w.size(); ++i) shown += " " + w[i];
    const std::string& k = w[0];
    if (k == "d" || k == "m" || k == "u" || k == "s") {
        e.kind = k == "d"   ? InputEvent::Kind::Down
                 : k == "m" ? InputEvent::Kind::Move
                 : k == "u" ? InputEvent::Kind::Up
                            : InputEvent::Kind::Size;
        if (w.size() != 3 || !ToFloat(w[1], e.at.x) || !ToFloat(w[2], e.at.y))
            return "\"" + shown + "\" needs two numbers after " + k;
        if (k == "s" && (e.at.x < 1 || e.at.y < 1)) return "\"" + shown + "\" is no screen size";
        return {};
    }
    if (k == "k" && w.size() == 2) {
        for (int i = 0; i < 5; ++i)
            if (w[1] == kKeyNames[i]) {
                e.kind = InputEvent::Kind::KeyDown;
                e.key = static_cast<Key>(i);
                return {};
            }
        return "\"" + w[1] + "\" is not a key (escape, back, space, enter, other)";
    }
    if (k == "a" && w.size() == 1) {
        e.kind = InputEvent::Kind::Away;
        return {};
    }
    return "\"" + shown + "\" is not an event (d X Y, m X Y, u X Y, k KEY, a, s W H)";
}

}  // namespace

std::string FormatReplayHeader(const Replay& r, const std::string& appName) {
    std::string s = ReplayFirstLine(appName) + "\nversion " + r.version + "\nconfig " + r.config + "\nseed " +
                    std::to_string(r.seed) + "\nscreen " + Number(r.screen.x) + " " + Number(r.screen.y) + "\n";
    for (const auto& [key, value] : r.store) s += "store " + key + " " + std::to_string(value) + "\n";
    return s + "steps\n";
}

std::string FormatReplayEvents(const std::vector<InputEvent>& events) {
    std::string s;
    for (const InputEvent& e : events) {
        if (!s.empty()) s += ", ";
        switch (e.kind) {
            case InputEvent::Kind::Down: s += "d " + Number(e.at.x) + " " + Number(e.at.y); break;
            case InputEvent::Kind::Move: s += "m " + Number(e.at.x) + " " + Number(e.at.y); break;
            case InputEvent::Kind::Up: s += "u " + Number(e.at.x) + " " + Number(e.at.y); break;
            case InputEvent::Kind::Size: s += "s " + Number(e.at.x) + " " + Number(e.at.y); break;
            case InputEvent::Kind::KeyDown: s += std::string("k ") + kKeyNames[static_cast<int>(e.key)]; break;
            case InputEvent::Kind::Away: s += "a"; break;
        }
    }
    return s;
}

std::optional<Replay> ParseReplay(const std::string& text, const std::string& fileName, const std::string& appName,
                                  std::string& error) {
    const std::string firstLine = ReplayFirstLine(appName);
    Replay r;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool inSteps = false, sawSeed = false, sawScreen = false;
    auto fail = [&](const std::string& what) {
        error = fileName + ":" + std::to_string(number) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1) {
            if (line != firstLine) return fail("not a replay (it does not begin with \"" + firstLine + "\")");
            continue;
        }
        std::vector<std::string> w = SplitWords(line);
        if (w.empty()) continue;
        if (!inSteps) {
            const std::string& name = w[0];
            if (name == "steps" && w.size() == 1) {
                if (r.version.empty() || r.config.empty() || !sawSeed || !sawScreen)
                    return fail("the header lacks its version, config, seed or screen line");
                inSteps = true;
            } else if ((name == "version" || name == "config") && w.size() == 2) {
                (name == "version" ? r.version : r.config) = w[1];
            } else if (name == "seed" && w.size() == 2) {
                if (!ToWhole(w[1], UINT64_MAX, r.seed)) return fail("\"" + w[1] + "\" is not a seed");
                sawSeed = true;
            } else if (name == "screen" && w.size() == 3) {
                if (!ToFloat(w[1], r.screen.x) || !ToFloat(w[2], r.screen.y) || r.screen.x < 1 || r.screen.y < 1)
                    return fail("\"" + line + "\" is no screen size");
                sawScreen = true;
            } else if (name == "store" && w.size() == 3) {
                int v = 0;
                if (!ToInt(w[2], v)) return fail("\"" + w[2] + "\" is not a stored number");
                r.store[w[1]] = v;
            } else {
                return fail("\"" + line + "\" is not a header line (version, config, seed, screen, store, steps)");
            }
            continue;
        }
        if (w[0] == "mark") {
            r.marks.emplace_back(r.steps, line.substr(line.find("mark") + 5));
            continue;
        }
        if (w[0] == "w") {
            uint64_t n = 0;
            if (w.size() != 2 || !ToWhole(w[1], uint64_t{1} << 40, n) || n == 0)
                return fail("\"" + line + "\" needs a number of steps from 1 after w");
            r.steps += n;
            continue;
        }
        std::vector<InputEvent> events;
        size_t start = 0;
        while (true) {
            size_t comma = line.find(',', start);
            InputEvent e;
            std::string why =
                ParseEvent(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start), e);
            if (!why.empty()) return fail(why);
            events.push_back(e);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        r.input[++r.steps] = std::move(events);
    }
    if (number == 0) {
        number = 1;
        return fail("the file is empty");
    }
    if (!inSteps) return fail("the file ends before its steps begin");
    return r;
}

void ReplayWriter::Step(const std::vector<InputEvent>& events) {
    if (events.empty()) {
        ++idle_;
        return;
    }
    FlushIdle();
    text_ += FormatReplayEvents(events) + "\n";
}

void ReplayWriter::Mark(const std::string& text) {
    FlushIdle();
    text_ += "mark " + text + "\n";
}

std::string ReplayWriter::Take(bool whole) {
    if (whole) FlushIdle();
    std::string text = std::move(text_);
    text_.clear();
    return text;
}

void ReplayWriter::FlushIdle() {
    if (idle_ > 0) text_ += "w " + std::to_string(idle_) + "\n";
    idle_ = 0;
}

}  // namespace engine
