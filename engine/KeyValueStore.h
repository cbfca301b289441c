#pragma once
// The persistent store of integers (best score, first-launch flag). Changes stay in memory until Save(),
// which replaces the file atomically. A damaged file is kept aside, logged, and the store starts empty.
#include <map>
#include <string>

namespace engine {

class KeyValueStore {
public:
    // An empty path keeps the store in memory only.
    explicit KeyValueStore(std::string path = {});

    bool HasKey(const std::string& key) const;
    int GetInt(const std::string& key, int fallback = 0) const;
    void SetInt(const std::string& key, int value);
    void DeleteKey(const std::string& key);
    bool Save();
    // Forgets what is in memory and reads the file again.
    void Reload();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::map<std::string, int> values_;
};

}  // namespace engine
