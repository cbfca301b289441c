#pragma once
// The offscreen preview's own data folder: a new one under the system's temporary folder for each run.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace haymaw {

// A new, empty folder of its own under the temporary folder ($TMPDIR or /tmp); empty when none can be made.
inline std::string MakePreviewFolder() {
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) return {};
    const std::string pattern = (temp / "haymaw-preview-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return ::mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

// Removes a folder and all in it when it goes (none when `path` is empty).
struct RemovedAtExit {
    std::string path;
    RemovedAtExit() = default;
    RemovedAtExit(const RemovedAtExit&) = delete;
    RemovedAtExit& operator=(const RemovedAtExit&) = delete;
    ~RemovedAtExit() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

}  // namespace haymaw
