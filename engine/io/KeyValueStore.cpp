#include "engine/io/KeyValueStore.h"

#include <climits>
#include <string_view>

#include "engine/core/Convert.h"
#include "engine/core/Log.h"
#include "engine/io/Files.h"

namespace engine {

namespace {
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Spaces around a key would be lost on reading, so such a key is refused.
bool ValidKey(const std::string& key) {
    return !key.empty() && key.find_first_of("=\n\r") == std::string::npos && Trim(key) == key;
}

// The first free name beside the store for a copy of a damaged file (an older copy is never overwritten), or
// the empty text when there is none left.
std::string AsideName(const std::string& path) {
    std::string aside = path + ".damaged";
    for (int n = 2; Files::Exists(aside); ++n) {
        if (n > 999) return {};
        aside = path + ".damaged." + std::to_string(n);
    }
    return aside;
}
}  // namespace

bool KeyValueStore::Parse(const std::string& input, const std::string& header, std::map<std::string, int>& values,
                          std::string& fault) {
    std::string_view text(input);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::map<std::string, int> parsed;
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line = Trim(std::string(text.substr(start, end - start)));
        start = end + 1;
        if (++number == 1) {
            if (line != header) {
                fault = "it does not start with \"" + header + "\"";
                return false;
            }
            continue;
        }
        if (line.empty()) continue;
        auto eq = line.find('=');
        std::string key = eq == std::string::npos ? std::string() : Trim(line.substr(0, eq));
        std::string why;
        auto value = key.empty() ? std::nullopt : ParseInteger(Trim(line.substr(eq + 1)), INT_MIN, INT_MAX, &why);
        if (!value) {
            fault = "line " + std::to_string(number) + " is not key=integer" + (why.empty() ? "" : ": " + why);
            return false;
        }
        parsed[key] = static_cast<int>(*value);
    }
    if (number == 0) {
        fault = "it is empty";
        return false;
    }
    values = std::move(parsed);
    return true;
}

KeyValueStore::KeyValueStore(std::string path, std::string header)
    : path_(std::move(path)), header_(std::move(header)) {
    Reload();
}

void KeyValueStore::Reload() {
    values_.clear();
    keepFile_ = false;
    if (path_.empty() || !Files::Exists(path_)) return;
    auto text = Files::ReadAllText(path_);
    if (!text) {
        keepFile_ = true;
        Log::Error("The store " + path_ +
                   " cannot be read; starting with an empty store, and the file is left as it "
                   "is: nothing is saved over it in this run");
        return;
    }
    std::string fault;
    if (Parse(*text, header_, values_, fault)) return;
    // Keep the damaged file for a look later; the next save writes a good one, but only once the copy is safe.
    std::string aside = AsideName(path_);
    if (!aside.empty() && Files::WriteAtomically(aside, *text)) {
        Log::Error("The store " + path_ + " is damaged (" + fault +
                   "); starting with an empty store, the old file is kept as " + aside);
    } else {
        keepFile_ = true;
        Log::Error("The store " + path_ + " is damaged (" + fault +
                   ") and no copy of it could be made; starting "
                   "with an empty store, and the file is left as it is: nothing is saved over it in this run");
    }
}

bool KeyValueStore::HasKey(const std::string& key) const { return values_.count(key) > 0; }

int KeyValueStore::GetInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

void KeyValueStore::SetInt(const std::string& key, int value) {
    if (!ValidKey(key)) {
        Log::Error("A store key must be a non-empty line without '=': \"" + key + "\"");
        return;
    }
    values_[key] = value;
}

void KeyValueStore::DeleteKey(const std::string& key) { values_.erase(key); }

bool KeyValueStore::Save() {
    if (path_.empty()) return true;
    if (keepFile_) {
        Log::Error("The store " + path_ + " is not saved: it holds data that could not be read or kept");
        return false;
    }
    std::string text = header_ + "\n";
    for (auto& [k, v] : values_) text += k + "=" + std::to_string(v) + "\n";
    return Files::WriteAtomically(path_, text);
}

}  // namespace engine
