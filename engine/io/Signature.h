#pragma once
// Ed25519 signatures (RFC 8032) of downloaded files: whoever can change a file on its way can also give it a
// matching digest, but not a signature made with a key only its publisher holds.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/io/Files.h"

namespace engine::Signature {

inline constexpr size_t kPublicKeyBytes = 32;
inline constexpr size_t kSignatureBytes = 64;

// Whether this build checks signatures at all: the desktop does, through libsodium; a page does not, since a
// page is itself fetched over the very connection a signature would guard, key and all.
bool Available();

// Exactly 2 * `bytes` hexadecimal digits of either case, with nothing around them; anything else gives no value.
std::optional<Bytes> FromHex(std::string_view text, size_t bytes);

// The text a published file's signature is made over: its name, a line break and its bytes. The name is part of
// it, so that a signed file cannot be passed off as another (the texts as the game configuration, or the file of
// one game version as that of another).
std::string FileMessage(const std::string& name, std::string_view content);

// True when `signature` is a signature of `message` by the holder of `publicKey`; false for any size but the
// right ones, and always false where signatures are not Available().
bool Verify(std::string_view message, const Bytes& signature, const Bytes& publicKey);

}  // namespace engine::Signature
