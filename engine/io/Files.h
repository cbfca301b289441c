#pragma once
// File operations on the local disk, and the game's persistent data folder. Failures are reported by the
// return value and logged; none throws.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

using Bytes = std::vector<uint8_t>;

namespace Files {
bool Exists(const std::string& path);
std::optional<Bytes> ReadAllBytes(const std::string& path);
std::optional<std::string> ReadAllText(const std::string& path);
// Replaces the file as WriteAtomically does, so a write that fails (a full disk) leaves the old file whole; a device
// is written in place.
bool WriteAllBytes(const std::string& path, const Bytes& data);
bool WriteAllText(const std::string& path, const std::string& text);
// Adds `text` at the end of the file, which is created when missing, and flushes it to disk. True only once all of
// it is there; otherwise the file is left as it was (and not made at all when it was missing).
bool AppendText(const std::string& path, const std::string& text);
// Writes a temporary file beside `path`, flushes it to disk, renames it over `path` and flushes the folder: a
// crash at any moment leaves the old file or the new one, never half of one. The temporary file is new and this
// process's own (never an existing file, never through a link), so two games saving into one folder never mix.
bool WriteAtomically(const std::string& path, const std::string& text);
// Removes the temporary files that WriteAtomically left beside `path` in a run that was killed during a save: those
// of processes that are gone (another game saving into the folder now keeps its own). Returns how many went.
int RemoveDeadTemporaries(const std::string& path);
bool Copy(const std::string& from, const std::string& to, bool overwrite);
// Replaces `to` in one step when both are on the same disk.
bool Rename(const std::string& from, const std::string& to);
bool Delete(const std::string& path);
bool CreateDirectories(const std::string& path);
// The names of the files directly in `folder` (not its sub-folders), sorted; empty when there is no such folder.
std::vector<std::string> ListFiles(const std::string& folder);

// How installing a download went.
struct Install {
    enum class Outcome { Installed, NotWritten, DigestDiffers, Unusable, NotRenamed };
    Outcome outcome = Outcome::NotWritten;
    std::string digest;  // MD5 of the copy on disk, upper-case hexadecimal; empty when it was not written
    std::string fault;   // why `usable` refused it
};
// Puts `content` at `path` only when it is whole and wanted: writes it to `temp` (beside `path`, flushed to disk),
// checks the copy read back against `md5` (upper-case hexadecimal), then asks `usable` (empty: fine, else why
// not), and renames it over `path`, which is therefore the old file or the new one, never a mix. `temp` is gone
// afterwards whatever happened. Nothing waits in between, so no other code ever sees `temp`.
Install InstallChecked(const std::string& path, const std::string& temp, const std::string& content,
                       const std::string& md5, const std::function<std::string(const std::string&)>& usable);
// Removes a temporary file left by an install that a run did not finish; a failure is logged and otherwise ignored.
void RemoveLeftover(const std::string& temp);
// A page keeps its files in memory and copies them to the browser's storage (IndexedDB): this starts a copy of
// what changed since the last one, at most one copy at a time (a change made during a copy is copied after it).
// The engine calls it at the end of every frame, after the frame's writes and renames are all done, so a copy
// never sees a temporary file half way to its rename. Elsewhere every write is already on disk: nothing to do.
void PersistChanges();

// For tests: the next read, or the next WriteAtomically at that point, or the next AppendText, fails as a bad disk,
// a full one or a folder gone read-only would; with `under`, only for a path that starts with it.
enum class Fault { None, Read, Write, Rename, Append };
void InjectFault(Fault fault, const std::string& under = "");
}  // namespace Files

// Where the game called `appName` keeps what outlives a run: $XDG_DATA_HOME/APP, else ~/.local/share/APP, unless
// a folder is chosen on the command line.
namespace DataFolder {
std::string DefaultPath(const std::string& appName);
}  // namespace DataFolder

}  // namespace engine
