#pragma once
// The configuration server the game's operators run: it answers the game's digest requests and serves the
// configuration files published in one folder, one file per game version (GameConfig_1.0.xml, Localize_1.0.xml).
//
//     POST /hash with the form field path=NAME   the upper-case MD5 of ROOT/NAME, 32 hexadecimal digits
//     GET /files/NAME                            the bytes of ROOT/NAME
//     GET /files/NAME.sig                        with signing keys: one line per key, its Ed25519 signature of
//                                                NAME, a line break and the bytes of ROOT/NAME (128 hex digits)
//
// Only plain versioned names are served; any other form is refused with 400 and nothing outside the folder is
// ever read. A name of that form that is not published gives 404.
//
// Beside them it can serve the game's browser build (its page, script, WebAssembly and data) at "/", so that the
// page finds the digests and files on its own origin; over https when given a certificate; and with the CORS
// headers that a page of another origin needs.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace haymaw {

// Where the game's configuration points ("GetHashCodePath" and "ServersConfigFile").
inline constexpr const char* kDigestPath = "/hash";
inline constexpr const char* kFilesPrefix = "/files/";
// After a file's address: its signatures.
inline constexpr const char* kSignatureSuffix = ".sig";

struct ConfigServerOptions {
    std::string root;
    std::string bind = "127.0.0.1";
    int port = 8642;  // 0: any free port, see Port()
    // Receives one line per request, from the server's threads one at a time; none: standard output.
    std::function<void(const std::string&)> log;
    // Every field below has an initialiser, so that callers may brace-initialise the four above alone.
    // The origin ("*": any) whose pages may read the digests and files; none: no CORS headers.
    std::string allowOrigin{};
    // Both set: https with this certificate (or chain) and its private key, PEM files.
    std::string certFile{};
    std::string keyFile{};
    // A folder of static files (the browser build) served at "/"; none: nothing but the two services.
    std::string site{};
    // Requests answered at once; more wait their turn. A connection holds a worker only while its request, once
    // complete, is answered: one that idles or sends its request slowly waits without one.
    int workers = 128;
    // A connection that sends no request for this long is closed (also between requests on a kept one).
    int keepAliveSeconds = 3;
    // Requests on one connection: a page load takes a dozen, then the connection is closed.
    int keepAliveRequests = 100;
    // Longest wait for one piece of a request, or for room to send a piece of the answer (a phone on a weak link).
    int readTimeoutSeconds = 5;
    int writeTimeoutSeconds = 10;
    // Key files (SigningKey.h) to sign every published file with, each signature on a line of its own: two while
    // the game's key is changed from one to the other. None: NAME.sig is not published (404).
    std::vector<std::string> signingKeys{};
    // From a request's first byte to the end of its headers (and small body); meanwhile it holds no worker.
    int requestHeadSeconds = 10;
    // More routes (the world leaderboard's), registered after the two services and before the page's files, and
    // the longest request body they take (the two services take a few kilobytes).
    std::function<void(httplib::Server&)> extraRoutes{};
    size_t extraBodyLimit = 0;
};

// Stem, "_", major, ".", minor, ".xml", with letters and digits in the stem and digits in the version.
bool IsServedName(const std::string& name);

class ConfigServer {
public:
    explicit ConfigServer(ConfigServerOptions options);
    ~ConfigServer();
    ConfigServer(const ConfigServer&) = delete;
    ConfigServer& operator=(const ConfigServer&) = delete;

    // Opens the listening socket: connections are queued from here on. False, with `error`, when the root or
    // the site is not a folder, the certificate or key cannot be used, a signing key cannot be used or lies in a
    // published folder, or the address cannot be had.
    bool Bind(std::string& error);
    int Port() const;
    // The public halves of the signing keys, after a successful Bind: what the game's configuration names.
    std::vector<std::string> PublicKeys() const;
    // Answers requests until Stop(); call it after a successful Bind.
    void Run();
    // Bind unless already bound, then Run on a thread of its own (a server inside another program, as in
    // tests); Stop or the destructor ends it.
    bool Start(std::string& error);
    // From any thread.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
};

}  // namespace haymaw
