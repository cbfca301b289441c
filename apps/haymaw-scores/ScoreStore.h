#pragma once
// Where the world leaderboard keeps its scores: every round the server has replayed and found true, each player's
// best of them, and the submissions each player and each address made lately (for the rate limits).
//
// Two back ends answer through this one interface: SQLite, a file beside the published folder, for one server
// instance; PostgreSQL for several instances behind a load balancer that share one database. Both create and
// migrate their schema themselves, speak only through prepared statements, and report every failure as false or
// an empty result with a message in `error`: nothing throws out of a store.
//
// The board ranks each player once, by their best round: higher score first; at equal scores the earlier round
// (time, then the order the rounds were recorded in). Ranks are positions on that board, 1 at the top.
//
// One store may be shared between threads: its calls take turns. Open one per worker for calls at once.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace haymaw {

// The schema version this code creates and reads. A database of a newer version is refused, never changed.
inline constexpr int kScoreSchemaVersion = 1;
// Most rows one call returns: a top list, or the rows on each side of a player.
inline constexpr int kMaxScoreRows = 1000;
// Longest player id, display name, replay digest and configuration digest, in bytes.
inline constexpr std::size_t kMaxScoreText = 256;

struct ScoreRound {
    std::string playerId;
    std::string playerName;
    std::int64_t score = 0;
    std::string replayDigest;  // of the replay file: the same replay is the same round
    std::string configMd5;     // of the configuration the round was played and replayed with
    std::int64_t timeMs = 0;   // milliseconds since 1970, when the server verified it
};

struct RankedScore {
    std::int64_t rank = 0;
    ScoreRound round;
};

struct Recorded {
    ScoreRound round;    // as stored: an earlier submission of the same replay keeps what it was recorded with
    bool fresh = false;  // false: this replay had been recorded before, and nothing changed
};

struct Standing {
    // Up to K rows above the player's best, that row, up to K rows below, best first. Empty: no round yet.
    std::vector<RankedScore> rows;
    std::size_t own = 0;  // the player's row in rows
};

struct AttemptCounts {
    std::int64_t byPlayer = 0;
    std::int64_t byAddress = 0;
};

class ScoreStore {
public:
    virtual ~ScoreStore() = default;

    // Creates the schema or brings it to kScoreSchemaVersion; on a current one it changes nothing. Refuses a
    // database of a newer version. Opening a store has done this already.
    virtual bool Migrate(std::string& error) = 0;
    virtual std::optional<int> SchemaVersion(std::string& error) = 0;

    // Stores one verified round and makes it the player's best when it beats their best. The same replay digest
    // a second time stores nothing and returns the round first recorded with it.
    virtual std::optional<Recorded> Record(const ScoreRound& round, std::string& error) = 0;
    // The first `count` players' bests (0 to kMaxScoreRows).
    virtual std::optional<std::vector<RankedScore>> Top(int count, std::string& error) = 0;
    // A player's best and rank with up to `around` rows (0 to kMaxScoreRows) on each side.
    virtual std::optional<Standing> StandingOf(const std::string& playerId, int around, std::string& error) = 0;

    // Notes one submission from a player and an address at `timeMs`, then counts both's submissions made at or
    // after `sinceMs`, this one included.
    virtual std::optional<AttemptCounts> RecordAttempt(const std::string& playerId, const std::string& address,
                                                       std::int64_t timeMs, std::int64_t sinceMs,
                                                       std::string& error) = 0;
    // Forgets the submissions made before `beforeMs`: the counts need only the last window.
    virtual bool ForgetAttemptsBefore(std::int64_t beforeMs, std::string& error) = 0;
};

// SQLite: the database file at `path` (made when missing), in WAL mode, waiting up to a few seconds for a lock.
std::unique_ptr<ScoreStore> OpenSqliteScores(const std::string& path, std::string& error);
// PostgreSQL: a libpq connection string ("host=... dbname=..." or "postgresql://...").
std::unique_ptr<ScoreStore> OpenPostgresScores(const std::string& conninfo, std::string& error);
// "postgres://..." or "postgresql://..." opens PostgreSQL; anything else is a SQLite file.
std::unique_ptr<ScoreStore> OpenScores(const std::string& where, std::string& error);

// What both back ends refuse before touching the database: a text field that is empty, longer than kMaxScoreText,
// not UTF-8 or holding a NUL (PostgreSQL cannot store one), or a negative score.
bool CheckScoreRound(const ScoreRound& round, std::string& error);
bool CheckScoreText(const char* what, const std::string& text, std::string& error);

}  // namespace haymaw
