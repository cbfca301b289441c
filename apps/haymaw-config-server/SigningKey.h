#pragma once
// The key the configuration server signs its published files with (Ed25519, through libsodium). The file holds the
// key's 32-byte seed as 64 hexadecimal digits on one line, and only its owner may read it (0600). It is kept out of
// every folder the server publishes, and the server never prints or logs it: only its public half.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace haymaw {

class SigningKey {
public:
    // A new key in `path`, which must not exist yet, made readable by its owner alone.
    static std::optional<SigningKey> Generate(const std::string& path, std::string& error);
    // Refuses a file that anyone but its owner may read or write, and one that holds anything but a key.
    static std::optional<SigningKey> Load(const std::string& path, std::string& error);

    SigningKey(const SigningKey& other) = default;
    SigningKey& operator=(const SigningKey& other) = default;
    ~SigningKey();

    // The half the game is given (its configuration's public key): 64 lower-case hexadecimal digits.
    std::string PublicKeyHex() const;
    // The signature of `message`: 128 lower-case hexadecimal digits.
    std::string SignHex(std::string_view message) const;

private:
    SigningKey() = default;
    void FromSeed(const unsigned char* seed);

    std::array<unsigned char, 64> secret_{};
    std::array<unsigned char, 32> public_{};
};

// Whether `path` names something inside `folder` (or `folder` itself), symbolic links resolved where they exist.
bool IsInsideFolder(const std::string& path, const std::string& folder);

}  // namespace haymaw
