#pragma once
// Digests of file contents, in the text form the configuration server and the game exchange.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/io/Files.h"

namespace engine::Digest {

// MD5 (RFC 1321) as 32 upper-case hexadecimal digits, two per byte in digest order.
std::string Md5Hex(const void* data, size_t size);
inline std::string Md5Hex(const Bytes& data) { return Md5Hex(data.data(), data.size()); }
inline std::string Md5Hex(std::string_view text) { return Md5Hex(text.data(), text.size()); }

// True for exactly 32 hexadecimal digits of either case, with nothing around them.
bool IsMd5Hex(std::string_view text);

}  // namespace engine::Digest
