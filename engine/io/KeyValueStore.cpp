#include "engine/io/KeyValueStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <optional>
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

// Holds an advisory lock on the store's folder while it lives: two games saving into one folder take turns.
class FolderLock {
public:
    explicit FolderLock(const std::string& path) {
#ifndef __EMSCRIPTEN__
        std::string folder = std::filesystem::path(path).parent_path().string();
        fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
#else
        (void)path;  // a page is the only game on its storage
#endif
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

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

bool KeyValueStore::ValidKey(const std::string& key) {
    if (key.empty()) return false;
    for (unsigned char c : key)
        if (c <= ' ' || c == '=' || c == 0x7F) return false;
    return true;
}

bool KeyValueStore::Parse(const std::string& input, const std::string& header, std::map<std::string, int>& values,
                          std::string& fault) {
    std::string_view text(input);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    values.clear();
    fault.clear();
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
        std::optional<long long> value;
        if (ValidKey(key))
            value = ParseInteger(Trim(line.substr(eq + 1)), INT_MIN, INT_MAX, &why);
        else if (!key.empty())
            why = "the key is not one word";
        if (!value) {
            // A bad line costs that line only; the first one is named.
            if (fault.empty())
                fault = "line " + std::to_string(number) + " is not key=integer" + (why.empty() ? "" : ": " + why);
            continue;
        }
        values[key] = static_cast<int>(*value);
    }
    if (number == 0) fault = "it is empty";
    return fault.empty();
}

KeyValueStore::KeyValueStore(std::string path, std::string header)
    : path_(std::move(path)), header_(std::move(header)) {
    if (!path_.empty()) Files::RemoveDeadTemporaries(path_);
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
    const std::string kept = values_.empty() ? "starting with an empty store"
                                             : "keeping the " + std::to_string(values_.size()) + " good lines";
    // Keep the damaged file for a look later; the next save writes a good one, but only once the copy is safe.
    std::string aside = AsideName(path_);
    if (!aside.empty() && Files::WriteAtomically(aside, *text)) {
        Log::Error("The store " + path_ + " is damaged (" + fault + "); " + kept + ", the old file is kept as " +
                   aside);
    } else {
        keepFile_ = true;
        Log::Error("The store " + path_ + " is damaged (" + fault + ") and no copy of it could be made; " + kept +
                   ", and the file is left as it is: nothing is saved over it in this run");
    }
}

bool KeyValueStore::HasKey(const std::string& key) const { return values_.count(key) > 0; }

int KeyValueStore::GetInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

void KeyValueStore::SetInt(const std::string& key, int value) {
    if (!ValidKey(key)) {
        Log::Error("A store key must be one word of visible characters without '=': \"" + key + "\" is not kept");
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
    // Another game on this folder may have saved since this one read the file: its rising values are kept. The
    // lock makes the read and the replacement one step for every game that saves here.
    FolderLock lock(path_);
    if (!highest_.empty() && Files::Exists(path_)) {
        std::map<std::string, int> onDisk;
        std::string fault;
        if (auto text = Files::ReadAllText(path_)) Parse(*text, header_, onDisk, fault);
        for (const std::string& key : highest_) {
            auto it = onDisk.find(key);
            if (it == onDisk.end()) continue;
            auto mine = values_.find(key);
            if (mine == values_.end() || mine->second < it->second) values_[key] = it->second;
        }
    }
    std::string text = header_ + "\n";
    for (auto& [k, v] : values_) text += k + "=" + std::to_string(v) + "\n";
    return Files::WriteAtomically(path_, text);
}

}  // namespace engine
