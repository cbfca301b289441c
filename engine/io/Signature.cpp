/*
 * Decodes hexadecimal text into bytes, builds the message a file's signature covers, and checks
 * detached Ed25519 signatures through libsodium. The bytes from FromHex serve as Verify's
 * signature and key, the text from FileMessage as its message. An Emscripten build compiles stubs
 * that answer false and leaves libsodium out.
 */
#include "engine/io/Signature.h"

#ifndef __EMSCRIPTEN__
#include <sodium.h>
#endif

namespace engine::Signature {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Bytes> FromHex(std::string_view text, size_t bytes) {
    if (text.size() != 2 * bytes) return std::nullopt;
    Bytes out(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        int high = HexDigit(text[2 * i]);
        int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The first digit of a pair is the high one: "1f" gives 1 * 16 + 15 = 31.
        out[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return out;
}

std::string FileMessage(const std::string& name, std::string_view content) {
    std::string message;
    message.reserve(name.size() + 1 + content.size());
    message.append(name).append(1, '\n').append(content);
    return message;
}

#ifdef __EMSCRIPTEN__

bool Available() { return false; }

bool Verify(std::string_view, const Bytes&, const Bytes&) { return false; }

#else

static_assert(kPublicKeyBytes == crypto_sign_PUBLICKEYBYTES && kSignatureBytes == crypto_sign_BYTES);

bool Available() { return true; }

bool Verify(std::string_view message, const Bytes& signature, const Bytes& publicKey) {
    // libsodium takes both as bare pointers and reads their fixed lengths, so a shorter buffer
    // must be turned away before the call.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    // Once, before the first use. It fails only without a source of randomness, which a check does not need.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), publicKey.data()) == 0;
}

#endif

}  // namespace engine::Signature
