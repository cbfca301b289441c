#pragma once
// The configuration server the game's operators run: it answers the game's digest requests and serves the
// configuration files published in one folder, one file per game version (GameConfig_1.0.xml, Localize_1.0.xml).
//
//     POST /hash with the form field path=NAME   the upper-case MD5 of ROOT/NAME, 32 hexadecimal digits
//     GET /files/NAME                            the bytes of ROOT/NAME
//
// Only plain versioned names are served; any other form is refused with 400 and nothing outside the folder is
// ever read. A name of that form that is not published gives 404.
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace haymaw {

// Where the game's configuration points ("GetHashCodePath" and "ServersConfigFile").
inline constexpr const char* kDigestPath = "/hash";
inline constexpr const char* kFilesPrefix = "/files/";

struct ConfigServerOptions {
    std::string root;
    std::string bind = "127.0.0.1";
    int port = 8642;  // 0: any free port, see Port()
    // Receives one line per request, from the server's threads one at a time; none: standard output.
    std::function<void(const std::string&)> log;
};

// Stem, "_", major, ".", minor, ".xml", with letters and digits in the stem and digits in the version.
bool IsServedName(const std::string& name);

class ConfigServer {
public:
    explicit ConfigServer(ConfigServerOptions options);
    ~ConfigServer();
    ConfigServer(const ConfigServer&) = delete;
    ConfigServer& operator=(const ConfigServer&) = delete;

    // Opens the listening socket: connections are queued from here on. False, with `error`, when the root is
    // not a folder or the address cannot be had.
    bool Bind(std::string& error);
    int Port() const;
    // Answers requests until Stop(); call it after a successful Bind.
    void Run();
    // Bind, then Run on a thread of its own (a server inside another program, as in tests); Stop or the
    // destructor ends it.
    bool Start(std::string& error);
    // From any thread.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
};

}  // namespace haymaw
