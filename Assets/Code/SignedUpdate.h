#pragma once
// Signed configuration updates. A digest only shows that a download arrived whole: whoever sits on the way can
// send another file with its own digest. With the publisher's public key in the game configuration, a download is
// put in place only when one of the signatures published beside it (the file's address + ".sig") was made with
// that key. Without a key every download is taken on its digest alone, as it always was.
#include <cstddef>
#include <string>

#include "engine/io/Files.h"

namespace engine {
class WebRequest;
}

namespace Assets::Code {

// The game configuration's key for the publisher's public key: 64 hexadecimal digits, or empty for none.
inline constexpr const char* kUpdateKeyName = "ServersConfigPublicKey";
// Appended to a file's address: its signatures, one line of 128 hexadecimal digits per signing key.
inline constexpr const char* kSignatureSuffix = ".sig";
// A handful of lines; a larger answer is not one.
inline constexpr size_t kSignatureBodyCap = 4096;

struct UpdateKey {
    // Unusable: a key was meant but none can be read, so nothing is installed.
    enum class Kind { None, Key, Unusable };
    Kind kind = Kind::None;
    engine::Bytes key;
    bool Checks() const { return kind != Kind::None; }
};

// The key the running game checks downloads with, from its configuration's value and the built-in one (either may
// be missing: null). A value that is no key gives way to the built-in one, as every spoilt value does; where a key
// was meant and none is left, nothing is installed. In a build that checks no signatures (a page) there is none.
UpdateKey ReadUpdateKey(const std::string* configured, const std::string* builtIn);

// Why a download of the file published as `name` must not be put in place, or the empty text when it may:
// not signed with the key (`signatures`, the answer for its ".sig", is then read; null when no key checks), or a
// game configuration whose own public key could not be read at its next start, or that leaves the key out where
// the built-in configuration (`builtInKey`, null when it has none) has none either, so that the next start would
// quietly check nothing. Checking is turned off by a published empty key alone.
std::string SignedDownloadFault(const UpdateKey& key, const std::string& name, bool gameConfig,
                                const std::string& content, const engine::WebRequest* signatures,
                                const std::string* builtInKey);

}  // namespace Assets::Code
