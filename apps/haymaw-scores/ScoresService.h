#pragma once
// The world leaderboard's routes, mounted on the configuration server (ConfigServerOptions::extraRoutes):
//
//     POST /scores?player=ID&name=NAME   the body is the replay file of a finished round, as the game wrote it;
//                                        ID is the player's id (32 lower-case hexadecimal digits) and NAME a
//                                        generated name in its English form (Assets/Code/PlayerNames.h)
//     GET /scores/top?n=N                the first N players' bests (1 to 100, default 10)
//     GET /scores/rank?player=ID&around=K the player's best, its rank and up to K rows on each side (0 to 50)
//
// The lists show each player's rank, name and score, never their id. Every answer is JSON; a refusal is
// {"error": "..."} with a 4xx status (503 when the server is busy). A round is stored only after the server has
// played its replay again, headless, with the game's own engine and the configuration named by the replay's MD5,
// and got the very score the replay recorded at its round's end.
//
// Each configuration the server publishes is kept in ROOT/.published/GameConfig-MD5.xml, so that a replay played
// with a configuration that has since been replaced is still checked with it. That folder is never served: the
// configuration routes serve only plain versioned names directly in ROOT, and the page's files skip dotfiles.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Assets/Code/WorldLimits.h"
#include "apps/haymaw-scores/ScoreStore.h"

namespace httplib {
class Server;
}

namespace haymaw {

inline constexpr const char* kScoresPath = "/scores";

struct ScoresOptions {
    std::string root;       // the published folder: its GameConfig files are kept in ROOT/.published
    std::string resources;  // the game's resources: its built-in configuration
    std::string allowOrigin{};
    // Every field below has an initialiser, so that callers may brace-initialise the three above alone.
    int workers = 2;              // verifications at once
    std::size_t queueLimit = 32;  // verifications waiting for a worker; one more is refused (503)
    std::size_t maxReplayBytes = Assets::Code::WorldLimits::kMaxReplayBytes;
    // Steps a replay may run: the CPU time of one verification is bound by it.
    std::uint64_t maxSteps = Assets::Code::WorldLimits::kMaxReplaySteps;
    int perPlayerPerMinute = 10;
    int perAddressPerMinute = 60;
    // The load balancers in front of the server, by address: a request that comes from one of them is paced by the
    // sender that its X-Forwarded-For names, not by the balancer's own address (which every request would share).
    std::vector<std::string> trustedProxies{};
    // How long a submission waits for its verification before it is answered 503 (sending it again is harmless).
    int waitSeconds = 60;
    // Called by a worker just before it plays a replay (tests hold the workers here).
    std::function<void()> beforeVerify{};
};

// One answer: the HTTP status and its JSON body.
struct ScoresAnswer {
    int status = 200;
    std::string json;
};

// The address a submission is paced by: the connection's own, or, when that is a trusted proxy, the last address in
// `forwardedFor` (X-Forwarded-For: "client, proxy1, proxy2") that no trusted proxy holds. What stands in front of
// that one was written by the sender itself, so it counts for nothing.
std::string SenderAddress(const std::string& connection, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies);

class ScoresService {
public:
    ScoresService(ScoresOptions options, std::unique_ptr<ScoreStore> store);
    ~ScoresService();
    ScoresService(const ScoresService&) = delete;
    ScoresService& operator=(const ScoresService&) = delete;

    // Keeps a copy of every GameConfig file now in the published folder; false with `error` when it cannot.
    bool KeepPublished(std::string& error);
    // The routes, on the configuration server's own server (called before it listens).
    void Register(httplib::Server& server);
    // The longest request body the routes take.
    std::size_t BodyLimit() const;

    // The routes' work, without HTTP.
    ScoresAnswer Submit(const std::string& replay, const std::string& player, const std::string& name,
                        const std::string& address);
    ScoresAnswer Top(int count);
    ScoresAnswer Rank(const std::string& player, int around);

    // Verifications waiting for a worker, and being played.
    std::size_t Waiting() const;
    std::size_t Running() const;

private:
    struct Job;
    ScoresAnswer Verify(const std::string& text, const std::string& player, const std::string& name);
    void Work();

    ScoresOptions options_;
    std::unique_ptr<ScoreStore> store_;
    std::mutex publishMutex_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::uint64_t attempts_ = 0;
    std::vector<std::thread> workers_;
};

}  // namespace haymaw
