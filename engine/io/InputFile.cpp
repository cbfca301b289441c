#include "engine/io/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

std::string SizeText(size_t bytes) {
    if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

std::optional<std::string> ReadInputFile(const std::string& path, size_t cap, std::string& error) {
    // Opened without waiting (a FIFO would wait for its writer here) and then looked at: what is checked is what is
    // read, even if the name changes hands in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": cannot be read (" + std::strerror(errno) + ")";
        return std::nullopt;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = path + ": cannot be read (" + std::strerror(errno) + ")";
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        error = path + ": a folder, not a file";
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file (a FIFO, a device or a socket cannot be read as one)";
        return std::nullopt;
    }
    const std::string tooLarge = path + ": larger than " + SizeText(cap) + ", more than such a file ever holds";
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > cap) {
        error = tooLarge;
        return std::nullopt;
    }
    std::string text;
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = path + ": cannot be read (" + std::strerror(errno) + ")";
            return std::nullopt;
        }
        if (n == 0) break;
        // A file that grows while it is read is still held to the cap.
        if (text.size() + static_cast<size_t>(n) > cap) {
            error = tooLarge;
            return std::nullopt;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

}  // namespace engine
