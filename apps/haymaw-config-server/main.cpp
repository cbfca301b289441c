// haymaw-config-server: publishes the game's configuration files, one per game version, with their digests.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "apps/haymaw-config-server/ConfigServer.h"
#include "apps/haymaw-config-server/SigningKey.h"
#include "apps/haymaw-scores/ScoresService.h"
#include "engine/core/Convert.h"
#include "engine/core/Guarded.h"

namespace {

// Goes to standard output for --help and to standard error after a command line mistake. The
// ranges and defaults in it are plain text, so a limit changed in main, such as 4096 for --workers
// or 256 for --verifiers, has to be changed here too.
const char* kUsage =
    "usage: haymaw-config-server --root DIR --port N [--bind ADDRESS] [--site DIR] [--allow-origin ORIGIN]\n"
    "                            [--cert FILE --key FILE] [--workers N] [--sign-key FILE]... [--scores WHERE "
    "[--verifiers N]\n"
    "                            [--trusted-proxy ADDRESS]...]\n"
    "       haymaw-config-server --gen-key FILE [--root DIR]\n"
    "       haymaw-config-server --public-key FILE\n"
    "\n"
    "Serves the configuration files in DIR to the game. At every start with internet access the game asks\n"
    "for the MD5 digest of its configuration files and, when a digest differs from that of its own copy,\n"
    "downloads the file, checks it against the digest and uses it from its next start on.\n"
    "\n"
    "  POST /hash          form field path=NAME: the MD5 of DIR/NAME as 32 upper-case hexadecimal digits\n"
    "  GET /files/NAME     the bytes of DIR/NAME\n"
    "  GET /files/NAME.sig with --sign-key: the Ed25519 signature of NAME, a line break and the bytes of\n"
    "                      DIR/NAME, 128 hexadecimal digits, one line per key (404 without a key)\n"
    "\n"
    "NAME is a file name for one game version: stem, \"_\", major, \".\", minor, \".xml\", for example\n"
    "GameConfig_1.0.xml or Localize_1.0.xml. Any other form of name is refused with 400, a name that is\n"
    "not in DIR gives 404, and nothing outside DIR is read (symbolic links are not followed).\n"
    "The game's built-in configuration asks http://127.0.0.1:8642/hash and http://127.0.0.1:8642/files/;\n"
    "its browser build asks hash and files/ on the origin of its own page.\n"
    "\n"
    "  --root DIR          the folder of published files\n"
    "  --port N            the TCP port, 1 to 65535 (0 picks a free one and prints it)\n"
    "  --bind ADDRESS      the address to listen on (default 127.0.0.1: this machine only; 0.0.0.0 or the\n"
    "                      machine's address lets a phone on the same network in)\n"
    "  --site DIR          also serve the static files of DIR at / (the browser build: / gives index.html),\n"
    "                      FILE.br or FILE.gz in place of FILE to a browser that takes brotli or gzip,\n"
    "                      each with an ETag to revalidate (304) and no-cache; no dotfiles, no symbolic\n"
    "                      links, nothing outside DIR\n"
    "  --allow-origin ORIGIN\n"
    "                      let pages of ORIGIN (for example https://example.org, or * for any) read the\n"
    "                      digests and files: CORS headers and answers to preflight requests; without it\n"
    "                      only pages of the server's own origin can\n"
    "  --cert FILE         serve https with this PEM certificate (or chain) ...\n"
    "  --key FILE          ... and its PEM private key; a file that cannot be used stops the server\n"
    "                      (browsers allow some features only to https pages unless they are on localhost)\n"
    "  --workers N         requests answered at once, 1 to 4096 (default 128); a request is read whole\n"
    "                      before a worker takes it, so idle and slow connections hold none\n"
    "  --sign-key FILE     sign every published file with the key in FILE (again for a second key while\n"
    "                      the game's key changes); FILE must be readable by its owner alone and lie\n"
    "                      outside DIR and the --site folder\n"
    "  --gen-key FILE      write a new signing key to FILE (mode 0600; FILE must not exist, and must lie\n"
    "                      outside the --root and --site folders given), print its public key and exit\n"
    "  --public-key FILE   print the public key of the signing key in FILE and exit; the game's\n"
    "                      configuration names it as ServersConfigPublicKey\n"
    "  --scores WHERE      also keep the world leaderboard in WHERE, a SQLite file or a postgresql://\n"
    "                      address (several servers may share one PostgreSQL database):\n"
    "                        POST /scores?player=ID&name=NAME  the body is a finished round's replay file;\n"
    "                          stored only when the server's replay of it gives the score it recorded\n"
    "                        GET /scores/top?n=N               the best N players (1 to 100)\n"
    "                        GET /scores/rank?player=ID&around=K  the player's rank and K rows each side\n"
    "                      every configuration served is kept in DIR/.published (never served) so that\n"
    "                      rounds played with a replaced one can still be checked\n"
    "  --verifiers N       rounds of --scores checked at once, 1 to 256 (default 2): each keeps one core\n"
    "                      busy while it replays a round\n"
    "  --trusted-proxy ADDRESS\n"
    "                      a load balancer in front of the server (again for more): a submission from it\n"
    "                      is paced by the sender its X-Forwarded-For names, not by the balancer's address\n"
    "  --help              this text\n"
    "\n"
    "One line per request goes to standard output. SIGINT or SIGTERM stops the server. A port that another\n"
    "server holds is refused (exit status 1).\n";

// Returns the exit status 2 so that main can leave with "return Fail(...)". Status 2 stands for a
// wrong command line and brings the whole usage text; failures of a well-formed command give 1 and
// a single line.
int Fail(const std::string& message) {
    std::fprintf(stderr, "haymaw-config-server: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// --gen-key and --public-key: only the public half is ever printed.
int KeyCommand(const std::string& command, const std::string& file, const haymaw::ConfigServerOptions& options) {
    // main passes only --gen-key or --public-key here, so anything that is not the first means
    // loading.
    const bool generate = command == "--gen-key";
    std::string error;
    // Only a new key's place is checked, since --public-key writes nothing. A folder that was not
    // given is empty and matches no path. When the file lies in both folders, the message names
    // the --site one, which is looked at last.
    for (const std::string* folder : {&options.root, &options.site})
        if (generate && haymaw::IsInsideFolder(file, *folder))
            error = file + " lies in the published folder " + *folder + ": keep the signing key elsewhere";
    // An error from the folder check is tested first, so Generate is not reached and no file is
    // created in a published folder. Otherwise the chosen call fills in the error itself when it
    // returns nothing.
    auto key = !error.empty() ? std::nullopt
               : generate     ? haymaw::SigningKey::Generate(file, error)
                              : haymaw::SigningKey::Load(file, error);
    if (!key) {
        std::fprintf(stderr, "haymaw-config-server: %s\n", error.c_str());
        return 1;
    }
    if (generate) std::printf("haymaw-config-server: a new signing key in %s\n", file.c_str());
    // The public key has a line to itself and comes last. With --public-key it is the only output,
    // so a script can take it as it stands.
    std::printf("%s\n", key->PublicKeyHex().c_str());
    return 0;
}

}  // namespace

// Reads the command line, then either runs a key command and leaves, or starts the server. The
// start has a fixed order: block the stop signals, raise the descriptor limit, open the
// leaderboard if asked for, bind the port, start the thread that waits for a signal, and run until
// stopped. The exit status is 0 after a normal end, 1 when a step of the start or a key command
// fails, and 2 for a wrong command line.
int main(int argc, char** argv) {
    haymaw::ConfigServerOptions options;
    // Kept apart from the port's value because 0 is a valid choice: it asks for a free port.
    bool havePort = false;
    std::string keyCommand, keyFile, scores;
    // The default comes from ScoresOptions itself, so there is no second copy of the number in
    // this function.
    int verifiers = haymaw::ScoresOptions{}.workers;
    std::vector<std::string> trustedProxies;
    struct TextOption {
        std::string* value;
        const char* what;
    };
    // Options that merely store a non-empty text share one branch of the loop through this table.
    // Its pointers lead into the options object above, which must therefore stay in place while
    // the loop runs. Given twice, such an option keeps its last value, whereas --sign-key and
    // --trusted-proxy collect every value.
    const std::map<std::string, TextOption> textOptions = {
        {"--root", {&options.root, "a folder"}},   {"--bind", {&options.bind, "an address"}},
        {"--site", {&options.site, "a folder"}},   {"--allow-origin", {&options.allowOrigin, "an origin or *"}},
        {"--cert", {&options.certFile, "a file"}}, {"--key", {&options.keyFile, "a file"}},
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // The argument after this one, or null at the end of the line. A branch that uses it must
        // also advance i, or the value would be read as an option next: for "--port 8642", i goes
        // from 1 to 2 in the branch and to 3 in the loop.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // Acts as soon as it is reached: a mistake before it is still reported, while arguments
        // after it are not looked at.
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--port") {
            auto port = v ? engine::ParseInteger(v, 0, 65535) : std::nullopt;
            if (!port) return Fail("--port needs a number from 0 to 65535");
            options.port = static_cast<int>(*port);
            havePort = true;
            ++i;
        } else if (auto text = textOptions.find(a); text != textOptions.end()) {
            if (!v || !*v) return Fail(a + " needs " + text->second.what);
            *text->second.value = v;
            ++i;
        } else if (a == "--scores") {
            if (!v || !*v) return Fail(a + " needs a SQLite file or a postgresql:// address");
            scores = v;
            ++i;
        } else if (a == "--sign-key") {
            if (!v || !*v) return Fail(a + " needs a file");
            options.signingKeys.push_back(v);
            ++i;
        } else if (a == "--gen-key" || a == "--public-key") {
            if (!v || !*v) return Fail(a + " needs a file");
            // Also refuses the same command given twice, so one run handles one key file.
            if (!keyCommand.empty()) return Fail(keyCommand + " and " + a + " do not go together");
            keyCommand = a;
            keyFile = v;
            ++i;
        } else if (a == "--verifiers") {
            auto n = v ? engine::ParseInteger(v, 1, 256) : std::nullopt;
            if (!n) return Fail("--verifiers needs a number from 1 to 256");
            verifiers = static_cast<int>(*n);
            ++i;
        } else if (a == "--trusted-proxy") {
            if (!v || !*v) return Fail(a + " needs an address");
            trustedProxies.push_back(v);
            ++i;
        } else if (a == "--workers") {
            auto workers = v ? engine::ParseInteger(v, 1, 4096) : std::nullopt;
            if (!workers) return Fail("--workers needs a number from 1 to 4096");
            options.workers = static_cast<int>(*workers);
            ++i;
        } else {
            return Fail("unknown option " + a);
        }
    }
    // Waits until the whole line is read, so that a --root or --site written after --gen-key still
    // counts in the folder check. It comes before the required options are tested, because a key
    // command needs neither --root nor --port.
    if (!keyCommand.empty()) return KeyCommand(keyCommand, keyFile, options);
    if (options.root.empty()) return Fail("--root is required");
    if (!havePort) return Fail("--port is required");
    // Both empty means http and both set means https; just one of them makes the two sides differ.
    if (options.certFile.empty() != options.keyFile.empty()) return Fail("--cert and --key go together");

    // The signals are taken by a thread of our own: stopping the server is not safe inside a signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A new thread inherits the mask of the thread that creates it, so this has to come before the
    // leaderboard and the server are set up. In a thread that did not block them, SIGINT or
    // SIGTERM would take its default action and end the process without an orderly stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Every waiting connection is a file descriptor: the system's default soft limit (1024) would cap slow and idle
    // connections well below what the server bears, so it is raised to the hard limit (at most 65536).
    if (rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536 && files.rlim_cur < files.rlim_max) {
        // With a soft limit of 1024, a hard limit of 524288 gives 65536 and one of 4096 gives
        // 4096. The result of the call below is not checked: if it fails, the server goes on with
        // the limit it had.
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    // Declared before the server: its routes are the server's until the server has stopped.
    std::unique_ptr<haymaw::ScoresService> scoresService;
    std::string error;
    if (!scores.empty()) {
        // The store is opened before the port is bound, so a leaderboard that cannot be opened
        // ends the start before any client can connect.
        auto store = haymaw::OpenScores(scores, error);
        if (!store) {
            std::fprintf(stderr, "haymaw-config-server: %s\n", error.c_str());
            return 1;
        }
        // The three values are matched to the first members of ScoresOptions by position, so
        // reordering those members would mix them up. The rest are set by name below.
        haymaw::ScoresOptions scoresOptions{options.root, HAYMAW_RESOURCE_DIR, options.allowOrigin};
        scoresOptions.workers = verifiers;
        scoresOptions.trustedProxies = trustedProxies;
        // The store is handed over here, and the local pointer is empty afterwards.
        scoresService = std::make_unique<haymaw::ScoresService>(scoresOptions, std::move(store));
        if (!scoresService->KeepPublished(error)) {
            std::fprintf(stderr, "haymaw-config-server: %s\n", error.c_str());
            return 1;
        }
        // The lambda holds a reference to the local pointer, not a share in the service, which is
        // why the service must outlive the server that may call it.
        options.extraRoutes = [&scoresService](httplib::Server& s) { scoresService->Register(s); };
        options.extraBodyLimit = scoresService->BodyLimit();
    }
    // The options must be complete by now, including the leaderboard's routes and body limit set
    // just above.
    haymaw::ConfigServer server(options);
    // Binding is separate from Run so that a port in use is reported with status 1 while there is
    // no waiting thread to join yet, and so that the line below can name the port in use even
    // after --port 0.
    if (!server.Bind(error)) {
        std::fprintf(stderr, "haymaw-config-server: %s\n", error.c_str());
        return 1;
    }
    std::printf("haymaw-config-server: serving %s on %s://%s:%d (digests: POST %s, files: GET %sNAME)\n",
                options.root.c_str(), options.certFile.empty() ? "http" : "https", options.bind.c_str(), server.Port(),
                haymaw::kDigestPath, haymaw::kFilesPrefix);
    if (!options.site.empty()) std::printf("haymaw-config-server: the page in %s at /\n", options.site.c_str());
    if (scoresService) std::printf("haymaw-config-server: the world leaderboard at /scores\n");
    for (const std::string& key : server.PublicKeys())
        std::printf("haymaw-config-server: signing with the key whose public half is %s\n", key.c_str());
    if (!options.allowOrigin.empty())
        std::printf("haymaw-config-server: pages of %s may read the digests and files\n", options.allowOrigin.c_str());
    // Standard output is buffered in blocks when it is not a terminal; without the flush, a
    // program that starts the server and reads the chosen port from a pipe could wait for it
    // indefinitely.
    std::fflush(stdout);

    // Sleeps in sigwait until one of the blocked signals arrives, then stops the server, which
    // lets Run return in the main thread. The server is captured by reference, which holds because
    // the thread is joined before main leaves.
    std::thread stopper([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        engine::RunGuarded("Stopping the server", [&server] { server.Stop(); });
    });
    // Occupies the main thread for as long as the server is up.
    server.Run();
    // Run() also ends when the socket fails; the waiting thread is then woken by a signal of our own.
    // The signal is blocked and taken by the thread's sigwait: it wakes the thread, never kills it.
    // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread)
    pthread_kill(stopper.native_handle(), SIGTERM);
    // The join makes sure that Stop has returned before the server is destroyed, and a std::thread
    // destroyed while still joinable would end the process through std::terminate. If a signal
    // from outside began the stop, the extra SIGTERM stays blocked and has no effect.
    stopper.join();
    std::printf("haymaw-config-server: stopped\n");
    return 0;
}
