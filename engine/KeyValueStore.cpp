/*
 * Holds integers in a map and keeps them as a text file: a header line, then one key=value line
 * per entry. Reload accepts the whole file or nothing, SetInt keeps out keys that would not
 * survive the format, and changes reach the disk only through Save.
 */
#include "engine/KeyValueStore.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "engine/Files.h"
#include "engine/Log.h"

namespace engine {

namespace {
constexpr const char* kHeader = "# haymaw store 1";

bool ValidKey(const std::string& key) {
    return !key.empty() && key.find_first_of("=\n\r") == std::string::npos;
}

// The whole text must be a number that fits an int: "12x" stops at the x and 3000000000 is out of
// range, so both fail. Empty text needs its own check, because strtoll would stop at the
// terminator and look successful.
bool ParseInt(const std::string& text, int& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}
}  // namespace

KeyValueStore::KeyValueStore(std::string path) : path_(std::move(path)) { Reload(); }

void KeyValueStore::Reload() {
    values_.clear();
    // No file yet is the normal first run: an empty store and no error.
    if (path_.empty() || !Files::Exists(path_)) return;
    auto text = Files::ReadAllText(path_);
    std::string fault;
    // Filled separately and moved into values_ only at the end, so a fault halfway leaves the
    // store empty rather than partly loaded.
    std::map<std::string, int> parsed;
    if (!text) {
        fault = "it cannot be read";
    } else {
        std::istringstream in(*text);
        std::string line;
        int number = 0;
        bool header = false;
        while (fault.empty() && std::getline(in, line)) {
            ++number;
            if (number == 1) {
                header = line == kHeader;
                if (!header) fault = "it does not start with \"" + std::string(kHeader) + "\"";
                continue;
            }
            if (line.empty()) continue;
            auto eq = line.find('=');
            int value = 0;
            if (eq == std::string::npos || eq == 0 || !ParseInt(line.substr(eq + 1), value)) {
                fault = "line " + std::to_string(number) + " is not key=integer";
                break;
            }
            // If a key appears twice, the later line wins.
            parsed[line.substr(0, eq)] = value;
        }
        // A file of zero bytes never enters the loop, so only the header flag reveals it.
        if (fault.empty() && !header) fault = "it is empty";
    }
    if (!fault.empty()) {
        // Keep the damaged file for a look later; the next save writes a good one.
        std::string aside = path_ + ".damaged";
        Files::Copy(path_, aside, true);
        Log::Error("The store " + path_ + " is damaged (" + fault + "); starting with an empty store, the old file is kept as " +
                   aside);
        return;
    }
    values_ = std::move(parsed);
}

bool KeyValueStore::HasKey(const std::string& key) const { return values_.count(key) > 0; }

int KeyValueStore::GetInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

void KeyValueStore::SetInt(const std::string& key, int value) {
    // One bad key would spoil the whole file: "a=b" set to 3 is saved as "a=b=3", which Reload
    // splits at the first '=' and rejects, since "b=3" is no integer.
    if (!ValidKey(key)) {
        Log::Error("A store key must be a non-empty line without '=': \"" + key + "\"");
        return;
    }
    values_[key] = value;
}

void KeyValueStore::DeleteKey(const std::string& key) { values_.erase(key); }

bool KeyValueStore::Save() {
    if (path_.empty()) return true;
    std::string text = std::string(kHeader) + "\n";
    for (auto& [k, v] : values_) text += k + "=" + std::to_string(v) + "\n";
    return Files::WriteAtomically(path_, text);
}

}  // namespace engine
