#include "engine/io/Digest.h"

#include <md5.h>

#include "engine/core/Convert.h"

namespace engine::Digest {

// libmd's MD5: the same small library on the desktop and in the browser, so both compute the digest alike.
std::string Md5Hex(const void* data, size_t size) {
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, static_cast<const uint8_t*>(data), size);
    uint8_t md[MD5_DIGEST_LENGTH];
    MD5Final(md, &context);
    return ToHex(md, sizeof md);
}

bool IsMd5Hex(std::string_view text) {
    if (text.size() != 32) return false;
    for (char c : text) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace engine::Digest
