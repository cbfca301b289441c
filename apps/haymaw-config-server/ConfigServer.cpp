#include "apps/haymaw-config-server/ConfigServer.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <regex>
#include <utility>
#include <vector>

#include "apps/haymaw-config-server/RequestFront.h"
#include "apps/haymaw-config-server/SigningKey.h"
#include "engine/core/Convert.h"
#include "engine/core/Guarded.h"
#include "engine/io/Digest.h"
#include "engine/io/Signature.h"

namespace haymaw {

namespace {

bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Request texts go into the log as one line of plain characters, so a request cannot forge log lines.
std::string Printable(const std::string& text) {
    if (text.empty()) return "-";  // a request too malformed to have this part
    std::string out;
    for (unsigned char c : text.substr(0, 200)) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x" + engine::ToHex(&c, 1);
        }
    }
    if (text.size() > 200) out += "...";
    return out;
}

std::string Now() {
    std::time_t t = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// BadName: the name is longer than the file system allows, which is the request's fault, not the server's.
enum class ReadResult { Ok, Missing, BadName, Failed };

ReadResult OpenFailure() {
    switch (errno) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP: return ReadResult::Missing;  // ELOOP: a symbolic link, not followed
        case ENAMETOOLONG: return ReadResult::BadName;
        default: return ReadResult::Failed;
    }
}

// Only a regular file, and a symbolic link is not followed, so nothing outside the folder is read even when
// someone leaves a link in it. Not blocking on open: a named pipe left in the folder must not hold a worker.
ReadResult OpenRegular(int folder, const std::string& name, FileDescriptor& file, off_t& size) {
    file = FileDescriptor(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) return OpenFailure();
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) return ReadResult::Failed;
    if (!S_ISREG(info.st_mode)) return ReadResult::Missing;
    size = info.st_size;
    return ReadResult::Ok;
}

// A configuration file: a plain name directly in the folder.
ReadResult ReadServed(const std::string& root, const std::string& name, std::string& content) {
    FileDescriptor file;
    off_t size = 0;
    ReadResult result = OpenRegular(AT_FDCWD, root + "/" + name, file, size);
    if (result != ReadResult::Ok) return result;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(file.Get(), buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(n));
    return n < 0 ? ReadResult::Failed : ReadResult::Ok;
}

void Refuse(httplib::Response& res, int status, const std::string& why) {
    res.status = status;
    res.set_content(why + "\n", "text/plain");
}

// ---- The browser build's files ----

const char* MimeType(const std::string& name) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript"},  {".mjs", "text/javascript"},
        {".wasm", "application/wasm"},  // WebAssembly.instantiateStreaming insists on it
        {".data", "application/octet-stream"}, {".png", "image/png"},       {".svg", "image/svg+xml"},
        {".json", "application/json"},         {".css", "text/css"},        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"}, {".xml", "application/xml"}, {".gz", "application/gzip"},
    };
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        std::string extension = name.substr(dot);
        std::transform(extension.begin(), extension.end(), extension.begin(), Lower);
        for (const auto& [ending, type] : kTypes)
            if (extension == ending) return type;
    }
    return "application/octet-stream";
}

// Without the spaces around it, in lower case: codings and parameters are case-insensitive.
std::string Token(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    std::string out(text.substr(begin, end - begin + 1));
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

// Whether Accept-Encoding takes the coding, as browsers send it ("gzip, deflate, br") and as it may be written
// ("gzip;q=0", "*;q=0.5").
bool Accepts(const std::string& header, std::string_view wanted) {
    double named = -1;
    double any = -1;
    size_t start = 0;
    while (start <= header.size()) {
        size_t comma = std::min(header.find(',', start), header.size());
        std::string_view item(header.data() + start, comma - start);
        start = comma + 1;
        size_t semicolon = item.find(';');
        std::string coding = Token(item.substr(0, semicolon));
        double quality = 1;
        if (semicolon != std::string_view::npos) {
            std::string parameter = Token(item.substr(semicolon + 1));
            if (parameter.rfind("q=", 0) == 0) {
                auto [end, error] = std::from_chars(parameter.data() + 2, parameter.data() + parameter.size(), quality);
                if (error != std::errc() || end != parameter.data() + parameter.size()) quality = 0;
            }
        }
        if (coding == wanted || (wanted == "gzip" && coding == "x-gzip")) named = quality;
        if (coding == "*") any = quality;
    }
    return named >= 0 ? named > 0 : any > 0;
}

// A name for the bytes of one copy of a file: its size, change time and inode, and the coding of the copy, so
// that the gzip and the brotli copy of a file never pass for each other. A new build writes new files, and a
// browser holding the old ones sees another name at once.
std::string EntityTag(int file, std::string_view coding) {
    struct stat info {};
    if (::fstat(file, &info) != 0) return {};
    char tag[96];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx%09lx-%llx%s%.*s\"", static_cast<unsigned long long>(info.st_size),
                  static_cast<unsigned long long>(info.st_mtim.tv_sec), static_cast<long>(info.st_mtim.tv_nsec),
                  static_cast<unsigned long long>(info.st_ino), coding.empty() ? "" : "-",
                  static_cast<int>(coding.size()), coding.data());
    return tag;
}

// If-None-Match holds the tag (compared weakly, as that header is) or "*".
bool Matches(const std::string& header, const std::string& tag) {
    size_t start = 0;
    while (!tag.empty() && start <= header.size()) {
        size_t comma = std::min(header.find(',', start), header.size());
        std::string_view item(header.data() + start, comma - start);
        start = comma + 1;
        size_t begin = item.find_first_not_of(" \t");
        if (begin == std::string_view::npos) continue;
        item = item.substr(begin, item.find_last_not_of(" \t") - begin + 1);
        if (item == "*") return true;
        if (item.rfind("W/", 0) == 0) item.remove_prefix(2);
        if (item == tag) return true;
    }
    return false;
}

// The request's path as folders and a file name below the site. Empty: a form that is refused outright (a way up,
// an empty or "." part, a backslash, a control character).
std::vector<std::string> SitePath(const std::string& path) {
    std::vector<std::string> parts;
    if (path.empty() || path[0] != '/') return {};
    size_t start = 1;
    for (;;) {
        size_t slash = std::min(path.find('/', start), path.size());
        std::string part = path.substr(start, slash - start);
        bool last = slash == path.size();
        if (part.empty() && last) part = "index.html";  // "/" and "folder/"
        if (part.empty() || part == "." || part == ".." ||
            std::any_of(part.begin(), part.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F || c == '\\'; }))
            return {};
        parts.push_back(part);
        if (last) return parts;
        start = slash + 1;
    }
}

// Opens SITE/PATH one folder at a time, following no symbolic link below SITE and skipping dotfiles (.git, .env),
// so that nothing outside the site and nothing hidden in it is ever read. `folder` is left open for a sibling.
ReadResult OpenSiteFile(const std::string& site, const std::vector<std::string>& parts, FileDescriptor& folder,
                        FileDescriptor& file, off_t& size) {
    for (const std::string& part : parts)
        if (part[0] == '.') return ReadResult::Missing;
    folder = FileDescriptor(::open(site.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return ReadResult::Failed;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        FileDescriptor next(::openat(folder.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return OpenFailure();
        folder = std::move(next);
    }
    return OpenRegular(folder.Get(), parts.back(), file, size);
}

// The answer's bytes are read from the open file as they are sent: a large WebAssembly or data file is not held in
// memory once per phone. Neither is it compressed again on the way (the library gzips bodies held in memory).
void SendFile(httplib::Response& res, FileDescriptor file, off_t size, const char* type) {
    if (size == 0) return res.set_content(std::string(), type);
    auto shared = std::make_shared<FileDescriptor>(std::move(file));
    res.set_content_provider(
        static_cast<size_t>(size), type, [shared](size_t offset, size_t length, httplib::DataSink& sink) {
            char buffer[65536];
            ssize_t n = ::pread(shared->Get(), buffer, std::min(length, sizeof buffer), static_cast<off_t>(offset));
            // A file cut short while it is sent ends the connection rather than the answer.
            return n > 0 && sink.write(buffer, static_cast<size_t>(n));
        });
}

// ---- https ----

int NoPassword(char*, int, int, void*) { return 0; }

// Why the library refused the certificate and key, in the operator's words.
std::string TlsProblem(const std::string& certFile, const std::string& keyFile) {
    for (const std::string* path : {&certFile, &keyFile}) {
        FileDescriptor file(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
        if (!file) return "cannot read " + *path + ": " + std::strerror(errno);
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new_file(certFile.c_str(), "r"), BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(
        certBio ? PEM_read_bio_X509(certBio.get(), nullptr, NoPassword, nullptr) : nullptr, X509_free);
    if (!cert) return certFile + " holds no PEM certificate";
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new_file(keyFile.c_str(), "r"), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, NoPassword, nullptr) : nullptr, EVP_PKEY_free);
    if (!key) return keyFile + " holds no PEM private key without a passphrase";
    if (X509_check_private_key(cert.get(), key.get()) != 1)
        return keyFile + " is not the private key of the certificate in " + certFile;
    char reason[256];
    ERR_error_string_n(ERR_peek_last_error(), reason, sizeof reason);
    return "cannot use " + certFile + " with " + keyFile + ": " + reason;
}

// The library's server (http or https) with our front (RequestFront.h): the library accepts, the front reads each
// request whole, and a worker answers it with the library's own request handling.
template <class Base>
class Fronted final : public Base {
public:
    using Base::Base;
    RequestFront* front = nullptr;  // while the server listens

    // cpp-httplib 0.11.4 listens with a backlog of 5 and has no setting for it, so a burst of phones would see
    // connections refused or retried. Listening again on the bound socket raises the backlog (Linux).
    bool RaiseBacklog() { return ::listen(this->svr_sock_, SOMAXCONN) == 0; }

    bool ServeOne(httplib::Stream& stream, bool last) {
        bool closed = false;
        return this->process_request(stream, last, closed, nullptr) && !closed;
    }

private:
    bool process_and_close_socket(socket_t sock) override {
        front->Adopt(sock);
        return true;
    }
};

// The library hands each accepted connection to its task queue: this one gives it to the front on the accepting
// thread at once, and stops the front when the library stops listening.
class FrontQueue final : public httplib::TaskQueue {
public:
    explicit FrontQueue(RequestFront& front) : front_(front) {}
    void enqueue(std::function<void()> job) override { job(); }
    void shutdown() override { front_.Stop(); }

private:
    RequestFront& front_;
};

// Only SO_REUSEADDR, unlike the library's default: with SO_REUSEPORT a second server on a taken port would start
// without a word and take half of the connections.
void ExclusivePort(socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Why HOST:PORT cannot be listened on: the library only says that it could not.
std::string ListenProblem(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (int failed = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); failed != 0)
        return ::gai_strerror(failed);
    std::string problem = "the address cannot be had";
    FileDescriptor probe(::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol));
    if (!probe) {
        problem = std::strerror(errno);
    } else {
        ExclusivePort(probe.Get());
        if (::bind(probe.Get(), found->ai_addr, found->ai_addrlen) != 0)
            problem = errno == EADDRINUSE
                          ? "the port is taken (by another server, or by connections of one that has just stopped)"
                          : std::strerror(errno);
    }
    ::freeaddrinfo(found);
    return problem;
}

}  // namespace

bool IsServedName(const std::string& name) {
    size_t i = 0;
    while (i < name.size() && IsLetterOrDigit(name[i])) ++i;
    if (i == 0 || i == name.size() || name[i++] != '_') return false;
    size_t major = i;
    while (i < name.size() && IsDigit(name[i])) ++i;
    if (i == major || i == name.size() || name[i++] != '.') return false;
    size_t minor = i;
    while (i < name.size() && IsDigit(name[i])) ++i;
    return i > minor && name.compare(i, std::string::npos, ".xml") == 0;
}

// The longest request body taken: a digest form is a few dozen bytes.
constexpr size_t kPayloadLimit = 4096;

struct ConfigServer::Impl {
    ConfigServerOptions options;
    std::unique_ptr<httplib::Server> server;
    std::function<void(RequestFront*)> attachFront;
    std::function<bool(httplib::Stream&, bool)> serveOne;
    SSL_CTX* tls = nullptr;
    std::unique_ptr<RequestFront> front;
    std::function<bool()> raiseBacklog;
    std::string tlsProblem;
    int port = -1;
    std::vector<SigningKey> keys;  // loaded by Bind, read-only from then on
    std::atomic<bool> ended{false};
    std::mutex logMutex;

    void Log(const std::string& line) {
        std::lock_guard lock(logMutex);
        if (options.log) {
            options.log(line);
        } else {
            std::fprintf(stdout, "%s\n", line.c_str());
            std::fflush(stdout);
        }
    }

    template <class Base, class... Args>
    Fronted<Base>* Make(Args&&... args) {
        auto made = std::make_unique<Fronted<Base>>(std::forward<Args>(args)...);
        Fronted<Base>* raw = made.get();
        raiseBacklog = [raw] { return raw->RaiseBacklog(); };
        attachFront = [raw](RequestFront* front) { raw->front = front; };
        serveOne = [raw](httplib::Stream& stream, bool last) { return raw->ServeOne(stream, last); };
        server = std::move(made);
        return raw;
    }

    void MakeServer() {
        if (options.certFile.empty() && options.keyFile.empty()) {
            Make<httplib::Server>();
            return;
        }
        ERR_clear_error();
        tls = Make<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str())->ssl_context();
        if (options.certFile.empty() || options.keyFile.empty())
            tlsProblem = "https needs both a certificate and its private key";
        else if (!server->is_valid())
            tlsProblem = TlsProblem(options.certFile, options.keyFile);
    }

    static std::string LogLine(const std::string& remote, const std::string& method, const std::string& target) {
        return Now() + " " + Printable(remote) + " " + Printable(method) + " " + Printable(target);
    }

    // The answers of the two services may be read by a page of the allowed origin.
    void AllowOrigin(httplib::Response& res) const {
        if (options.allowOrigin.empty()) return;
        res.set_header("Access-Control-Allow-Origin", options.allowOrigin);
        if (options.allowOrigin != "*") res.set_header("Vary", "Origin");
    }

    // The file's bytes, or the refusal to give them.
    std::optional<std::string> Served(const std::string& name, httplib::Response& res) {
        if (!IsServedName(name)) {
            Refuse(res, 400, "not a configuration file name");
            return std::nullopt;
        }
        std::string content;
        switch (ReadServed(options.root, name, content)) {
            case ReadResult::Ok: return content;
            case ReadResult::Missing: Refuse(res, 404, "not published"); break;
            case ReadResult::BadName: Refuse(res, 400, "name too long"); break;
            case ReadResult::Failed: Refuse(res, 500, "cannot be read"); break;
        }
        return std::nullopt;
    }

    // Signed when asked for, so a signature always belongs to the file as it is now: whoever changes a published
    // file need not remember to sign it again.
    void ServeSignatures(const std::string& name, httplib::Response& res) {
        std::string file = name.substr(0, name.size() - std::strlen(kSignatureSuffix));
        if (!IsServedName(file)) return Refuse(res, 400, "not a configuration file name");
        if (keys.empty()) return Refuse(res, 404, "not signed");
        auto content = Served(file, res);
        if (!content) return;
        const std::string message = engine::Signature::FileMessage(file, *content);
        std::string lines;
        for (const SigningKey& key : keys) lines += key.SignHex(message) + "\n";
        res.set_content(lines, "text/plain");
    }

    void ServeSite(const httplib::Request& req, httplib::Response& res) {
        std::vector<std::string> parts = SitePath(req.path);
        if (parts.empty()) return Refuse(res, 400, "not a file name");
        FileDescriptor folder, file;
        off_t size = 0;
        switch (OpenSiteFile(options.site, parts, folder, file, size)) {
            case ReadResult::Ok: break;
            case ReadResult::Missing: return Refuse(res, 404, "not found");
            case ReadResult::BadName: return Refuse(res, 400, "name too long");
            case ReadResult::Failed: return Refuse(res, 500, "cannot be read");
        }
        const std::string& name = parts.back();
        const char* type = MimeType(name);
        // Every visit asks again, and what did not change comes back as 304 without its bytes: a return visit
        // costs a few hundred bytes per file, and a new build is seen at once.
        res.set_header("Cache-Control", "no-cache");
        // A build may ship FILE.br and FILE.gz beside FILE: sent as they are to whoever takes that coding (brotli
        // first, it is the smaller), which saves phones more than half the download.
        std::string_view coding;
        if (!name.ends_with(".gz") && !name.ends_with(".br")) {
            const std::string accepted = req.get_header_value("Accept-Encoding");
            for (std::string_view packing : {std::string_view("br"), std::string_view("gzip")}) {
                FileDescriptor packed;
                off_t packedSize = 0;
                const std::string packedName = name + (packing == "br" ? ".br" : ".gz");
                if (OpenRegular(folder.Get(), packedName, packed, packedSize) != ReadResult::Ok) continue;
                res.set_header("Vary", "Accept-Encoding");
                if (coding.empty() && Accepts(accepted, packing)) {
                    coding = packing;
                    file = std::move(packed);
                    size = packedSize;
                }
            }
        }
        const std::string tag = EntityTag(file.Get(), coding);
        if (!tag.empty()) res.set_header("ETag", tag);
        if (!tag.empty() && Matches(req.get_header_value("If-None-Match"), tag)) {
            res.status = 304;
            return;
        }
        if (!coding.empty()) res.set_header("Content-Encoding", std::string(coding));
        SendFile(res, std::move(file), size, type);
    }

    void Routes() {
        const std::string filesPattern = std::string(kFilesPrefix) + R"(([\s\S]*))";
        server->Post(kDigestPath, [this](const httplib::Request& req, httplib::Response& res) {
            AllowOrigin(res);
            // The name comes in the form alone: a query string would be a second place for it.
            if (req.target.find('?') != std::string::npos || req.get_param_value_count("path") != 1)
                return Refuse(res, 400, "one form field \"path\" is needed");
            auto content = Served(req.get_param_value("path"), res);
            if (!content) return;
            std::string digest = engine::Digest::Md5Hex(*content);
            if (digest.empty()) return Refuse(res, 500, "no digest");
            res.set_content(digest, "text/plain");
        });
        // [\s\S] rather than ".": a decoded line break is a refused name too, not an unknown address.
        server->Get(filesPattern, [this](const httplib::Request& req, httplib::Response& res) {
            AllowOrigin(res);
            std::string name = req.matches[1].str();
            if (name.ends_with(kSignatureSuffix)) return ServeSignatures(name, res);
            auto content = Served(name, res);
            if (content) res.set_content(*content, "application/xml");
        });
        if (!options.allowOrigin.empty()) {
            // The browser's preflight before a request that is not a plain form post or download.
            auto preflight = [this](const httplib::Request&, httplib::Response& res) {
                AllowOrigin(res);
                res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
                res.set_header("Access-Control-Allow-Headers", "Content-Type");
                res.set_header("Access-Control-Max-Age", "86400");
                res.status = 204;
            };
            server->Options(kDigestPath, preflight);
            server->Options(filesPattern, preflight);
        }
        if (options.extraRoutes) options.extraRoutes(*server);
        // After the two services, so that the page's folder cannot shadow them.
        if (!options.site.empty())
            server->Get(R"(/[\s\S]*)",
                        [this](const httplib::Request& req, httplib::Response& res) { ServeSite(req, res); });
        // Logged just before the answer goes out rather than after it: whoever has the answer can count on the line.
        server->set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            std::string line = LogLine(req.remote_addr, req.method, req.target);
            if (req.has_param("path") && req.method == "POST")
                line += " path=" + Printable(req.get_param_value("path"));
            // Content-Length: a file sent from disk has no body in memory.
            std::string length = res.get_header_value("Content-Length");
            Log(line + " " + std::to_string(res.status) + " " +
                (length.empty() ? std::to_string(res.body.size()) : length) + " bytes");
        });
        // A digest form is a few dozen bytes.
        server->set_payload_max_length(std::max(kPayloadLimit, options.extraBodyLimit));
    }

    // Idle and slow connections are let go in bounded time, and enough workers serve the others meanwhile.
    void Limits() {
        server->set_keep_alive_timeout(options.keepAliveSeconds);
        server->set_keep_alive_max_count(static_cast<size_t>(options.keepAliveRequests));
        server->set_read_timeout(options.readTimeoutSeconds);
        server->set_write_timeout(options.writeTimeoutSeconds);
        size_t workers = static_cast<size_t>(std::max(1, options.workers));
        server->set_tcp_nodelay(true);
        server->set_socket_options(ExclusivePort);
        FrontSettings settings;
        settings.workers = workers;
        settings.keepAliveSeconds = options.keepAliveSeconds;
        settings.keepAliveRequests = std::max(1, options.keepAliveRequests);
        settings.headSeconds = options.requestHeadSeconds;
        settings.readTimeoutSeconds = options.readTimeoutSeconds;
        settings.writeTimeoutSeconds = options.writeTimeoutSeconds;
        settings.bodyLimit = std::max(kPayloadLimit, options.extraBodyLimit);
        // Room for the workers' connections and the files they read: past that, the longest-waiting connection goes
        // rather than every new one waiting for a free descriptor.
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
            rlim_t room = files.rlim_cur > 2 * workers + 64 ? files.rlim_cur - 2 * workers - 64 : 64;
            settings.waitingLimit = std::min<size_t>(settings.waitingLimit, std::max<rlim_t>(64, room));
        }
        server->new_task_queue = [this, settings] {
            front = std::make_unique<RequestFront>(
                settings, tls, serveOne, [this](const std::string& remote, const RequestHead& head, size_t bytes) {
                    Log(LogLine(remote, head.method, head.target) + " " + std::to_string(head.status) + " " +
                        std::to_string(bytes) + " bytes");
                });
            attachFront(front.get());
            return new FrontQueue(*front);
        };
    }
};

ConfigServer::ConfigServer(ConfigServerOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->MakeServer();
    impl_->Routes();
    impl_->Limits();
}

ConfigServer::~ConfigServer() { Stop(); }

bool ConfigServer::Bind(std::string& error) {
    const ConfigServerOptions& options = impl_->options;
    std::error_code ec;
    for (const std::string* folder : {&options.root, &options.site}) {
        if (!folder->empty() && !std::filesystem::is_directory(*folder, ec)) {
            error = *folder + " is not a folder";
            return false;
        }
    }
    if (!impl_->tlsProblem.empty() || !impl_->server->is_valid()) {
        error = impl_->tlsProblem;
        return false;
    }
    impl_->keys.clear();
    for (const std::string& file : options.signingKeys) {
        for (const std::string* folder : {&options.root, &options.site}) {
            if (IsInsideFolder(file, *folder)) {
                error = "the signing key " + file + " lies in the published folder " + *folder + ": keep it elsewhere";
                return false;
            }
        }
        auto key = SigningKey::Load(file, error);
        if (!key) return false;
        impl_->keys.push_back(*key);
    }
    const std::string& host = options.bind;
    int port = options.port;
    bool bound =
        port == 0 ? (port = impl_->server->bind_to_any_port(host)) > 0 : impl_->server->bind_to_port(host, port);
    if (!bound || !impl_->raiseBacklog()) {
        error = "cannot listen on " + host + ":" + std::to_string(options.port) + ": " +
                (bound ? std::string(std::strerror(errno)) : ListenProblem(host, options.port));
        return false;
    }
    impl_->port = port;
    return true;
}

int ConfigServer::Port() const { return impl_->port; }

std::vector<std::string> ConfigServer::PublicKeys() const {
    std::vector<std::string> keys;
    for (const SigningKey& key : impl_->keys) keys.push_back(key.PublicKeyHex());
    return keys;
}

void ConfigServer::Run() {
    // A fault while serving is logged and ends the serving: Run() then returns as when the socket fails.
    engine::RunGuarded("Serving the configuration", [this] { impl_->server->listen_after_bind(); });
    impl_->ended = true;
}

bool ConfigServer::Start(std::string& error) {
    if (impl_->port < 0 && !Bind(error)) return false;
    thread_ = std::thread([this] { Run(); });
    // Connections queue from Bind on, but Stop() only takes hold of a server that runs.
    while (!impl_->server->is_running() && !impl_->ended) std::this_thread::yield();
    return true;
}

void ConfigServer::Stop() {
    impl_->server->stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace haymaw
