#include "engine/io/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "engine/core/Convert.h"
#include "engine/core/Log.h"
#include "engine/io/Digest.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace fs = std::filesystem;

namespace engine {

namespace {
std::atomic<Files::Fault> injectedFault{Files::Fault::None};
// Only a path that starts with this takes the fault: other threads (analytics, the recorder) write files meanwhile.
std::mutex injectedUnderLock;
std::string injectedUnder;

bool Injected(Files::Fault fault, const std::string& path) {
    if (injectedFault.load() != fault) return false;
    {
        std::lock_guard<std::mutex> lock(injectedUnderLock);
        if (path.compare(0, injectedUnder.size(), injectedUnder) != 0) return false;
    }
    Files::Fault expected = fault;
    return injectedFault.compare_exchange_strong(expected, Files::Fault::None);
}

bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Without this the rename itself may still be lost to a power cut, bringing the old file back.
void SyncFolderOf(const std::string& path) {
    std::string folder = fs::path(path).parent_path().string();
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

#ifdef __EMSCRIPTEN__
bool gChanged = false;
bool gPersisting = false;
int gWaitFrames = 0;  // after a failed copy, frames before the next try
int gFailures = 0;

void NoteChange() { gChanged = true; }
#else
void NoteChange() {}
#endif

}  // namespace

#ifdef __EMSCRIPTEN__
extern "C" EMSCRIPTEN_KEEPALIVE void EngineFilesPersisted(int failed) {
    gPersisting = false;
    if (!failed) {
        gFailures = 0;
        return;
    }
    // Kept in the page's memory and tried again every few seconds; said once, not at every try.
    if (gFailures++ == 0)
        Log::Error("The saved data could not be copied to the browser's storage; it is kept for the next try");
    gChanged = true;
    gWaitFrames = 300;
}

void Files::PersistChanges() {
    if (gWaitFrames > 0) {
        --gWaitFrames;
        return;
    }
    if (!gChanged || gPersisting) return;
    gChanged = false;
    gPersisting = true;
    EM_ASM({
        FS.syncfs(
            false, function(err) {
                if (err) console.error("saving to IndexedDB failed", err);
                Module._EngineFilesPersisted(err ? 1 : 0);
            });
    });
}
#else
void Files::PersistChanges() {}
#endif

bool Files::Exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::optional<Bytes> Files::ReadAllBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    if (Injected(Fault::Read, path)) {
        Log::Error("Could not read " + path);
        return std::nullopt;
    }
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        Log::Error("Could not read " + path);
        return std::nullopt;
    }
    return data;
}

std::optional<std::string> Files::ReadAllText(const std::string& path) {
    auto bytes = ReadAllBytes(path);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool Files::WriteAllBytes(const std::string& path, const Bytes& data) {
    const std::string text(data.begin(), data.end());
    struct stat st {};
    // A device or a pipe cannot be replaced by a rename: it is written where it is, every step checked.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        bool ok = fd >= 0 && WriteAll(fd, text);
        int fault = ok ? 0 : errno;
        if (fd >= 0 && ::close(fd) != 0 && ok) {
            fault = errno;
            ok = false;
        }
        if (!ok) Log::Error("Could not write " + path + ": " + std::strerror(fault));
        return ok;
    }
    // Through a temporary file: a disk that fills up half way leaves the old file, never a shorter one.
    return WriteAtomically(path, text);
}

bool Files::WriteAllText(const std::string& path, const std::string& text) {
    return WriteAllBytes(path, Bytes(text.begin(), text.end()));
}

bool Files::AppendText(const std::string& path, const std::string& text) {
    struct stat st {};
    const bool existed = ::lstat(path.c_str(), &st) == 0;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::Error("Could not open " + path + ": " + std::strerror(errno));
        return false;
    }
    // Written by hand, not through a stream: a stream keeps a small text in its buffer until it is closed, and a
    // full disk then goes unnoticed. The flush to disk is where a late write error shows.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const off_t before = regular ? st.st_size : 0;
    bool ok = WriteAll(fd, text) && (!regular || ::fsync(fd) == 0);
    if (ok && Injected(Fault::Append, path)) {
        errno = ENOSPC;
        ok = false;
    }
    int fault = ok ? 0 : errno;
    // A cut-off line would be read as damage: the file goes back to what it was, or away if this made it.
    if (!ok && regular && (existed ? ::ftruncate(fd, before) : ::unlink(path.c_str())) != 0)
        Log::Error("Could not take back a failed write to " + path);
    if (::close(fd) != 0 && ok) {
        fault = errno;
        ok = false;
    }
    NoteChange();
    if (!ok) Log::Error("Could not write " + path + ": " + std::strerror(fault));
    return ok;
}

void Files::InjectFault(Fault fault, const std::string& under) {
    {
        std::lock_guard<std::mutex> lock(injectedUnderLock);
        injectedUnder = under;
    }
    injectedFault = fault;
}

bool Files::WriteAtomically(const std::string& path, const std::string& text) {
    static std::atomic<unsigned> serial{0};
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(serial++);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        Log::Error("Could not create a temporary file for " + path + ": " + std::strerror(errno));
        return false;
    }
    bool ok = !Injected(Fault::Write, path) && WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    NoteChange();
    if (!ok) {
        Log::Error("Could not write " + tmp + "; " + path + " is left as it was");
        std::remove(tmp.c_str());
        return false;
    }
    if (Injected(Fault::Rename, path) || std::rename(tmp.c_str(), path.c_str()) != 0) {
        Log::Error("Could not replace " + path + "; it is left as it was");
        std::remove(tmp.c_str());
        return false;
    }
    SyncFolderOf(path);
    return true;
}

int Files::RemoveDeadTemporaries(const std::string& path) {
    const fs::path target(path);
    const std::string folder = target.parent_path().string();
    const std::string prefix = target.filename().string() + ".tmp.";
    int removed = 0;
    for (const std::string& name : ListFiles(folder.empty() ? "." : folder)) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // NAME.tmp.PID.SERIAL, as WriteAtomically names them.
        const std::string rest = name.substr(prefix.size());
        const auto pid = ParseInteger(rest.substr(0, rest.find('.')), 1, INT_MAX);
#ifndef __EMSCRIPTEN__
        // A process of that number that runs may be a game saving now (or a stranger that reuses the number: the
        // file then goes at a later start).
        if (pid && (*pid == ::getpid() || ::kill(static_cast<pid_t>(*pid), 0) == 0 || errno != ESRCH)) continue;
#else
        (void)pid;  // a page is the only game on its storage, and nothing is saving before the store is read
#endif
        if (Delete((folder.empty() ? std::string() : folder + "/") + name)) ++removed;
    }
    if (removed > 0) Log::Info("Removed " + std::to_string(removed) + " temporary files left beside " + path);
    return removed;
}

bool Files::Copy(const std::string& from, const std::string& to, bool overwrite) {
    std::error_code ec;
    auto opts = overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
    bool copied = fs::copy_file(from, to, opts, ec);
    NoteChange();
    if (!copied || ec) {
        Log::Error("Could not copy " + from + " to " + to + ": " + ec.message());
        return false;
    }
    return true;
}

bool Files::Rename(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    NoteChange();
    if (ec) {
        Log::Error("Could not rename " + from + " to " + to + ": " + ec.message());
        return false;
    }
    return true;
}

bool Files::Delete(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    NoteChange();
    if (ec) {
        Log::Error("Could not delete " + path + ": " + ec.message());
        return false;
    }
    return true;
}

bool Files::CreateDirectories(const std::string& path) {
    std::error_code ec;
    if (fs::create_directories(path, ec)) NoteChange();
    if (ec) {
        Log::Error("Could not create the folder " + path + ": " + ec.message());
        return false;
    }
    return true;
}

std::vector<std::string> Files::ListFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Files::Install Files::InstallChecked(const std::string& path, const std::string& temp, const std::string& content,
                                     const std::string& md5,
                                     const std::function<std::string(const std::string&)>& usable) {
    Install result;
    if (WriteAtomically(temp, content)) {
        // Read whole and closed again before the digest is compared: the file is renamed or deleted next.
        auto written = ReadAllBytes(temp);
        result.digest = written ? Digest::Md5Hex(*written) : std::string();
        if (result.digest != md5) {
            result.outcome = Install::Outcome::DigestDiffers;
        } else if (result.fault = usable(content); !result.fault.empty()) {
            result.outcome = Install::Outcome::Unusable;
        } else {
            // The temporary file was flushed to disk before it got its name, so the new one is whole.
            result.outcome = Rename(temp, path) ? Install::Outcome::Installed : Install::Outcome::NotRenamed;
        }
    }
    RemoveLeftover(temp);
    return result;
}

void Files::RemoveLeftover(const std::string& temp) {
    if (Exists(temp)) Delete(temp);
}

std::string DataFolder::DefaultPath(const std::string& appName) {
#ifdef __EMSCRIPTEN__
    (void)appName;
    return "/data";  // the page mounts the browser's storage there before the game starts
#else
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/" + appName;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/" + appName;
    return "./" + appName + "-data";
#endif
}

}  // namespace engine
