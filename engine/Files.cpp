/*
 * Reads, writes, copies and removes files, reporting failure through the return value. In the
 * browser build files live in memory, so operations that change them call NoteChange, and
 * PersistChanges, which Engine::Step calls once per frame, copies them to the browser's storage.
 * HaymawFilesPersisted is the callback that ends each copy and schedules a retry after a failure.
 * In other builds both NoteChange and PersistChanges do nothing.
 */
#include "engine/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/Log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace fs = std::filesystem;

namespace engine {

namespace {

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
// Called from the script in PersistChanges by its exported name, so the two names must change
// together; C linkage keeps the name unmangled and KEEPALIVE stops the linker from dropping it.
extern "C" EMSCRIPTEN_KEEPALIVE void HaymawFilesPersisted(int failed) {
    gPersisting = false;
    if (!failed) {
        gFailures = 0;
        return;
    }
    // Kept in the page's memory and tried again every few seconds; said once, not at every try.
    if (gFailures++ == 0)
        Log::Error("The saved data could not be copied to the browser's storage; it is kept for the next try");
    gChanged = true;
    // One is taken off per PersistChanges call, so the next try comes on the 301st call, about
    // five seconds later at 60 frames a second.
    gWaitFrames = 300;
}

void Files::PersistChanges() {
    if (gWaitFrames > 0) {
        --gWaitFrames;
        return;
    }
    // One copy at a time: a change made while one is running waits for its callback.
    if (!gChanged || gPersisting) return;
    // Cleared before the copy starts, not when it ends; otherwise a write made during the copy
    // would lose its mark and might never be stored.
    gChanged = false;
    gPersisting = true;
    EM_ASM({
        FS.syncfs(false, function(err) {
            if (err) console.error("Haymaw: saving to IndexedDB failed", err);
            Module._HaymawFilesPersisted(err ? 1 : 0);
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

// A file that cannot be opened gives nullopt without a log line, while an empty file gives an
// empty result, so callers can tell the two apart.
std::optional<Bytes> Files::ReadAllBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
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

// Empties the file before writing, so an interruption can leave it cut short; WriteAtomically is
// for content that must not be lost that way.
bool Files::WriteAllBytes(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    NoteChange();  // even a failed write may have changed the file
    if (!out) {
        Log::Error("Could not write " + path);
        return false;
    }
    return true;
}

bool Files::WriteAllText(const std::string& path, const std::string& text) {
    return WriteAllBytes(path, Bytes(text.begin(), text.end()));
}

bool Files::AppendText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    NoteChange();
    if (!out) {
        Log::Error("Could not write " + path);
        return false;
    }
    return true;
}

// Writes a temporary file beside the target and renames it over the target, so readers find either
// the old content or the new, never a mix. Being in the same folder keeps the rename within one
// file system, which it needs to be atomic.
bool Files::WriteAtomically(const std::string& path, const std::string& text) {
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::Error("Could not write " + tmp);
        return false;
    }
    const char* p = text.data();
    size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        // A write may take fewer bytes than asked: if 6 of 10 go out, the next round starts 6
        // further on with 4 left.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data is flushed to disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // close stands on the left so that it runs even after a failure and the descriptor is not
    // leaked.
    ok = (::close(fd) == 0) && ok;
    NoteChange();
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        Log::Error("Could not replace " + path);
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// With overwrite off, an existing target counts as a failure and stays as it is.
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

// A path that does not exist is no error to remove, so deleting it succeeds.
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
    // The call returns false without an error when the folder already exists, so success is judged
    // by ec alone and a change is noted only if something was created.
    if (fs::create_directories(path, ec)) NoteChange();
    if (ec) {
        Log::Error("Could not create the folder " + path + ": " + ec.message());
        return false;
    }
    return true;
}

std::string DataFolder::DefaultPath() {
#ifdef __EMSCRIPTEN__
    return "/data";  // the page mounts the browser's storage there before the game starts
#else
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, since it would move the data with the working
    // directory.
    if (xdg && *xdg == '/') return std::string(xdg) + "/haymaw";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/haymaw";
    return "./haymaw-data";
#endif
}

}  // namespace engine
