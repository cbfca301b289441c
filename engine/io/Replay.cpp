/*
 * Turns a recorded run into text and reads such text back. The header is written in one go; the
 * body grows in ReplayWriter, which folds steps without input into "w N" lines. ParseReplay goes
 * line by line, through the header up to "steps" and then through the body, where a running step
 * count gives each input and mark its place. The small parsers below return the reason for a
 * refusal, empty on success, and ParseReplay puts the file and line number in front of it.
 */
#include "engine/io/Replay.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/Convert.h"

namespace engine {

namespace {

// The index of a name is its Key value: writing indexes by the key and ParseEvent casts the index
// back. The order must therefore follow the Key enum, and the 5 in ParseEvent the length of this
// list.
const char* const kKeyNames[] = {"escape", "back", "space", "enter", "other"};

std::string Number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));  // enough digits to read back the same float
    return buf;
}

// A number within [lo, hi]: no float that the game would turn into an integer out of range.
bool ToFloat(const std::string& s, float& out, float lo = -kMaxReplayScreen * 4, float hi = kMaxReplayScreen * 4) {
    // errno is cleared first because strtof sets it on failure but does not reset it on success.
    // The end check refuses trailing text such as "12x", and isfinite refuses "inf" and "nan",
    // which strtof accepts.
    errno = 0;
    char* end = nullptr;
    out = std::strtof(s.c_str(), &end);
    return !s.empty() && errno == 0 && end == s.c_str() + s.size() && std::isfinite(out) && out >= lo && out <= hi;
}

bool ToSide(const std::string& s, float& out) { return ToFloat(s, out, 1, kMaxReplayScreen); }

bool ToWhole(const std::string& s, uint64_t max, uint64_t& out) {
    // Only digits pass, since strtoull would also take spaces and a sign and turn "-1" into a huge
    // number. UINT64_MAX has 20 digits; a larger number of 20 digits is caught by errno.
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
    // Nothing is stored unless the whole word is a number that fits 32 bits, so a refused word
    // leaves the caller's value as it was.
    if (s.empty() || errno != 0 || end != s.c_str() + s.size() || v < INT32_MIN || v > INT32_MAX) return false;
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
        // The first pass has infinite bounds and asks only whether these are finite numbers; the
        // passes below apply the limits, so that each fault gets its own message. "d 70000 5"
        // passes here and fails below, as 70000 is beyond 4 * 16384 = 65536.
        if (w.size() != 3 || !ToFloat(w[1], e.at.x, -HUGE_VALF, HUGE_VALF) ||
            !ToFloat(w[2], e.at.y, -HUGE_VALF, HUGE_VALF))
            return "\"" + shown + "\" needs two numbers after " + k;
        if (k == "s" && (!ToSide(w[1], e.at.x) || !ToSide(w[2], e.at.y)))
            return "\"" + shown + "\" is no screen size (each side from 1 to " + Number(kMaxReplayScreen) + ")";
        if (k != "s" && (!ToFloat(w[1], e.at.x) || !ToFloat(w[2], e.at.y)))
            return "\"" + shown + "\" is too far off the screen";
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
    // A "k" without exactly one word after it and an "a" with anything after it end up here too.
    return "\"" + shown + "\" is not an event (d X Y, m X Y, u X Y, k KEY, a, s W H)";
}

// A mark's note, "round N" or "end N SCORE over|restart|quit" (the check compares them), or why it is not one.
std::string ParseMark(const std::vector<std::string>& w, std::string& note) {
    // The numbers are parsed only to check them; the note keeps the words themselves. "mark end 1
    // 120 over" becomes "end 1 120 over", with single spaces however the line was spaced.
    uint64_t n = 0;
    int score = 0;
    const bool round = w.size() == 3 && w[1] == "round" && ToWhole(w[2], INT32_MAX, n);
    const bool end = w.size() == 5 && w[1] == "end" && ToWhole(w[2], INT32_MAX, n) && ToInt(w[3], score) &&
                     (w[4] == "over" || w[4] == "restart" || w[4] == "quit");
    if (!round && !end) {
        std::string shown = w[0];
        for (size_t i = 1; i < w.size(); ++i) shown += " " + w[i];
        return "\"" + shown + "\" is not a mark (mark round N, mark end N SCORE over|restart|quit)";
    }
    note = w[1];
    for (size_t i = 2; i < w.size(); ++i) note += " " + w[i];
    return {};
}

}  // namespace

// The version and the config must each be one word that is not empty, or ParseReplay refuses the
// header written here.
std::string FormatReplayHeader(const Replay& r, const std::string& appName) {
    std::string s = ReplayFirstLine(appName) + "\nversion " + r.version + "\nconfig " + r.config + "\nseed " +
                    std::to_string(r.seed) + "\nscreen " + Number(r.screen.x) + " " + Number(r.screen.y) + "\n";
    for (const auto& [key, value] : r.store) s += "store " + key + " " + std::to_string(value) + "\n";
    return s + "steps\n";
}

// An empty list gives an empty text, which ParseReplay would skip as a blank line without counting
// a step. Steps without input must go through ReplayWriter's "w N" instead.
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
    std::string line;
    int number = 0;
    bool inSteps = false, sawSeed = false, sawScreen = false;
    auto fail = [&](const std::string& what) {
        error = fileName + ":" + std::to_string(number) + ": " + what;
        return std::nullopt;
    };
    // Compares with what is left rather than adding first: r.steps never passes the limit, so the
    // subtraction cannot wrap, while the sum could for a huge "w". With 5183990 of the 5184000
    // steps used, "w 10" fits and "w 11" does not.
    auto addSteps = [&](uint64_t n) {
        if (n > kMaxReplaySteps - r.steps) return false;
        r.steps += n;
        return true;
    };
    const std::string tooLong =
        "the replay runs for more than " + std::to_string(kMaxReplaySteps) + " steps (a day of game time)";
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        const bool whole = eol != std::string::npos;
        line = text.substr(at, whole ? eol - at : std::string::npos);
        at = whole ? eol + 1 : text.size();
        ++number;
        // A game killed in the middle of a write leaves half a line: what came before it still plays.
        if (!whole && inSteps) {
            // Even a line that looks complete is dropped here, since "w 12" may be the start of "w
            // 120". In the header an unfinished last line is still parsed, so a closing "steps"
            // needs no line end.
            r.cutLine = number;
            break;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1) {
            if (line != firstLine) return fail("not a replay (it does not begin with \"" + firstLine + "\")");
            continue;
        }
        std::vector<std::string> w = SplitWords(line);
        if (w.empty()) continue;
        if (!inSteps) {
            const std::string& name = w[0];
            const std::string twice = "a second " + name + " line";
            if (name == "steps" && w.size() == 1) {
                // An empty version or config means that its line has not been seen. The seed and
                // the screen need flags, because 0 is a valid seed. Between the first line and
                // "steps" the header lines may come in any order.
                if (r.version.empty() || r.config.empty() || !sawSeed || !sawScreen)
                    return fail("the header lacks its version, config, seed or screen line");
                inSteps = true;
            } else if ((name == "version" || name == "config") && w.size() == 2) {
                std::string& field = name == "version" ? r.version : r.config;
                if (!field.empty()) return fail(twice);
                field = w[1];
            } else if (name == "seed" && w.size() == 2) {
                if (sawSeed) return fail(twice);
                if (!ToWhole(w[1], UINT64_MAX, r.seed)) return fail("\"" + w[1] + "\" is not a seed");
                sawSeed = true;
            } else if (name == "screen" && w.size() == 3) {
                if (sawScreen) return fail(twice);
                if (!ToSide(w[1], r.screen.x) || !ToSide(w[2], r.screen.y))
                    return fail("\"" + line + "\" is no screen size (each side from 1 to " + Number(kMaxReplayScreen) +
                                ")");
                sawScreen = true;
            } else if (name == "store" && w.size() == 3) {
                int v = 0;
                // The game's own keys are plain names; anything else would not survive a round trip through the store.
                if (w[1].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-") !=
                    std::string::npos)
                    return fail("\"" + w[1] + "\" is not a store key (letters, digits, _ . -)");
                if (!ToInt(w[2], v)) return fail("\"" + w[2] + "\" is not a stored number");
                if (!r.store.emplace(w[1], v).second) return fail("a second store line for " + w[1]);
            } else {
                return fail("\"" + line + "\" is not a header line (version, config, seed, screen, store, steps)");
            }
            continue;
        }
        if (w[0] == "mark") {
            std::string note;
            std::string why = ParseMark(w, note);
            if (!why.empty()) return fail(why);
            // A mark takes no step itself: it is tied to the number of steps counted before it.
            r.marks.emplace_back(r.steps, note);
            continue;
        }
        if (w[0] == "w") {
            uint64_t n = 0;
            if (w.size() != 2 || !ToWhole(w[1], UINT64_MAX, n) || n == 0)
                return fail("\"" + line + "\" needs a number of steps from 1 after w");
            if (!addSteps(n)) return fail(tooLong);
            continue;
        }
        // All events on one line belong to one step. A comma with nothing after it leaves an empty
        // event, which ParseEvent refuses.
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
        // Counted before it is stored, so that the first step has the number 1: after "w 120", the
        // next event line is step 121.
        if (!addSteps(1)) return fail(tooLong);
        r.input[r.steps] = std::move(events);
    }
    if (number == 0) {
        number = 1;
        return fail("the file is empty");
    }
    if (!inSteps) return fail("the file ends before its steps begin");
    return r;
}

// Steps without input are only counted. 120 of them and then a press give "w 120" and "d 270 480"
// on two lines.
void ReplayWriter::Step(const std::vector<InputEvent>& events) {
    if (events.empty()) {
        ++idle_;
        return;
    }
    FlushIdle();
    text_ += FormatReplayEvents(events) + "\n";
}

void ReplayWriter::Mark(const std::string& text) {
    // The waiting steps must be written first, or the mark would be read back as made before them.
    FlushIdle();
    text_ += "mark " + text + "\n";
}

std::string ReplayWriter::Take() {
    // A run of idle steps may be split between two calls: "w 50" and a later "w 70" are read back
    // as the same 120 steps.
    FlushIdle();
    std::string text = std::move(text_);
    // A string that was moved from has no guaranteed content, so it is emptied before more is
    // added.
    text_.clear();
    return text;
}

void ReplayWriter::FlushIdle() {
    // Nothing is written for a count of 0, as ParseReplay refuses "w 0".
    if (idle_ > 0) text_ += "w " + std::to_string(idle_) + "\n";
    idle_ = 0;
}

}  // namespace engine
