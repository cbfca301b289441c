#include "apps/haymaw-config-server/ConfigServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <regex>

#include "engine/Digest.h"

namespace haymaw {

namespace {

bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Request texts go into the log as one line of plain characters, so a request cannot forge log lines.
std::string Printable(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    if (text.empty()) return "-";  // a request too malformed to have this part
    std::string out;
    for (unsigned char c : text.substr(0, 200)) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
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

enum class ReadResult { Ok, Missing, Failed };

// Only a regular file directly in the folder: the name has no separator, and a symbolic link is not followed,
// so nothing outside the folder is read even when someone leaves a link in it.
ReadResult ReadServed(const std::string& root, const std::string& name, std::string& content) {
    int fd = ::open((root + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ELOOP ? ReadResult::Missing : ReadResult::Failed;
    struct stat info {};
    ReadResult result = ReadResult::Ok;
    if (::fstat(fd, &info) != 0) {
        result = ReadResult::Failed;
    } else if (!S_ISREG(info.st_mode)) {
        result = ReadResult::Missing;
    } else {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(n));
        if (n < 0) result = ReadResult::Failed;
    }
    ::close(fd);
    return result;
}

void Refuse(httplib::Response& res, int status, const std::string& why) {
    res.status = status;
    res.set_content(why + "\n", "text/plain");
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

struct ConfigServer::Impl {
    ConfigServerOptions options;
    httplib::Server server;
    int port = -1;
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
            case ReadResult::Failed: Refuse(res, 500, "cannot be read"); break;
        }
        return std::nullopt;
    }

    void Routes() {
        server.Post(kDigestPath, [this](const httplib::Request& req, httplib::Response& res) {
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
        server.Get(std::string(kFilesPrefix) + R"(([\s\S]*))",
                   [this](const httplib::Request& req, httplib::Response& res) {
                       auto content = Served(req.matches[1].str(), res);
                       if (content) res.set_content(*content, "application/xml");
                   });
        // Logged just before the answer goes out rather than after it: whoever has the answer can count on the line.
        server.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            std::string line =
                Now() + " " + Printable(req.remote_addr) + " " + Printable(req.method) + " " + Printable(req.target);
            if (req.has_param("path") && req.method == "POST")
                line += " path=" + Printable(req.get_param_value("path"));
            Log(line + " " + std::to_string(res.status) + " " + std::to_string(res.body.size()) + " bytes");
        });
        // A digest form is a few dozen bytes.
        server.set_payload_max_length(4096);
    }
};

ConfigServer::ConfigServer(ConfigServerOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->Routes();
}

ConfigServer::~ConfigServer() { Stop(); }

bool ConfigServer::Bind(std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_directory(impl_->options.root, ec)) {
        error = impl_->options.root + " is not a folder";
        return false;
    }
    const std::string& host = impl_->options.bind;
    int port = impl_->options.port;
    bool bound = port == 0 ? (port = impl_->server.bind_to_any_port(host)) > 0 : impl_->server.bind_to_port(host, port);
    if (!bound) {
        error = "cannot listen on " + host + ":" + std::to_string(impl_->options.port);
        return false;
    }
    impl_->port = port;
    return true;
}

int ConfigServer::Port() const { return impl_->port; }

void ConfigServer::Run() {
    impl_->server.listen_after_bind();
    impl_->ended = true;
}

bool ConfigServer::Start(std::string& error) {
    if (!Bind(error)) return false;
    thread_ = std::thread([this] { Run(); });
    // Connections queue from Bind on, but Stop() only takes hold of a server that runs.
    while (!impl_->server.is_running() && !impl_->ended) std::this_thread::yield();
    return true;
}

void ConfigServer::Stop() {
    impl_->server.stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace haymaw
