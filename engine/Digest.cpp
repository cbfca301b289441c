/*
 * Computes MD5 digests as 32 uppercase hex digits and checks whether a text has the form of one.
 */
#include "engine/Digest.h"

#include <openssl/evp.h>

#include "engine/Log.h"

namespace engine::Digest {

std::string Md5Hex(const void* data, size_t size) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, md, &length, EVP_md5(), nullptr) != 1 || length != 16) {
        // Only an OpenSSL without MD5 (a FIPS-only build) gets here; no digest then matches anything.
        Log::Error("OpenSSL could not compute an MD5 digest");
        return {};
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so the byte 0x3F becomes "3F".
        text += kHex[md[i] >> 4];
        text += kHex[md[i] & 0xF];
    }
    return text;
}

// Accepts both letter cases while Md5Hex writes capitals only, so comparing a text that passes
// with a computed digest has to ignore case.
bool IsMd5Hex(std::string_view text) {
    if (text.size() != 32) return false;
    for (char c : text) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace engine::Digest
