/*
 * Makes, reads and uses an Ed25519 key pair that is kept on disk only as its seed in hexadecimal.
 * Generate and Load both start libsodium through Ready, obtain the seed, from random bytes or from
 * the file, and derive the pair from it with FromSeed; on failure they return nothing and set the
 * error text. PublicKeyHex and SignHex then work from the two arrays filled there.
 */
#include "apps/haymaw-config-server/SigningKey.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/io/Signature.h"

namespace haymaw {

namespace {

// The library writes two digits a byte and a closing NUL, so 32 bytes need 65 characters; the NUL
// is then dropped to leave 64.
std::string LowerHex(const unsigned char* data, size_t size) {
    std::string out(2 * size + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), data, size);
    out.pop_back();
    return out;
}

// sodium_init gives 0 the first time, 1 when the library already runs and -1 on failure, so
// calling this again is harmless.
bool Ready(std::string& error) {
    if (sodium_init() >= 0) return true;
    error = "libsodium cannot start (no source of randomness)";
    return false;
}

// Holds secret bytes and wipes them when it goes.
template <size_t N>
struct Secret {
    unsigned char bytes[N] = {};
    ~Secret() { sodium_memzero(bytes, N); }
};

}  // namespace

SigningKey::~SigningKey() { sodium_memzero(secret_.data(), secret_.size()); }

void SigningKey::FromSeed(const unsigned char* seed) { crypto_sign_seed_keypair(public_.data(), secret_.data(), seed); }

std::optional<SigningKey> SigningKey::Generate(const std::string& path, std::string& error) {
    if (!Ready(error)) return std::nullopt;
    Secret<crypto_sign_SEEDBYTES> seed;
    randombytes_buf(seed.bytes, sizeof seed.bytes);
    // O_EXCL: a key in use is never overwritten by mistake. The mode is set again past the umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    constexpr size_t kDigits = size_t{2} * crypto_sign_SEEDBYTES;
    Secret<kDigits + 2> line;
    sodium_bin2hex(reinterpret_cast<char*>(line.bytes), kDigits + 1, seed.bytes, sizeof seed.bytes);
    // The 32-byte seed gives digits at 0 to 63 and a NUL at 64; the line break replaces that NUL,
    // and 65 bytes are written.
    line.bytes[kDigits] = '\n';  // in place of the text's end
    const size_t size = kDigits + 1;
    bool written =
        ::fchmod(fd, 0600) == 0 && ::write(fd, line.bytes, size) == static_cast<ssize_t>(size) && ::fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even after a failed
    // write.
    written = ::close(fd) == 0 && written;
    if (!written) {
        // The unfinished file is removed below, as O_EXCL would otherwise refuse the next attempt
        // at this path.
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(path.c_str());
        return std::nullopt;
    }
    SigningKey key;
    key.FromSeed(seed.bytes);
    return key;
}

std::optional<SigningKey> SigningKey::Load(const std::string& path, std::string& error) {
    if (!Ready(error)) return std::nullopt;
    // O_NONBLOCK keeps a FIFO at this path from holding up the open; the check for a regular file
    // then turns it away.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read the signing key " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    Secret<256> text;
    ssize_t n = -1;
    std::string problem;
    // The checks go through the open descriptor, so they concern the very file that is read. A
    // mode of 0640 leaves 040 under the mask 077 and is refused; 0600 and 0400 leave 0.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = "the signing key " + path + " is not a file";
    } else if ((info.st_mode & 077) != 0) {
        problem = "the signing key " + path + " may be read or written by others: chmod 600 " + path;
    } else if ((n = ::read(fd, text.bytes, sizeof text.bytes)) < 0) {
        problem = "cannot read the signing key " + path + ": " + std::strerror(errno);
    }
    ::close(fd);
    if (!problem.empty()) {
        error = problem;
        return std::nullopt;
    }
    // n cannot be negative here: each branch that leaves it at -1 also sets the problem text and
    // has returned.
    size_t length = static_cast<size_t>(n);
    while (length > 0 && (text.bytes[length - 1] == '\n' || text.bytes[length - 1] == '\r')) --length;
    auto seed = engine::Signature::FromHex(std::string_view(reinterpret_cast<const char*>(text.bytes), length),
                                           crypto_sign_SEEDBYTES);
    if (!seed) {
        error = path + " holds no signing key (64 hexadecimal digits, as --gen-key writes them)";
        return std::nullopt;
    }
    SigningKey key;
    key.FromSeed(seed->data());
    // This decoded copy is not held in a Secret, so it is wiped by hand.
    sodium_memzero(seed->data(), seed->size());
    return key;
}

std::string SigningKey::PublicKeyHex() const { return LowerHex(public_.data(), public_.size()); }

std::string SigningKey::SignHex(std::string_view message) const {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_.data());
    return LowerHex(signature, sizeof signature);
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    // The weak form accepts a path whose end does not exist yet, as that of a key still to be
    // generated.
    auto file = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    auto root = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, ec), ec);
    // Whole path components are compared, not characters: /srv/public/key is not inside /srv/pub,
    // though the text begins the same.
    auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    return rootEnd == root.end();
}

}  // namespace haymaw
