/*
 * Takes finished rounds over HTTP, paces their senders, plays each replay again and stores the
 * ones that reproduce their score. A submission passes the cheap checks in Submit on the caller's
 * thread, waits in a bounded queue as a Job, and is verified by a worker thread running Work,
 * which answers through the job's promise. The queue, the counters and the stop flag share mutex_,
 * while copies of configurations are made under publishMutex_. The two read routes ask the store
 * directly and do not queue. Register's handlers hold a pointer to the service, so it must outlive
 * them.
 */
#include "apps/haymaw-scores/ScoresService.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <utility>

#include "Assets/Code/PlayerNames.h"
#include "Assets/Scene/GameScene.h"
#include "apps/haymaw/ReplayRun.h"
#include "apps/replay/RoundRecorder.h"
#include "engine/core/Convert.h"
#include "engine/io/Digest.h"
#include "engine/io/Files.h"
#include "engine/io/InputFile.h"
#include "engine/io/Replay.h"

namespace haymaw {

namespace {

constexpr std::int64_t kMinuteMs = std::int64_t{60} * 1000;
// No configuration file comes near this.
constexpr std::size_t kConfigurationCap = std::size_t{1} << 20;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Builds a quoted JSON string. The loop runs over unsigned char because, where char is signed, a
// UTF-8 byte of 0x80 or more would be negative and count as a control character. Such bytes are
// copied as they are, so the text should be UTF-8 already.
std::string Json(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            const char* hex = "0123456789abcdef";
            out += "\\u00";
            // The byte's two hex digits: a newline, 0x0A, gives 0 and a.
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

ScoresAnswer Refusal(int status, const std::string& why) { return {status, "{\"error\": " + Json(why) + "}"}; }

// A public row: the player's id stays on the server (whoever knows it can send rounds under it).
std::string Row(const RankedScore& row) {
    return "{\"rank\": " + std::to_string(row.rank) + ", \"name\": " + Json(row.round.playerName) +
           ", \"score\": " + std::to_string(row.round.score) + "}";
}

ScoresAnswer NotAPlayerId() {
    return Refusal(400, "the player id is not 32 lower-case hexadecimal digits, as the game makes it");
}

std::string Rows(const std::vector<RankedScore>& rows) {
    std::string out = "[";
    for (const RankedScore& row : rows) out += (out.size() > 1 ? ", " : "") + Row(row);
    return out + "]";
}

// Of the replay file as it was sent: the same bytes are the same round.
std::string Sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // On failure the digest is empty, which CheckScoreRound refuses, so no round is stored without
    // one.
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
    return engine::ToHex(digest, size);
}

}  // namespace

std::string SenderAddress(const std::string& connection, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies) {
    auto trusted = [&](const std::string& address) {
        return std::find(trustedProxies.begin(), trustedProxies.end(), address) != trustedProxies.end();
    };
    // Any client can write this header itself, so it is read only when a trusted proxy made the
    // connection.
    if (!trusted(connection)) return connection;
    // From the right: each trusted proxy appended the address it was reached from.
    std::size_t end = forwardedFor.size();
    // With p1 trusted, "x, a, p1" is read as p1, then a, which is returned; x is never looked at.
    // The loop stops at 0, so end - 1 cannot wrap.
    while (end > 0) {
        const std::size_t comma = forwardedFor.rfind(',', end - 1);
        const std::size_t begin = comma == std::string::npos ? 0 : comma + 1;
        std::string address = forwardedFor.substr(begin, end - begin);
        address.erase(0, address.find_first_not_of(" \t"));
        address.erase(address.find_last_not_of(" \t") + 1);
        if (!address.empty() && !trusted(address)) return address;
        if (comma == std::string::npos) break;
        end = comma;
    }
    return connection;
}

// Shared by the waiting Submit and the worker: after a timeout Submit lets go of it, and the
// worker can still finish and set done with nobody listening.
struct ScoresService::Job {
    std::string text, player, name;
    std::promise<ScoresAnswer> done;
};

ScoresService::ScoresService(ScoresOptions options, std::unique_ptr<ScoreStore> store)
    : options_(std::move(options)), store_(std::move(store)) {
    // At least one thread runs even for a setting of 0 or less, since without one no submission
    // could be checked. They start in the body, when the members Work uses are already built.
    for (int i = 0; i < std::max(1, options_.workers); ++i) workers_.emplace_back([this] { Work(); });
}

ScoresService::~ScoresService() {
    std::deque<std::shared_ptr<Job>> left;
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so that a worker between testing its condition and going to sleep
        // cannot miss the wake-up.
        stopping_ = true;
        left.swap(queue_);
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    // Each of these jobs may have a Submit waiting on it, which gets this answer instead of a
    // broken promise. Rounds already being played were finished by the join above.
    for (auto& job : left) job->done.set_value(Refusal(503, "busy: the server is stopping"));
}

bool ScoresService::KeepPublished(std::string& error) {
    // Several workers can get here at once; taking turns, they cannot write the same copy
    // together.
    std::lock_guard lock(publishMutex_);
    const std::string kept = options_.root + "/.published";
    std::error_code ec;
    std::filesystem::create_directories(kept, ec);
    if (!std::filesystem::is_directory(kept, ec)) {
        error = "cannot make " + kept;
        return false;
    }
    for (const std::string& name : engine::Files::ListFiles(options_.root)) {
        if (name.rfind("GameConfig", 0) != 0 || !name.ends_with(".xml")) continue;
        std::string ignored;
        auto text = engine::ReadInputFile(options_.root + "/" + name, kConfigurationCap, ignored);
        if (!text) continue;
        const std::string copy = kept + "/GameConfig-" + engine::Digest::Md5Hex(std::string_view(*text)) + ".xml";
        // The name carries the digest of the content, so a changed configuration gets a new file
        // and an unchanged one is not written again.
        if (std::filesystem::exists(copy, ec)) continue;
        if (!engine::Files::WriteAllText(copy, *text)) {
            error = "cannot keep a copy of " + name + " in " + copy;
            return false;
        }
    }
    return true;
}

// The margin lets a replay up to 1024 bytes too long reach Submit, which refuses it with its own
// JSON message.
std::size_t ScoresService::BodyLimit() const { return options_.maxReplayBytes + 1024; }

std::size_t ScoresService::Waiting() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::size_t ScoresService::Running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

// Checks id and name, then the rate limits, then size and content, and only then queues the round.
// A request refused for its id or name is not counted; one refused later is, so damaged or
// oversized replays use up the sender's allowance too.
ScoresAnswer ScoresService::Submit(const std::string& replay, const std::string& player, const std::string& name,
                                   const std::string& address) {
    std::string error;
    if (!Assets::Code::WorldLimits::IsPlayerId(player)) return NotAPlayerId();
    if (!CheckScoreText("name", name, error)) return Refusal(400, error);
    // A public list shows no text a player typed: a name is one of the game's own word pairs, in its English form.
    if (!Assets::Code::PlayerNames::Parse(name))
        return Refusal(400, "the name is not one of the game's generated names (such as \"Calm Goat\")");
    const std::int64_t now = NowMs();
    // The store refuses an empty address, so senders without one share the entry "-" and its
    // limit.
    auto counts = store_->RecordAttempt(player, address.empty() ? "-" : address, now, now - kMinuteMs, error);
    if (!counts) return Refusal(500, "the scores cannot be reached: " + error);
    // Now and then the submissions older than the window go: the counts need no more.
    bool forget = false;
    {
        std::lock_guard lock(mutex_);
        // Submissions 256, 512 and so on, over all players, do the clean-up. The store call itself
        // runs outside mutex_, so a slow database does not hold up the workers.
        forget = ++attempts_ % 256 == 0;
    }
    if (forget) store_->ForgetAttemptsBefore(now - kMinuteMs, error);
    // The count includes this submission: with a limit of 10 the tenth passes and the eleventh is
    // refused. Refused ones are recorded too, so sending on without a pause keeps a player over
    // the limit.
    if (counts->byPlayer > options_.perPlayerPerMinute)
        return Refusal(429, "rate-limited: more than " + std::to_string(options_.perPlayerPerMinute) +
                                " submissions of this player in a minute");
    if (counts->byAddress > options_.perAddressPerMinute)
        return Refusal(429, "rate-limited: more than " + std::to_string(options_.perAddressPerMinute) +
                                " submissions from this address in a minute");
    if (replay.size() > options_.maxReplayBytes)
        return Refusal(413, "too big: a replay of more than " + std::to_string(options_.maxReplayBytes) + " bytes");
    // Parsed here to refuse bad or overlong replays without using a worker; the job carries the
    // raw text, and Verify parses it again.
    auto parsed = engine::ParseReplay(replay, "replay", kAppName, error);
    if (!parsed) return Refusal(400, "damaged: " + error);
    if (parsed->cutLine) return Refusal(400, "damaged: its last line is cut off");
    if (parsed->steps > options_.maxSteps)
        return Refusal(413, "too long: the replay runs for " + std::to_string(parsed->steps) + " steps, more than " +
                                std::to_string(options_.maxSteps));

    auto job = std::make_shared<Job>();
    job->text = replay;
    job->player = player;
    job->name = name;
    std::future<ScoresAnswer> answer = job->done.get_future();
    {
        std::lock_guard lock(mutex_);
        // Tested under the same lock as the push: after the destructor has emptied the queue, no
        // job can slip in that nobody would answer.
        if (stopping_) return Refusal(503, "busy: the server is stopping");
        // Counts waiting jobs only: with 2 workers and a limit of 32, up to 34 rounds can be in
        // hand.
        if (queue_.size() >= options_.queueLimit) return Refusal(503, "busy: too many rounds wait to be checked");
        queue_.push_back(job);
    }
    wake_.notify_one();
    // Giving up does not cancel the job. It may still be verified and stored, and sending the same
    // replay again then returns the round already recorded.
    if (answer.wait_for(std::chrono::seconds(options_.waitSeconds)) != std::future_status::ready)
        return Refusal(503, "busy: the round was not checked in time, send it again later");
    return answer.get();
}

void ScoresService::Work() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Tested before the queue, so stopping wins over waiting jobs, which the destructor
            // answers itself.
            if (stopping_) return;
            job = queue_.front();
            queue_.pop_front();
            ++running_;
        }
        if (options_.beforeVerify) options_.beforeVerify();
        ScoresAnswer answer = Verify(job->text, job->player, job->name);
        {
            std::lock_guard lock(mutex_);
            // Lowered before the answer is given, so a caller who has its answer no longer finds
            // its round in Running.
            --running_;
        }
        job->done.set_value(std::move(answer));
    }
}

ScoresAnswer ScoresService::Verify(const std::string& text, const std::string& player, const std::string& name) {
    std::string error;
    auto replay = engine::ParseReplay(text, "replay", kAppName, error);
    if (!replay) return Refusal(400, "damaged: " + error);
    // A configuration published since the start is kept before it can be replaced.
    if (!KeepPublished(error)) return Refusal(500, error);
    const std::vector<std::string> folders = {options_.root, options_.root + "/.published"};
    auto result = PlayReplay(*replay, "replay", options_.resources, folders, nullptr, 1, nullptr, error);
    if (!result) {
        // The status rests on words in the error message, so rewording those messages changes the
        // answer: without a match it becomes the general 422 below. A message holding both phrases
        // counts as a version problem.
        if (error.find("recorded by version") != std::string::npos) return Refusal(409, "another version: " + error);
        if (error.find("configuration") != std::string::npos) return Refusal(422, "unknown configuration: " + error);
        return Refusal(422, "cannot be checked: " + error);
    }
    if (result->cutShort || result->recordedEnds.empty() || !result->recordedEnds.back().ends_with(" over"))
        return Refusal(422, "not a finished round: the replay does not end with its round over");
    if (!result->Matches() || result->finalScore != result->recordedScore)
        return Refusal(422, "score differs: the replay records " + std::to_string(result->recordedScore) +
                                " but plays to " + std::to_string(result->finalScore));
    ScoreRound round{player, name, result->recordedScore, Sha256Hex(text), replay->config, NowMs()};
    auto recorded = store_->Record(round, error);
    if (!recorded) return Refusal(500, "the score cannot be stored: " + error);
    // The id comes from the stored round, not the request: when this replay was recorded before,
    // the answer carries the score and rank of whoever sent it first.
    auto standing = store_->StandingOf(recorded->round.playerId, 0, error);
    // The round is stored by now, so a failed lookup only leaves the rank null. The rank is that
    // of the player's best, which may be another round than this one.
    std::string rank =
        standing && !standing->rows.empty() ? std::to_string(standing->rows[standing->own].rank) : "null";
    return {200,
            "{\"stored\": true, \"score\": " + std::to_string(recorded->round.score) + ", \"rank\": " + rank + "}"};
}

ScoresAnswer ScoresService::Top(int count) {
    std::string error;
    auto rows = store_->Top(count, error);
    if (!rows) return Refusal(500, "the scores cannot be reached: " + error);
    return {200, "{\"top\": " + Rows(*rows) + "}"};
}

ScoresAnswer ScoresService::Rank(const std::string& player, int around) {
    std::string error;
    if (!Assets::Code::WorldLimits::IsPlayerId(player)) return NotAPlayerId();
    auto standing = store_->StandingOf(player, around, error);
    if (!standing) return Refusal(500, "the scores cannot be reached: " + error);
    // An index into rows, not a rank: a player at the top has own 0 and rank 1. Without a stored
    // round it is null beside an empty list.
    std::string own = standing->rows.empty() ? "null" : std::to_string(standing->own);
    return {200, "{\"rows\": " + Rows(standing->rows) + ", \"own\": " + own + "}"};
}

void ScoresService::Register(httplib::Server& server) {
    // Refusals go through here as well, so that a page from the allowed origin can read the error
    // messages too.
    auto reply = [this](httplib::Response& res, const ScoresAnswer& answer) {
        if (!options_.allowOrigin.empty()) {
            res.set_header("Access-Control-Allow-Origin", options_.allowOrigin);
            if (options_.allowOrigin != "*") res.set_header("Vary", "Origin");
        }
        res.set_header("Cache-Control", "no-store");
        res.status = answer.status;
        res.set_content(answer.json + "\n", "application/json");
    };
    // The fields come in the query alone: the body is the replay, as the game wrote it.
    auto field = [](const httplib::Request& req, const char* key) -> std::optional<std::string> {
        // A field given twice is refused like a missing one, so there is no question which value
        // counts.
        if (req.get_param_value_count(key) != 1) return std::nullopt;
        return req.get_param_value(key);
    };
    auto number = [](const httplib::Request& req, const char* key, int fallback, int min,
                     int max) -> std::optional<int> {
        // Only a missing field takes the fallback; a value outside the range gives nullopt and a
        // 400, so n=0 is refused, not raised to 1.
        if (!req.has_param(key)) return fallback;
        auto value = engine::ParseInteger(req.get_param_value(key), min, max);
        return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
    };
    server.Post(kScoresPath, [=, this](const httplib::Request& req, httplib::Response& res) {
        auto player = field(req, "player");
        auto name = field(req, "name");
        if (!player || !name) return reply(res, Refusal(400, "one query field \"player\" and one \"name\" are needed"));
        reply(res,
              Submit(req.body, *player, *name,
                     SenderAddress(req.remote_addr, req.get_header_value("X-Forwarded-For"), options_.trustedProxies)));
    });
    server.Get(std::string(kScoresPath) + "/top", [=, this](const httplib::Request& req, httplib::Response& res) {
        auto n = number(req, "n", 10, 1, 100);
        if (!n) return reply(res, Refusal(400, "n is a number from 1 to 100"));
        reply(res, Top(*n));
    });
    server.Get(std::string(kScoresPath) + "/rank", [=, this](const httplib::Request& req, httplib::Response& res) {
        auto player = field(req, "player");
        auto around = number(req, "around", 5, 0, 50);
        if (!player) return reply(res, Refusal(400, "one query field \"player\" is needed"));
        if (!around) return reply(res, Refusal(400, "around is a number from 0 to 50"));
        reply(res, Rank(*player, *around));
    });
    if (!options_.allowOrigin.empty()) {
        auto preflight = [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Access-Control-Allow-Origin", options_.allowOrigin);
            if (options_.allowOrigin != "*") res.set_header("Vary", "Origin");
            res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
            res.set_header("Access-Control-Allow-Headers", "Content-Type");
            res.set_header("Access-Control-Max-Age", "86400");
            res.status = 204;
        };
        server.Options(std::string(kScoresPath) + R"((/top|/rank)?)", preflight);
    }
}

}  // namespace haymaw
