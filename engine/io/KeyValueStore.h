#pragma once
// The persistent store of integers (best score, first-launch flag). Changes stay in memory until Save(),
// which replaces the file atomically. A file with damaged lines keeps every good line; the damaged file is copied
// aside and logged. A file that is not this store's at all (another header) starts the store empty, copied aside
// the same way. When no copy can be made (or the file cannot even be read) the file is left alone and nothing is
// saved over it. Temporary files that a save killed half way left beside the store are removed at the start.
#include <map>
#include <set>
#include <string>

namespace engine {

class KeyValueStore {
public:
    // An empty path keeps the store in memory only.
    // `header` is the file's first line, which names the game and the format.
    explicit KeyValueStore(std::string path = {}, std::string header = "# store 1");
    // The first line of the store file of the game named `appName`: a file opened with another is taken for damaged.
    static std::string HeaderFor(const std::string& appName) { return "# " + appName + " store 1"; }

    // A key is a run of visible characters without '=' (no space: a replay keeps the store as words on a line).
    static bool ValidKey(const std::string& key);

    // The value of `key` only ever rises: a save first reads the file again and keeps the higher of the two, so
    // that two games on one data folder never lower it (the best score, say).
    void KeepHighest(const std::string& key) { highest_.insert(key); }

    bool HasKey(const std::string& key) const;
    int GetInt(const std::string& key, int fallback = 0) const;
    void SetInt(const std::string& key, int value);
    void DeleteKey(const std::string& key);
    bool Save();
    // Forgets what is in memory and reads the file again.
    void Reload();
    const std::string& Path() const { return path_; }
    const std::map<std::string, int>& Values() const { return values_; }
    const std::string& Header() const { return header_; }

    // Reads the store's text into `values`: every good line, even when some are not (false then, with `fault`
    // saying what is wrong); none when the header is not `header`. Windows line ends, a byte-order mark and spaces
    // around keys and values are all fine.
    static bool Parse(const std::string& text, const std::string& header, std::map<std::string, int>& values,
                      std::string& fault);

private:
    std::string path_;
    std::string header_;
    std::map<std::string, int> values_;
    std::set<std::string> highest_;
    // Set when the file on disk holds what may be the player's data and could not be kept elsewhere.
    bool keepFile_ = false;
};

}  // namespace engine
